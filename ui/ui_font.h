#pragma once
// The four bitmap fonts of the interface. Each font is one picture of the
// picture packs holding 256 glyphs in a 16 x 16 grid of equal cells, the glyph
// of byte v in column v mod 16 and row v div 16, drawn with a fixed advance.
// The atlas's first pixel is its key colour: atlas pixels of that index are
// transparent, all others belong to glyphs.

#include <cstdint>
#include <string_view>

namespace quarrix::client::ui {

using UiFont = std::int32_t;
inline constexpr UiFont kTinyFont = 0;
inline constexpr UiFont kSmallFont = 1;
inline constexpr UiFont kOptionsFont = 2;
inline constexpr UiFont kOptionsBigFont = 3;

// The size of one glyph cell in pixels; a line of n characters is
// n x width wide.
struct CellSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CellSize&, const CellSize&) = default;
};

// The atlas picture's name; throws std::invalid_argument "Unknown UI font"
// for any number but 0..3.
std::string_view UiFontBitmapName(UiFont font);

}  // namespace quarrix::client::ui
