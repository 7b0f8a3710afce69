// The heading tape and the zoom readout: the label under the centre mark at
// headings east and north, a label's brightness toward the tape's ends, and
// the readout's box only for a zoom other than 0.

#include "ui/compass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/zoom_optics.h"
#include "ui/protected_format.h"
#include "ui/shaded_palette.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

class CompassDrawing : public ::testing::Test {
protected:
    UiResources resources{test::DemoDataFolder()};

    // Whether rows 27..51 of x0..x1 hold exactly the text drawn alone at (x, y).
    bool Shows(const Canvas& canvas, UiFont font, std::int32_t x, std::int32_t y, const std::string& text,
               std::uint8_t color, std::int32_t x0, std::int32_t x1) {
        // The reference is a fresh canvas of the tested width and a fixed height of 480, matching
        // every canvas these tests make, so it holds nothing but the text and any extra mark in
        // the band fails the match.
        Canvas expected(resources.Palette(), canvas.Width(), 480, true);
        expected.DrawText(resources, font, x, y, text, color);
        // Rows 27..51 lie inside the 32-pixel band that starts at y 22; x0..x1 limit the
        // comparison so labels outside that span do not matter.
        for (std::int32_t j = 27; j <= 51; ++j) {
            for (std::int32_t i = x0; i <= x1; ++i) {
                // Returns at the first differing pixel, so the result is exact equality over the
                // rectangle, not a tolerance.
                if (expected.PixelAt(i, j) != canvas.PixelAt(i, j)) return false;
            }
        }
        return true;
    }
};

// The cases fit degrees = 90 - heading x 180 / pi, taken modulo 360: 0 gives 90, pi gives 90 - 180
// = -90, which wraps to 270, and -pi/2 gives 180; an infinite heading yields 0.
TEST(Compass, Degrees) {
    struct Case {
        float heading;
        double degrees;
    };
    for (const Case c : {Case{0.0f, 90.0}, Case{3.14159265f, 270.0}, Case{-1.57079633f, 180.0},
                         Case{std::numeric_limits<float>::infinity(), 0.0}}) {
        // A tolerance of 1e-4 degrees absorbs the float rounding of the pi constants in the cases.
        EXPECT_NEAR(CompassDegrees(c.heading), c.degrees, 1e-4) << c.heading;
    }
    const double north = CompassDegrees(1.5707964f);  // a hair past 90 degrees of turn
    // Either side of the wrap is accepted, so the check holds whether the result lands just above
    // 0 or just under 360.
    EXPECT_TRUE(north < 1e-4 || north > 360.0 - 1e-4) << north;
}

// For headings 0 (east) and pi/2 (north), at canvas widths 640 and 854, the cardinal letter must
// match a lone reference drawing near the centre column, and the centre mark and band mask must
// sit where expected.
TEST_F(CompassDrawing, TheCardinalLetterSitsUnderTheCentreMark) {
    const CellSize big = resources.FontCellSize(kOptionsFont);
    const CellSize small = resources.FontCellSize(kSmallFont);
    struct Case {
        float heading;
        const char* letter;
    };
    for (const Case c : {Case{0.0f, "E"}, Case{1.5707964f, "N"}}) {
        for (const std::uint32_t width : {640u, 854u}) {
            Canvas canvas(resources.Palette(), width, 480, true);
            DrawCompass(canvas, resources, c.heading);
            // cx is 320 at width 640 and 427 at width 854, the column under the centre mark.
            const auto cx = static_cast<std::int32_t>(width / 2);
            // The letter is centred on cx and centred vertically in the 32-pixel band from y 22,
            // e.g. a 10-pixel-high cell puts its top at 22 + 11 = 33; only cx - 10..cx + 10 is
            // compared.
            EXPECT_TRUE(Shows(canvas, kOptionsFont, cx - big.width / 2, 22 + (32 - big.height) / 2, c.letter, 1,
                              cx - 10, cx + 10))
                << c.letter << " at " << width;
            // Row 25 at the centre column carries the centre mark in RampColor(1, 0.8).
            EXPECT_EQ(canvas.PixelAt(cx, 25), RampColor(1, 0.8));
            // The band: rounded corners, translucent.
            EXPECT_EQ(canvas.Mask()[static_cast<std::size_t>(38) * width + static_cast<std::size_t>(cx - 150)], 192);
            EXPECT_EQ(canvas.Mask()[static_cast<std::size_t>(22) * width + static_cast<std::size_t>(cx - 150)], 0);
        }
    }
    // Heading north, "20" stands 20 degrees (140 pixels) right of the centre at
    // brightness 0.3 + 0.7 x (150 - 140) / 45, cut at the tape's end (x 463);
    // "15" at 105 pixels is at full brightness.
    Canvas canvas(resources.Palette(), 640, 480, true);
    DrawCompass(canvas, resources, 1.5707964f);
    // 0.3 + 0.7 x 10 / 45 is about 0.456; pinning it to palette index 10 makes a change in
    // RampColor fail here instead of in the pixel loop.
    const std::uint8_t dim = RampColor(1, 0.3 + 0.7 * 10.0 / 45.0);
    ASSERT_EQ(dim, 10);
    Canvas expected(resources.Palette(), 640, 480, true);
    {
        // The clip covers x 0..463 only inside this block, so the reference "20" is cut at the
        // tape's end like the compass's, and "15" below is drawn unclipped.
        const ClipScope clip(expected, {0, 0, 463, 479});
        // Starting two-character text one cell left of 460 centres it on 460 = 320 + 140, i.e. 7
        // pixels per degree for 20 degrees.
        expected.DrawText(resources, kSmallFont, 460 - small.width, 22 + (32 - small.height) / 2, "20", dim);
    }
    // 15 degrees x 7 = 105 pixels, so "15" is centred on 425 at full-brightness colour 1.
    expected.DrawText(resources, kSmallFont, 425 - small.width, 22 + (32 - small.height) / 2, "15", 1);
    // Columns 410..470 take in both labels and the cut at 463.
    for (std::int32_t y = 27; y <= 51; ++y) {
        for (std::int32_t x = 410; x <= 470; ++x)
            ASSERT_EQ(canvas.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;
    }
}

// DrawReadoutBox draws nothing at zoom 0 and, at zoom 0.5, a box against the right edge whose last
// row is bottom - 1.
TEST_F(CompassDrawing, TheReadoutOnlyForAZoom) {
    Canvas none(resources.Palette(), 640, 480, true);
    DrawReadoutBox(none, resources, 0.0f, 360);
    // Every mask byte stays 0, so not even a translucent backdrop is drawn for zoom 0.
    EXPECT_TRUE(std::all_of(none.Mask().begin(), none.Mask().end(), [](std::uint8_t m) { return m == 0; }));

    const CellSize cell = resources.FontCellSize(kSmallFont);
    for (const std::int32_t bottom : {360, 480}) {
        Canvas canvas(resources.Palette(), 640, 480, true);
        DrawReadoutBox(canvas, resources, 0.5f, bottom);
        // The text is rebuilt with the same format call and magnification so its length, and so
        // the box width, match the drawn box.
        const std::string text = FormatProtectedText<32>(321, static_cast<double>(ZoomMagnification(0.5f)));
        // The box's left edge is the text's width in cells plus 4 pixels in from x 640, e.g. five
        // 6-pixel cells give 640 - 30 - 4 = 606.
        const std::int32_t left = 640 - cell.width * static_cast<std::int32_t>(text.size()) - 4;
        const auto mask = [&](std::int32_t x, std::int32_t y) {
            return canvas.Mask()[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
        };
        // The four probes bound the box: inside it the mask is 166, the frame at column left on
        // row bottom - 1 is 255, and column left - 1 and row bottom - cell.height - 5 lie outside
        // at 0.
        EXPECT_EQ(mask(left + 1, bottom - cell.height - 3), 166) << bottom;  // inside the frame
        EXPECT_EQ(mask(left, bottom - 1), 255) << bottom;                    // the frame
        EXPECT_EQ(mask(left - 1, bottom - 1), 0) << bottom;
        EXPECT_EQ(mask(left + 1, bottom - cell.height - 5), 0) << bottom;  // above the box
        Canvas expected(resources.Palette(), 640, 480, true);
        // The reference text sits 2 pixels inside the box's left edge, with its top at bottom -
        // cell.height - 2, in RampColor(6, 1.0).
        expected.DrawText(resources, kSmallFont, left + 2, bottom - cell.height - 2, text, RampColor(6, 1.0));
        for (std::int32_t y = bottom - cell.height - 2; y < bottom - 1; ++y) {
            for (std::int32_t x = left + 2; x < 639; ++x) {
                // Pixels the reference left at 0 are skipped, because on the tested canvas the box
                // lies behind the text there.
                if (expected.PixelAt(x, y) != 0) {
                    ASSERT_EQ(canvas.PixelAt(x, y), expected.PixelAt(x, y));
                }
            }
        }
    }
}

}  // namespace
}  // namespace quarrix::client::ui
