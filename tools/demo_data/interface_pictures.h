#pragma once
// Interface pictures of the demo data: the four font atlases, the pointer,
// reticles, dialog tiles and the title screen (bitmap packs "base" and
// "res_640x480"), and the strip maps of "stripmaps2.zip": the cockpit frame
// and the frames of the lobby and briefing screens.

#include <initializer_list>
#include <string>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_data_set.h"
#include "tools/demo_data/font_glyphs.h"

namespace quarrix::demo_data {

void AddInterfacePictures(BitmapPackSet& packs);

// "stripmaps2.zip" with its entries.
void AddStripMaps(FileSet& files);

// A full-screen frame of the lobby and briefing screens: a steel plate with
// rectangular windows where the page draws. Each window has a dark rim with a
// light bevel outside it; the plate's own edge is bevelled too. Coverage 1
// marks the plate, 0 the windows.
struct Window {
    int x0, y0, x1, y1;  // inclusive
};
struct ScreenFrame {
    IndexImage image;
    IndexImage coverage;
};
ScreenFrame MakeScreenFrame(std::initializer_list<Window> windows, std::uint32_t seed);

// The atlas of a font: 16 x 16 cells of font.width x font.height, glyph v in
// column v mod 16 and row v div 16, background index 0 (the atlas's first
// pixel, so the key colour), glyph pixels of cell row r in rowColors[r].
IndexImage BuildFontAtlas(const GlyphFont& font, std::string_view rowColors);

// Writes text into an image with each glyph pixel a scale x scale block of
// index `color`; pixels off the image are dropped.
void StampText(IndexImage& image, const GlyphFont& font, int x, int y, std::string_view text, std::uint8_t color,
               int scale = 1);

}  // namespace quarrix::demo_data
