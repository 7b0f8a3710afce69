/*
 * Checks how the canvas draws text from font atlases held by UiResources. SetUp writes a data
 * folder of three atlases and loads it, so each test reads fonts through the same resources
 * object. DrawText paints every glyph pixel in one given index. DrawTextShaded keeps the atlas's
 * own indices and passes them through the palette's shade row. The tests also cover atlas
 * validation, line feeds, clipping, invalid fonts and factors, and an atlas whose key colour is
 * not 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/demo_data/interface_pictures.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

using demo_data::kOptionsGlyphs;
using demo_data::kSmallGlyphs;

// Index written into every pixel of the small font's glyphs, so shaded text of that font shows
// this index where a glyph has a pixel.
constexpr std::uint8_t kGlyphIndex = 1;
// Fills the cell of character 13, the carriage return, so the shaded test can see that '\r' is
// drawn as a glyph rather than treated as a control.
constexpr std::uint8_t kCarriageReturnIndex = 5;

// Fonts 1 and 2 from the demo glyphs (font 1 in one colour with glyph 13 a
// solid block, font 2 a gradient), font 0 with a side that is not a multiple
// of 16, and no font 3.
class CanvasTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        demo_data::IndexImage small = demo_data::BuildFontAtlas(
            kSmallGlyphs, std::string(static_cast<std::size_t>(kSmallGlyphs.height), char{kGlyphIndex}));
        for (int y = 0; y < kSmallGlyphs.height; ++y) {
            for (int x = 0; x < kSmallGlyphs.width; ++x) {
                // Cell 13 of the first cell row starts at x = 13 times the cell width, and y stays
                // below one cell height.
                small.At(static_cast<std::uint32_t>(13 * kSmallGlyphs.width + x), static_cast<std::uint32_t>(y)) =
                    kCarriageReturnIndex;
            }
        }
        std::string gradient;
        // Row y of each options glyph gets index 60 + y, so the shaded test can predict each pixel
        // as ShadeRow(factor)[60 + y].
        for (int y = 0; y < kOptionsGlyphs.height; ++y) gradient.push_back(static_cast<char>(60 + y));
        test::WriteUiDataFolder(
            folder_.Path(), {{"tiny_font", test::SingleImage(100, 160, 0)}},
            {{"font_small_hires", demo_data::EncodeSingleImage(small)},
             {"font_options_hires", demo_data::EncodeSingleImage(demo_data::BuildFontAtlas(kOptionsGlyphs, gradient))}},
            {});
        // Loaded only after the folder is written; the optional lets construction wait until
        // SetUp.
        resources_.emplace(folder_.Path());
    }

    UiResources& Resources() { return *resources_; }

    // Whether the glyph of `character` of the font has a pixel at (x, y) of
    // its cell.
    static bool GlyphPixel(const demo_data::GlyphFont& font, char character, int x, int y) {
        return font.Set(static_cast<unsigned char>(character), x, y);
    }

    // Compares a whole small-font cell: glyph pixels must hold 200, the ink colour the tests pass
    // to DrawText, and all other pixels the background index.
    void ExpectGlyphAt(const Canvas& canvas, char character, int left, int top, int background) {
        for (int y = 0; y < kSmallGlyphs.height; ++y) {
            for (int x = 0; x < kSmallGlyphs.width; ++x) {
                const int expected = GlyphPixel(kSmallGlyphs, character, x, y) ? 200 : background;
                ASSERT_EQ(canvas.PixelAt(left + x, top + y), expected) << character << " at " << x << "," << y;
            }
        }
    }

    quarrix::test::TempDir folder_;
    std::optional<UiResources> resources_;
};

TEST_F(CanvasTextTest, FontCellSizesAndAtlasChecks) {
    EXPECT_EQ(Resources().FontCellSize(kSmallFont), (CellSize{6, 10}));
    EXPECT_EQ(Resources().FontCellSize(kOptionsFont), (CellSize{8, 13}));
    try {
        // 100 by 160 is not a multiple of 16 on one side, so the atlas is refused when its cell
        // size is first asked for.
        Resources().FontCellSize(kTinyFont);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid original font atlas");
    }
    try {
        // SetUp writes no font_options_hires_big, so this font fails with the missing entry's
        // name.
        Resources().FontCellSize(kOptionsBigFont);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Archive entry missing: font_options_hires_big");
    }
    for (const UiFont font : {-1, 4}) {
        try {
            UiFontBitmapName(font);
            ADD_FAILURE() << font;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unknown UI font");
        }
    }
    EXPECT_EQ(UiFontBitmapName(kOptionsBigFont), "font_options_hires_big");
}

TEST_F(CanvasTextTest, LineFeedReturnsToStartAndCarriageReturnIsAGlyph) {
    Canvas canvas(Resources().Palette(), 40, 40, true);
    canvas.Clear(99);
    // The line feed moves down one 10-pixel cell and back to x = 10, so B lands at (10, 30).
    canvas.DrawText(Resources(), kSmallFont, 10, 20, "A\nB", 200);
    ExpectGlyphAt(canvas, 'A', 10, 20, 99);
    ExpectGlyphAt(canvas, 'B', 10, 30, 99);
    EXPECT_EQ(canvas.PixelAt(16, 20), 99);  // nothing after A on its line
    // The mask is row-major with width 40, so this index is the pixel (10, 20) under A's first
    // pixel.
    EXPECT_EQ(canvas.Mask()[20 * 40 + 10], 0);

    canvas.Clear(99);
    canvas.DrawTextShaded(Resources(), kSmallFont, 0, 0, "\rA", 1.0f);
    // (0, 0) and (5, 9) are opposite corners of the 6 by 10 cell, so the whole '\r' block is
    // drawn; a factor of 1.0 leaves index 5 unchanged.
    EXPECT_EQ(canvas.PixelAt(0, 0), kCarriageReturnIndex);
    EXPECT_EQ(canvas.PixelAt(5, 9), kCarriageReturnIndex);
    EXPECT_EQ(canvas.PixelAt(6 + 2, 1) == kGlyphIndex, GlyphPixel(kSmallGlyphs, 'A', 2, 1));
}

TEST_F(CanvasTextTest, GlyphsAreClippedAndTextOffCanvasDrawsNothing) {
    Canvas canvas(Resources().Palette(), 40, 40, false);
    canvas.Clear(99);
    // The clip's bottom row 24 is inclusive, so a glyph drawn at top 20 keeps rows 0 to 4, which
    // is what the loop below expects.
    canvas.SetClip({0, 0, 39, 24});
    canvas.DrawText(Resources(), kSmallFont, 3, 20, "W", 200);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool drawn = y <= 4 && GlyphPixel(kSmallGlyphs, 'W', x, y);
            ASSERT_EQ(canvas.PixelAt(3 + x, 20 + y), drawn ? 200 : 99) << x << "," << y;
        }
    }
    // Coordinates far off the canvas, an empty string and the line feed must all draw nothing
    // without failing.
    canvas.DrawText(Resources(), kSmallFont, -100000, 2000000000, "far away\nstill", 200);
    canvas.DrawText(Resources(), kSmallFont, 0, 0, "", 200);
    EXPECT_THROW(canvas.DrawText(Resources(), 7, 0, 0, "x", 200), std::invalid_argument);
}

TEST_F(CanvasTextTest, ShadedTextKeepsAtlasColoursThroughShadeRow) {
    Canvas canvas(Resources().Palette(), 16, 16, false);
    const auto row = Resources().Palette().ShadeRow(0.5f);
    canvas.DrawTextShaded(Resources(), kOptionsFont, 0, 0, "H", 0.5f);
    for (int y = 0; y < kOptionsGlyphs.height; ++y) {
        for (int x = 0; x < kOptionsGlyphs.width; ++x) {
            // The canvas is not cleared, so pixels outside the glyph stay at index 0.
            const int expected = GlyphPixel(kOptionsGlyphs, 'H', x, y) ? row[static_cast<std::size_t>(60 + y)] : 0;
            ASSERT_EQ(canvas.PixelAt(x, y), expected) << x << "," << y;
        }
    }
    // The NaN factor is refused even though the text is empty.
    EXPECT_THROW(canvas.DrawTextShaded(Resources(), kOptionsFont, 0, 0, "", std::nanf("")), std::invalid_argument);
}

// Atlases whose key colour is not 0: glyphs of index 0 on a background of
// index 7; and an atlas whose height is not a multiple of 16.
TEST(CanvasTextAtlasTest, KeyIsTheFirstPixelAndBothSidesAreChecked) {
    demo_data::IndexImage atlas =
        demo_data::BuildFontAtlas(kSmallGlyphs, std::string(static_cast<std::size_t>(kSmallGlyphs.height), char{1}));
    // Swaps the colours: background pixels become 7 and glyph pixels become 0, so the top-left
    // pixel, the key, is 7.
    for (std::uint8_t& pixel : atlas.indices) pixel = pixel == 0 ? 7 : 0;
    quarrix::test::TempDir folder;
    test::WriteUiDataFolder(folder.Path(), {{"font_options_hires", test::SingleImage(96, 100, 0)}},
                            {{"font_small_hires", demo_data::EncodeSingleImage(atlas)}}, {});
    UiResources resources(folder.Path());

    Canvas canvas(resources.Palette(), 12, 10, false);
    canvas.Clear(99);
    canvas.DrawText(resources, kSmallFont, 0, 0, "A", 200);
    canvas.DrawTextShaded(resources, kSmallFont, 6, 0, "A", 0.5f);
    const std::uint8_t shadedZero = resources.Palette().ShadeRow(0.5f)[0];
    for (int y = 0; y < kSmallGlyphs.height; ++y) {
        for (int x = 0; x < kSmallGlyphs.width; ++x) {
            const bool glyph = kSmallGlyphs.Set('A', x, y);
            ASSERT_EQ(canvas.PixelAt(x, y), glyph ? 200 : 99) << x << "," << y;
            // The glyph's index 0 goes through the shade row like any other index.
            ASSERT_EQ(canvas.PixelAt(6 + x, y), glyph ? shadedZero : 99) << x << "," << y;
        }
    }

    try {
        resources.FontCellSize(kOptionsFont);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid original font atlas");
    }
    // The atlas height 100 is not a multiple of 16; the throw must leave the glyph drawn earlier
    // at (0, 0) untouched, as the next check shows.
    EXPECT_THROW(canvas.DrawText(resources, kOptionsFont, 0, 0, "A", 200), std::runtime_error);
    EXPECT_EQ(canvas.PixelAt(0, 0), kSmallGlyphs.Set('A', 0, 0) ? 200 : 99);
}

}  // namespace
}  // namespace quarrix::client::ui
