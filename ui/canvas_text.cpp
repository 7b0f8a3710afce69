// Canvas text: fixed-cell glyphs from the font atlases.

#include "data/bitmap.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

// Draws every glyph pixel that differs from the atlas key in one palette index.
void Canvas::DrawText(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                      std::uint8_t color) {
    DrawGlyphs(resources, font, x, y, text, color, false, 1.0f);
}

// Uses the atlas's own indices, remapped through the palette's shade row for shade; the colour
// argument is unused and passed as 0.
void Canvas::DrawTextShaded(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                            float shade) {
    DrawGlyphs(resources, font, x, y, text, 0, true, shade);
}

// Always uses the small font. The index-0 pass one pixel right and down must come first, so the
// coloured pass covers it.
void Canvas::DrawTextWithShadow(UiResources& resources, std::int32_t x, std::int32_t y, std::string_view text,
                                std::uint8_t color) {
    DrawGlyphs(resources, kSmallFont, x + 1, y + 1, text, 0, false, 1.0f);
    DrawGlyphs(resources, kSmallFont, x, y, text, color, false, 1.0f);
}

void Canvas::DrawGlyphs(UiResources& resources, UiFont font, std::int32_t x, std::int32_t y, std::string_view text,
                        std::uint8_t color, bool atlasColors, float shade) {
    // The atlas is a 16 x 16 grid of equal cells, and byte b picks column b % 16, row b / 16: 'A'
    // (65) is column 1, row 4. The transparent key is the atlas's first index.
    const assets::Bitmap& atlas = resources.FontAtlas(font);
    const std::uint32_t atlasWidth = atlas.levels[0].width;
    const std::int64_t cellWidth = atlasWidth / 16;
    const std::int64_t cellHeight = atlas.levels[0].height / 16;
    const std::uint8_t* glyphs = atlas.index_levels[0].data();
    const std::uint8_t key = glyphs[0];
    const auto row = palette_->ShadeRow(shade);

    std::int64_t penX = x;
    std::int64_t penY = y;
    for (const char character : text) {
        const auto byte = static_cast<std::uint8_t>(character);
        // A newline returns the pen to x and moves it down one cell without drawing.
        if (byte == '\n') {
            penX = x;
            penY += cellHeight;
            continue;
        }
        // The clipped area's offsets from the pen pick the matching part of the cell, so glyphs at
        // a canvas edge are drawn partly.
        const Rect area = ClipArea(penX, penY, penX + cellWidth - 1, penY + cellHeight - 1);
        if (!area.Empty()) {
            const std::int64_t cellX = cellWidth * (byte % 16);
            const std::int64_t cellY = cellHeight * (byte / 16);
            const auto count = static_cast<std::size_t>(area.x1 - area.x0 + 1);
            for (std::int32_t cy = area.y0; cy <= area.y1; ++cy) {
                const std::uint8_t* source = glyphs + static_cast<std::size_t>(cellY + cy - penY) * atlasWidth +
                                             static_cast<std::size_t>(cellX + area.x0 - penX);
                const std::size_t to = Offset(area.x0, cy);
                for (std::size_t i = 0; i < count; ++i) {
                    if (source[i] != key) WritePixel(to + i, atlasColors ? row[source[i]] : color);
                }
            }
        }
        // The pen advances even for fully clipped glyphs, so later characters stay in place.
        penX += cellWidth;
    }
}

}  // namespace quarrix::client::ui
