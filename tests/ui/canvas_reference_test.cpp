// One canvas drawn with every operation of the toolkit, compared by a checksum
// of its RGBA conversion: any change in clipping, shading, blending, pictures,
// strip maps, text or rounding changes the sum. Both builds must agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "renderer/records.h"
#include "tools/demo_data/interface_pictures.h"
#include "tools/demo_data/strip_map_writer.h"
#include "ui/canvas.h"
#include "ui/text_wrap.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

using test::Fnv1a;

// Builds a font atlas whose rows take colours from one ramp. The value passed to RampIndex starts
// at 250 and falls by 10 per row. The atlas is encoded as a single image.
demo_data::Bytes Atlas(const demo_data::GlyphFont& font, int ramp) {
    std::string rows;
    for (int y = 0; y < font.height; ++y) rows.push_back(static_cast<char>(demo_data::RampIndex(ramp, 250 - 10 * y)));
    return demo_data::EncodeSingleImage(demo_data::BuildFontAtlas(font, rows));
}

// Cells are 2 x 2 pixels: an odd x / 2 + y / 2 picks a and an even one picks b, so (0, 0) is b and
// (2, 0) is a.
demo_data::Bytes Checkerboard(std::uint32_t side, std::uint8_t a, std::uint8_t b) {
    demo_data::IndexImage image(side, side);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) image.At(x, y) = ((x / 2 + y / 2) % 2) != 0 ? a : b;
    }
    return demo_data::EncodeSingleImage(image);
}

// Coverage is an elliptical ring about (12, 8), flattened vertically by the doubled dy term: d =
// dx² + 2dy² must lie strictly between 30 and 130. For example, (18, 8) gives 36 and is covered,
// while the centre gives 0 and is not. Every third column has index 0 and the others have 200 + y.
demo_data::Bytes Ring() {
    demo_data::IndexImage image(24, 16), coverage(24, 16);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 24; ++x) {
            const int dx = static_cast<int>(x) - 12;
            const int dy = static_cast<int>(y) - 8;
            const int d = dx * dx + dy * dy * 2;
            coverage.At(x, y) = (d > 30 && d < 130) ? 1 : 0;
            image.At(x, y) = static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 200 + y);
        }
    }
    return demo_data::EncodeStripMapFromImage(image, coverage);
}

TEST(CanvasReferenceTest, DrawnCanvasMatchesItsChecksum) {
    quarrix::test::TempDir folder;
    // These names are the ones GetBitmap and GetStripMap look up below.
    test::WriteUiDataFolder(folder.Path(),
                            {{"tiny_font", Atlas(demo_data::kTinyGlyphs, demo_data::kGrey)},
                             {"tile", Checkerboard(8, 150, 160)},
                             {"sprite", Checkerboard(12, 0, 230)}},
                            {{"font_small_hires", Atlas(demo_data::kSmallGlyphs, demo_data::kYellow)},
                             {"font_options_hires", Atlas(demo_data::kOptionsGlyphs, demo_data::kAmber)},
                             {"font_options_hires_big", Atlas(demo_data::kOptionsBigGlyphs, demo_data::kTeal)}},
                            {{"ring", Ring()}});
    UiResources resources(folder.Path());
    Canvas canvas(resources.Palette(), 320, 200, true);
    // Each later call paints over earlier ones, so the order of the calls is part of what the
    // checksums pin down.
    canvas.Clear(RampColor(16, 0.2));
    canvas.TileBitmap(resources.GetBitmap("tile"), {5, 5, 150, 90}, 1.0f, {3, -2});
    canvas.DrawBevelFrame({5, 5, 150, 90}, 1, false);
    canvas.DrawBevelFrame({10, 10, 145, 85}, 11, true);
    canvas.FillRectWithMask({20, 60, 140, 80}, 0, 128);
    canvas.DrawText(resources, kTinyFont, 12, 12, "tiny 0123", RampColor(6, 0.9));
    canvas.DrawText(resources, kSmallFont, 12, 22, "small\nnext line", RampColor(14, 1.0));
    canvas.DrawTextShaded(resources, kOptionsFont, 12, 44, "Options", 2.0f);
    {
        // The scope limits drawing to x 160 and up, so text starting at x 150 loses its first ten
        // columns; the previous clip returns at the closing brace.
        const ClipScope clip(canvas, {160, 0, 319, 40});
        canvas.DrawTextShaded(resources, kOptionsBigFont, 150, 25, "Big clipped", 0.75f);
    }
    int lineY = 100;
    for (const std::string& line : WrapText("wrapped into narrow columns", 9, 2)) {
        canvas.DrawText(resources, kSmallFont, 10, lineY, line, 1);
        lineY += 10;
    }
    canvas.DrawBitmap(resources.GetBitmap("sprite"), 200, 50, 0, 1.0f, kBitmapKeyZero);
    // The same sprite at half shade, keyed on its first pixel instead of on index 0.
    canvas.DrawBitmap(resources.GetBitmap("sprite"), 215, 50, 0, 0.5f, kBitmapKeyFirstPixel);
    canvas.DrawImageScaled(resources.GetBitmap("sprite"), {240, 50, 290, 75});
    canvas.DrawStripMap(resources.GetStripMap("ring"), 250, 120);
    canvas.ShadeRect({0, 150, 319, 199}, 0.6f);
    canvas.ShadeBlend({160, 100, 319, 140}, 0.25f, 1.5f, 0.35f);
    canvas.ShadeBlend({200, 110, 300, 130}, 2.0f, 0.5f, 0.8f);
    canvas.SetPixel({210, 115}, 3);
    canvas.FillRect({100, 120, 150, 170}, RampColor(15, 0.6));
    // Cuts the corners of the rectangle just filled, out to its inscribed ellipse.
    canvas.CutEllipse({100, 120, 150, 170});

    Canvas layer(resources.Palette(), 64, 32, true);
    layer.FillRectWithMask({0, 0, 63, 31}, RampColor(10, 0.5), 200);
    layer.FillRectWithMask({10, 10, 20, 20}, 5, 0);
    layer.ShadeBlend({30, 0, 63, 31}, 1.0f, 0.3f, 0.5f);
    // The source rectangle reaches four pixels past each edge of the 64 x 32 layer.
    canvas.LayerCopy(layer, {-4, -4, 70, 40}, {180, 150});

    ge::renderer::ImageLevel transparent;
    // The canvas is converted twice, with transparency and without, so both alpha paths are
    // covered.
    canvas.ToRgba(transparent, true);
    ge::renderer::ImageLevel opaque;
    canvas.ToRgba(opaque, false);
    // FNV-1a sums of the converted pixels; any change to what is drawn or to the conversion
    // changes them.
    EXPECT_EQ(Fnv1a(transparent.pixels), 2359363887u);
    EXPECT_EQ(Fnv1a(opaque.pixels), 2737885927u);
}

}  // namespace
}  // namespace quarrix::client::ui
