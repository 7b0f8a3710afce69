#pragma once
// Glyph shapes for the demo font atlases: printable ASCII in four cell sizes.

#include <array>
#include <cstdint>

namespace quarrix::demo_data {

inline constexpr int kFirstGlyph = 32;
inline constexpr int kGlyphCount = 95;  // 32..126
inline constexpr int kMaxGlyphRows = 20;

struct GlyphFont {
    int width;   // cell width in pixels (at most 16)
    int height;  // cell height in pixels (at most kMaxGlyphRows)
    // Per glyph, one mask per cell row, top first; bit 15 is the leftmost
    // column.
    std::array<std::array<std::uint16_t, kMaxGlyphRows>, kGlyphCount> glyphs;

    bool Set(int character, int x, int y) const {
        if (character < kFirstGlyph || character >= kFirstGlyph + kGlyphCount) return false;
        return (glyphs[static_cast<std::size_t>(character - kFirstGlyph)][static_cast<std::size_t>(y)] >> (15 - x) &
                1u) != 0;
    }
};

extern const GlyphFont kTinyGlyphs;        // 5 x 8
extern const GlyphFont kSmallGlyphs;       // 6 x 10
extern const GlyphFont kOptionsGlyphs;     // 8 x 13
extern const GlyphFont kOptionsBigGlyphs;  // 10 x 20

}  // namespace quarrix::demo_data
