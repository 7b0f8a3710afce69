#pragma once
// The map editor's font: a small proportional face of the project's own,
// drawn as one-pixel strokes on a pixel grid and rasterised (4 x 4 samples
// per pixel) into an atlas of coverage bytes.
//
//   atlas 256 x 128 bytes: 16 columns x 6 rows of cells 16 x 20 pixels;
//   glyph i (byte 32 + i) sits at the top left of cell (i mod 16, i div 16).
//
// The pen stands at the top left of a line 17 pixels high: capitals are 10
// pixels high from row 3 to the baseline row 12, small letters 7 from row 6,
// ascenders reach row 2 and descenders row 15.

#include <array>
#include <cstdint>

#include "editor/gui/gui_widgets.h"

namespace quarrix::client {

inline constexpr std::uint64_t kEditorFontTexture = 0x4D454701;
inline constexpr std::uint32_t kEditorFontAtlasWidth = 256;
inline constexpr std::uint32_t kEditorFontAtlasHeight = 128;
inline constexpr float kEditorFontLineHeight = 17.0f;

struct EditorFont {
    GuiFont font;
    std::array<std::uint8_t, kEditorFontAtlasWidth * kEditorFontAtlasHeight> atlas{};
};

// The font (texture key kEditorFontTexture) with its atlas. Deterministic.
EditorFont BuildEditorFont();

}  // namespace quarrix::client
