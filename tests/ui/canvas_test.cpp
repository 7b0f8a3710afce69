/*
 * Unit tests for Canvas, the palette-indexed drawing surface, and for its helpers RampColor and
 * ShadedPalette::ShadeRow. They cover surface limits, fills with coverage masks, clipping and
 * ClipScope nesting, bevel frames, shading and the per-pixel blend plane, ellipse cuts, copies
 * between canvases, and conversion to RGBA, including change detection against the previous
 * picture. Most cases read pixels, mask bytes and blend entries back directly. They use
 * DemoShadedPalette, or PlainPalette with a few shade-table entries edited so each shading step
 * shows up as a distinct index.
 */
#include "ui/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer/records.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

using test::DemoShadedPalette;
using test::PlainPalette;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Fails if the call returns normally. An exception of any other type is not caught here and fails
// the test through gtest.
template <typename Call>
void ExpectInvalidArgument(Call call, const char* message) {
    try {
        call();
        FAIL() << "expected " << message;
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

// Counts pixels holding the given index across the whole canvas, regardless of the clip.
std::size_t CountIndex(const Canvas& canvas, std::uint8_t index) {
    return static_cast<std::size_t>(std::count(canvas.Pixels().begin(), canvas.Pixels().end(), index));
}

TEST(CanvasTest, AcceptsSidesFromOneTo4096) {
    struct Case {
        std::uint32_t width, height;
        bool valid;
    };
    // Each side must lie in 1..4096. Zero and 4097 are rejected on either side, while 1 x 1 and
    // 4096 x 4096 are accepted.
    for (const Case& c :
         {Case{0, 480, false}, Case{4097, 1, false}, Case{640, 0, false}, Case{1, 1, true}, Case{4096, 4096, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (c.valid) {
            const Canvas canvas(DemoShadedPalette(), c.width, c.height, true);
            EXPECT_EQ(canvas.Pixels().size(), std::size_t{c.width} * c.height);
            EXPECT_EQ(canvas.Mask().size(), canvas.Pixels().size());
            // A new canvas's clip is the whole surface, and a mask plane, when requested, has one
            // byte per pixel.
            EXPECT_EQ(canvas.Clip(), (Rect{0, 0, int(c.width) - 1, int(c.height) - 1}));
        } else {
            ExpectInvalidArgument([&] { Canvas(DemoShadedPalette(), c.width, c.height, false); },
                                  "Invalid UI surface dimensions");
        }
    }
}

TEST(CanvasTest, FillRectCoversRectangleWithinClipAndSetsMask) {
    struct Case {
        Rect rect;
        std::size_t filled;
    };
    // Rectangles are inclusive. The full canvas fills 640 x 480 = 307200 pixels. {-10, -10, 10,
    // 10} is clipped to 0..10 on both axes, giving 11 x 11 = 121. A rectangle with x1 < x0, and
    // one wholly right of the canvas, fill nothing.
    for (const Case& c : {Case{{0, 0, 639, 479}, 307200}, Case{{-10, -10, 10, 10}, 121}, Case{{5, 5, 4, 9}, 0},
                          Case{{700, 0, 800, 10}, 0}}) {
        Canvas canvas(DemoShadedPalette(), 640, 480, true);
        canvas.FillRect(c.rect, 7);
        EXPECT_EQ(CountIndex(canvas, 7), c.filled);
        // FillRect marks exactly the pixels it writes as fully covered (255).
        EXPECT_EQ(static_cast<std::size_t>(std::count(canvas.Mask().begin(), canvas.Mask().end(), 255)), c.filled);
    }
    Canvas canvas(DemoShadedPalette(), 640, 480, true);
    canvas.FillRectWithMask({0, 0, 3, 3}, 0, 191);
    EXPECT_EQ(canvas.Mask()[0], 191);
    // Index 4 is (4, 0), one past the inclusive right edge, so its mask stays 0.
    EXPECT_EQ(canvas.Mask()[4], 0);
}

// A row of colours lands as SetPixel of each would put it: cut to the clip at
// either end or wholly off it, with mask bytes and blend entries reset.
TEST(CanvasTest, DrawRowEqualsSetPixelOfEachColour) {
    const std::vector<std::uint8_t> colors = {7, 8, 9, 10, 11, 12};
    // Starts inside the clip {1, 2, 12, 11}, cut at the left (-3) or the right (10), wholly off
    // either side (14 and -8), and on rows above (1) and below (12) the clip.
    const Point starts[] = {{4, 5}, {0, 2}, {-3, 5}, {10, 5}, {14, 5}, {-8, 5}, {4, 1}, {4, 12}};
    for (const Point start : starts) {
        Canvas row(DemoShadedPalette(), 16, 16, true);
        Canvas each(DemoShadedPalette(), 16, 16, true);
        for (Canvas* canvas : {&row, &each}) {
            // Blending everything first lets the comparison show that writes reset the blend
            // entries they touch.
            canvas->ShadeBlend({0, 0, 15, 15}, 1.0f, 1.0f, 0.5f);
            canvas->SetClip({1, 2, 12, 11});
        }
        row.DrawRow(start, colors);
        for (std::size_t k = 0; k < colors.size(); ++k) {
            each.SetPixel({start.x + static_cast<std::int32_t>(k), start.y}, colors[k]);
        }
        const std::string at = std::to_string(start.x) + "," + std::to_string(start.y);
        EXPECT_TRUE(std::equal(row.Pixels().begin(), row.Pixels().end(), each.Pixels().begin())) << at;
        EXPECT_TRUE(std::equal(row.Mask().begin(), row.Mask().end(), each.Mask().begin())) << at;
        EXPECT_TRUE(std::equal(row.Blend().begin(), row.Blend().end(), each.Blend().begin())) << at;
    }
}

TEST(CanvasTest, SetClipClampsToCanvasAndEmptyClipDrawsNothing) {
    Canvas canvas(DemoShadedPalette(), 640, 480, false);
    canvas.SetClip({-5, -5, 700, 500});
    EXPECT_EQ(canvas.Clip(), (Rect{0, 0, 639, 479}));

    canvas.SetClip({10, 10, 5, 5});
    // An inverted clip is kept as given, and every operation below then draws nothing. Even
    // ShadeBlend with a NaN factor returns without throwing, since nothing is visible.
    EXPECT_EQ(canvas.Clip(), (Rect{10, 10, 5, 5}));
    canvas.FillRect({0, 0, 639, 479}, 3);
    canvas.SetPixel({10, 10}, 3);
    canvas.DrawBevelFrame({0, 0, 20, 20}, 1, false);
    canvas.ShadeBlend({0, 0, 20, 20}, 1.0f, 1.0f, kNaN);
    EXPECT_EQ(CountIndex(canvas, 0), 640u * 480u);

    canvas.SetClip({2, 3, 4, 5});
    canvas.FillRect({0, 0, 639, 479}, 3);
    // Clip {2, 3, 4, 5} leaves 3 x 3 = 9 pixels.
    EXPECT_EQ(CountIndex(canvas, 3), 9u);
    EXPECT_EQ(canvas.PixelAt(2, 3), 3);
    EXPECT_EQ(canvas.PixelAt(5, 5), 0);
}

TEST(CanvasTest, ClipScopesNestAndRestoreOnException) {
    Canvas canvas(DemoShadedPalette(), 100, 100, false);
    canvas.SetClip({10, 10, 90, 90});
    {
        // A scope intersects its rectangle with the current clip: {10, 10, 90, 90} with {0, 0, 50,
        // 50} gives {10, 10, 50, 50}.
        const ClipScope outer(canvas, {0, 0, 50, 50});
        EXPECT_EQ(canvas.Clip(), (Rect{10, 10, 50, 50}));
        try {
            const ClipScope inner(canvas, {40, 40, 80, 80});
            EXPECT_EQ(canvas.Clip(), (Rect{40, 40, 50, 50}));
            // This throws. The inner scope's destructor runs during unwinding and restores the
            // outer clip before the catch.
            canvas.ShadeRect({0, 0, 99, 99}, kInfinity);
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid UI shade");
        }
        EXPECT_EQ(canvas.Clip(), (Rect{10, 10, 50, 50}));
    }
    EXPECT_EQ(canvas.Clip(), (Rect{10, 10, 90, 90}));
}

TEST(RampColorTest, PicksIndexByBrightness) {
    struct Case {
        int ramp;
        double brightness;
        int index;
    };
    // Within a ramp, higher brightness picks a lower index: ramp 1 runs from 1 at 1.0 to 18 at
    // 0.0, with 6 at 0.7 and 13 at 0.3. Brightness outside 0..1 (2.0, -1.0, -5.0) still yields an
    // index.
    for (const Case& c : {Case{1, 1.0, 1}, Case{1, 0.0, 18}, Case{0, 0.37, 0}, Case{0, -5.0, 0}, Case{5, 0.5, 65},
                          Case{19, 2.0, 243}, Case{19, -1.0, 255}, Case{1, 0.7, 6}, Case{1, 0.3, 13}}) {
        SCOPED_TRACE(std::to_string(c.ramp) + " at " + std::to_string(c.brightness));
        EXPECT_EQ(RampColor(c.ramp, c.brightness), c.index);
    }
    // Ramps run from 0 to 19, and a NaN brightness fails with the same ramp message.
    ExpectInvalidArgument([] { RampColor(20, 1.0); }, "Invalid UI color ramp");
    ExpectInvalidArgument([] { RampColor(-1, 1.0); }, "Invalid UI color ramp");
    ExpectInvalidArgument([] { RampColor(3, std::nan("")); }, "Invalid UI color ramp");
}

TEST(ShadedPaletteTest, ShadeRowPicksTableRowByShade) {
    const ShadedPalette& palette = DemoShadedPalette();
    struct Case {
        float shade;
        std::size_t row;
    };
    // The row is the shade times 32, cut to 0..127 and truncated. 0.5 gives 16; 0.99 gives 31.68,
    // so 31; 3.96875 gives exactly 127; 100 is cut to 127 and -1 to 0.
    for (const Case& c : {Case{1.0f, 32}, Case{0.5f, 16}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{100.0f, 127},
                          Case{3.96875f, 127}, Case{0.99f, 31}}) {
        EXPECT_EQ(palette.ShadeRow(c.shade).data(), palette.shade_table.data() + c.row * 256) << c.shade;
    }
    // Row 32, shade 1.0, maps each index to itself in the demo palette.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(palette.ShadeRow(1.0f)[i], i);
    ExpectInvalidArgument([&] { palette.ShadeRow(kInfinity); }, "Invalid UI shade");
    ExpectInvalidArgument([&] { palette.ShadeRow(kNaN); }, "Invalid UI shade");
}

TEST(CanvasTest, BevelFrameDrawsLightAndDarkEdgesWithMiddleCorners) {
    const std::uint8_t light = RampColor(1, 0.7);
    const std::uint8_t middle = RampColor(1, 0.3);
    Canvas dot(DemoShadedPalette(), 8, 8, false);
    // A one-pixel frame is only a corner, so it is drawn in the middle colour.
    dot.DrawBevelFrame({3, 3, 3, 3}, 1, false);
    EXPECT_EQ(dot.PixelAt(3, 3), middle);

    for (const bool sunken : {false, true}) {
        Canvas canvas(DemoShadedPalette(), 8, 8, false);
        canvas.Clear(99);
        // Frame {1, 1, 5, 4} with width 1: the top and left edges take light when raised and 0
        // when sunken, and the bottom and right edges the reverse. The bottom-left (1, 4) and
        // top-right (5, 1) corners take the middle colour either way, and the inside stays 99.
        canvas.DrawBevelFrame({1, 1, 5, 4}, 1, sunken);
        const std::uint8_t topLeft = sunken ? 0 : light;
        const std::uint8_t bottomRight = sunken ? light : 0;
        EXPECT_EQ(canvas.PixelAt(1, 1), topLeft);
        EXPECT_EQ(canvas.PixelAt(3, 1), topLeft);
        EXPECT_EQ(canvas.PixelAt(1, 3), topLeft);
        EXPECT_EQ(canvas.PixelAt(3, 4), bottomRight);
        EXPECT_EQ(canvas.PixelAt(5, 2), bottomRight);
        EXPECT_EQ(canvas.PixelAt(5, 4), bottomRight);
        EXPECT_EQ(canvas.PixelAt(1, 4), middle);
        EXPECT_EQ(canvas.PixelAt(5, 1), middle);
        EXPECT_EQ(canvas.PixelAt(3, 2), 99);
    }
}

TEST(CanvasTest, ShadeRectRemapsPixelsAndBlendedSecondsButNotMask) {
    ShadedPalette palette = PlainPalette();
    palette.shade_table[16 * 256 + 40] = 41;  // shade 0.5 maps 40 to 41
    palette.shade_table[16 * 256 + 50] = 51;
    Canvas canvas(palette, 4, 1, true);
    // Mask 77 across the row lets the test show that ShadeRect leaves coverage alone.
    canvas.FillRectWithMask({0, 0, 3, 0}, 40, 77);
    canvas.ShadeBlend({3, 0, 3, 0}, 1.0f, 1.0f, 0.25f);  // second 40
    canvas.SetPixel({2, 0}, 50);
    // Covers pixels 1..3. Pixel 0 keeps 40, pixel 1 goes from 40 to 41 and pixel 2 from 50 to 51.
    // Pixel 3's blend keeps factor 0.25 while its second colour goes from 40 to 41.
    canvas.ShadeRect({1, 0, 3, 0}, 0.5f);
    EXPECT_EQ(canvas.PixelAt(0, 0), 40);
    EXPECT_EQ(canvas.PixelAt(1, 0), 41);
    EXPECT_EQ(canvas.PixelAt(2, 0), 51);
    EXPECT_EQ(canvas.Blend()[3], (BlendEntry{0.25f, 41}));
    EXPECT_EQ(canvas.Blend()[1], BlendEntry{});
    EXPECT_EQ(canvas.Mask()[1], 77);
}

TEST(CanvasTest, ShadeBlendClampsFactorAndChainsSecondColours) {
    ShadedPalette palette = PlainPalette();
    palette.shade_table[0 * 256 + 20] = 21;  // shade 0.0: 20 -> 21
    palette.shade_table[0 * 256 + 21] = 22;
    palette.shade_table[64 * 256 + 20] = 30;  // shade 2.0: 20 -> 30
    Canvas canvas(palette, 3, 1, false);
    canvas.FillRect({0, 0, 2, 0}, 20);

    // The first shade gives the second colour (row 0: 20 to 21), the second shades the pixel
    // itself (row 64: 20 to 30), and factor 2.0 is cut to 1.0.
    canvas.ShadeBlend({0, 0, 0, 0}, 0.0f, 2.0f, 2.0f);
    EXPECT_EQ(canvas.Blend()[0], (BlendEntry{1.0f, 21}));
    EXPECT_EQ(canvas.PixelAt(0, 0), 30);
    // A factor below 0 is cut to 0.
    canvas.ShadeBlend({1, 0, 1, 0}, 0.0f, 1.0f, -3.0f);
    EXPECT_EQ(canvas.Blend()[1], (BlendEntry{0.0f, 21}));

    // A second blend shades the earlier second colour, not the pixel.
    canvas.ShadeBlend({1, 0, 1, 0}, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(canvas.Blend()[1], (BlendEntry{0.5f, 22}));
    EXPECT_EQ(canvas.PixelAt(1, 0), 20);
    EXPECT_TRUE(canvas.BlendActive());

    // Any drawing cancels the blend at the pixels it writes.
    canvas.SetPixel({0, 0}, 5);
    EXPECT_EQ(canvas.Blend()[0], BlendEntry{});
    EXPECT_EQ(canvas.Blend()[1], (BlendEntry{0.5f, 22}));

    // Clear resets and deactivates, keeping the plane.
    canvas.Clear(9);
    EXPECT_FALSE(canvas.BlendActive());
    ASSERT_EQ(canvas.Blend().size(), 3u);
    EXPECT_EQ(canvas.Blend()[1], BlendEntry{});
}

// Clear resets every blended entry however it came: blended in place, copied
// from a layer or stretched from a column, in separate places of the canvas.
TEST(CanvasTest, ClearResetsBlendsFromEveryRoute) {
    Canvas layer(DemoShadedPalette(), 8, 8, true);
    layer.FillRect({0, 0, 7, 7}, 20);
    layer.ShadeBlend({0, 0, 7, 7}, 1.0f, 1.0f, 0.5f);
    Canvas canvas(DemoShadedPalette(), 16, 16, true);
    // The second round checks that blends added after a Clear are found and reset too, through the
    // same three routes.
    for (int round = 0; round < 2; ++round) {
        canvas.ShadeBlend({12, 1, 14, 2}, 1.0f, 1.0f, 0.25f);
        canvas.LayerCopy(layer, {0, 0, 1, 1}, {1, 5});
        canvas.LayerStretchColumn(layer, 3, 0, 2, {6, 12}, 4);
        ASSERT_TRUE(canvas.BlendActive());
        canvas.Clear(0);
        EXPECT_FALSE(canvas.BlendActive());
        EXPECT_TRUE(std::ranges::all_of(canvas.Blend(), [](const BlendEntry& e) { return e == BlendEntry{}; }))
            << round;
    }
}

TEST(CanvasTest, ShadeBlendChecksBeforeAllocatingAndOnlyWhenVisible) {
    Canvas canvas(DemoShadedPalette(), 10, 10, false);
    canvas.ShadeBlend({20, 20, 30, 30}, kNaN, kNaN, kNaN);  // fully clipped: no check
    EXPECT_TRUE(canvas.Blend().empty());
    // Validation happens before the plane is allocated, so a throw leaves Blend() empty and the
    // blend inactive. A NaN factor and an infinite shade give different messages.
    ExpectInvalidArgument([&] { canvas.ShadeBlend({0, 0, 3, 3}, 1.0f, 1.0f, kNaN); }, "Invalid shade blend");
    ExpectInvalidArgument([&] { canvas.ShadeBlend({0, 0, 3, 3}, kInfinity, 1.0f, 0.5f); }, "Invalid UI shade");
    EXPECT_TRUE(canvas.Blend().empty());
    EXPECT_FALSE(canvas.BlendActive());
}

TEST(CanvasTest, CutEllipseClearsOutsideInscribedEllipse) {
    Canvas canvas(DemoShadedPalette(), 9, 9, true);
    canvas.FillRect({0, 0, 8, 8}, 50);
    // The clip keeps rows 0..3, so only the top half of the cut happens.
    canvas.SetClip({0, 0, 8, 3});
    canvas.CutEllipse({1, 1, 7, 7});  // centre (4, 4), half-sizes 3.5
    canvas.SetClip({0, 0, 8, 8});
    // Corner (1, 1) lies 3 from the centre on both axes: (3 / 3.5)² twice is about 1.47, which is
    // over 1, so the pixel is cut and its mask goes to 0.
    EXPECT_EQ(canvas.PixelAt(1, 1), 0);  // corner: outside
    EXPECT_EQ(canvas.Mask()[1 * 9 + 1], 0);
    EXPECT_EQ(canvas.PixelAt(4, 1), 50);  // top of the ellipse: inside
    EXPECT_EQ(canvas.PixelAt(7, 1), 0);   // top-right corner: outside
    EXPECT_EQ(canvas.PixelAt(2, 2), 50);  // inside
    EXPECT_EQ(canvas.PixelAt(1, 7), 50);  // outside, but clipped away
    EXPECT_EQ(canvas.PixelAt(0, 0), 50);  // outside the rectangle
    EXPECT_EQ(canvas.Mask()[0], 255);
}

TEST(CanvasTest, CutEllipseResetsTheBlendOfWhatItCuts) {
    Canvas canvas(DemoShadedPalette(), 9, 9, true);
    canvas.FillRect({0, 0, 8, 8}, 50);
    canvas.ShadeBlend({0, 0, 8, 8}, 0.5f, 1.0f, 0.25f);
    canvas.CutEllipse({1, 1, 7, 7});
    // The cut clears the blend entry of each cut pixel, but the plane stays active for the entries
    // that remain.
    EXPECT_EQ(canvas.Blend()[1 * 9 + 1], BlendEntry{});  // corner: cut
    EXPECT_FLOAT_EQ(canvas.Blend()[4 * 9 + 4].factor, 0.25f);  // centre: kept
    EXPECT_FLOAT_EQ(canvas.Blend()[0].factor, 0.25f);  // outside the rectangle: kept
    EXPECT_TRUE(canvas.BlendActive());
}

TEST(CanvasTest, LayerCopyCopiesCoveredPixelsInsideBothCanvases) {
    Canvas source(DemoShadedPalette(), 4, 4, true);
    source.FillRect({0, 0, 3, 3}, 11);
    source.FillRectWithMask({1, 0, 1, 3}, 12, 128);
    source.FillRectWithMask({2, 0, 2, 3}, 13, 0);  // no coverage: skipped
    source.ShadeBlend({3, 0, 3, 0}, 1.0f, 1.0f, 0.5f);

    Canvas destination(DemoShadedPalette(), 6, 6, true);
    destination.Clear(99);
    destination.SetClip({0, 0, 5, 4});
    // The source rectangle reaches two columns and rows off the source.
    destination.LayerCopy(source, {-2, -2, 3, 3}, {0, 0});
    EXPECT_EQ(destination.PixelAt(0, 0), 99);  // source (-2, -2): off the source
    // Destination (x, y) reads source (x - 2, y - 2). So (2, 2) reads (0, 0), index 11 with full
    // coverage, and (3, 2) reads column 1, index 12, copied with its coverage of 128.
    EXPECT_EQ(destination.PixelAt(2, 2), 11);
    EXPECT_EQ(destination.Mask()[2 * 6 + 2], 255);
    EXPECT_EQ(destination.PixelAt(3, 2), 12);
    EXPECT_EQ(destination.Mask()[2 * 6 + 3], 128);
    // (4, 2) reads column 2, whose zero coverage leaves 99.
    EXPECT_EQ(destination.PixelAt(4, 2), 99);
    EXPECT_EQ(destination.PixelAt(5, 5), 99);  // outside the destination clip
    EXPECT_TRUE(destination.BlendActive());
    // (5, 2) reads source (3, 0), whose blend entry comes along and activates the destination's
    // blend; (5, 3) reads an unblended pixel.
    EXPECT_FLOAT_EQ(destination.Blend()[2 * 6 + 5].factor, 0.5f);
    EXPECT_EQ(destination.Blend()[3 * 6 + 5], BlendEntry{});

    ExpectInvalidArgument(
        [&] {
            // Copying a canvas into itself is rejected.
            source.LayerCopy(source, {0, 0, 1, 1}, {0, 0});
        },
        "UI layer copy requires distinct canvases");
}

TEST(CanvasTest, LayerCopyStopsAtEveryEdgeOfTheDestinationClip) {
    Canvas source(DemoShadedPalette(), 5, 5, false);
    source.Clear(7);
    Canvas destination(DemoShadedPalette(), 5, 5, true);
    destination.Clear(99);
    // Clip {1, 2, 3, 3} tests all four edges at once: nothing outside it gets a pixel or a mask
    // byte.
    destination.SetClip({1, 2, 3, 3});
    destination.LayerCopy(source, {0, 0, 4, 4}, {0, 0});
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 3;
            EXPECT_EQ(destination.PixelAt(x, y), inside ? 7 : 99) << x << "," << y;
            EXPECT_EQ(destination.Mask()[static_cast<std::size_t>(y * 5 + x)], inside ? 255 : 0) << x << "," << y;
        }
    }
}

// Stretching a column gives what one layer copy per destination column gives:
// covered rows only, with coverage and blend entries, inside both canvases
// and the destination clip.
TEST(CanvasTest, LayerStretchColumnEqualsOneCopyPerColumn) {
    Canvas source(DemoShadedPalette(), 4, 6, true);
    source.FillRect({0, 0, 3, 5}, 20);
    source.FillRectWithMask({2, 1, 2, 1}, 21, 128);
    source.FillRectWithMask({2, 2, 2, 2}, 22, 0);  // no coverage: skipped
    source.ShadeBlend({2, 3, 2, 3}, 1.0f, 1.0f, 0.5f);
    struct Case {
        std::int32_t sourceY0, sourceY1;
        Point destination;
        std::int32_t width;
        Rect clip;
        bool destinationBlended;
    };
    for (const Case c : {
             Case{0, 5, {1, 0}, 5, {0, 0, 7, 7}, false},
             Case{-2, 9, {-3, 2}, 12, {1, 1, 6, 6}, false},  // off the source, the canvas and the clip
             Case{1, 4, {5, 6}, 3, {0, 0, 7, 7}, true},      // past the bottom edge
             Case{0, 5, {2, 0}, 0, {0, 0, 7, 7}, false},     // no width
         }) {
        Canvas expected(DemoShadedPalette(), 8, 8, true);
        expected.Clear(99);
        // A blended destination checks that both routes overwrite or reset existing blend entries
        // in the same way.
        if (c.destinationBlended) expected.ShadeBlend({0, 0, 7, 7}, 1.0f, 1.0f, 0.25f);
        expected.SetClip(c.clip);
        // The copy is taken after the clip is set, so both routes start from identical pixels,
        // mask, blend plane and clip.
        Canvas stretched = expected;
        for (std::int32_t x = 0; x < c.width; ++x) {
            expected.LayerCopy(source, {2, c.sourceY0, 2, c.sourceY1}, {c.destination.x + x, c.destination.y});
        }
        stretched.LayerStretchColumn(source, 2, c.sourceY0, c.sourceY1, c.destination, c.width);
        EXPECT_TRUE(std::ranges::equal(stretched.Pixels(), expected.Pixels())) << c.destination.x;
        EXPECT_TRUE(std::ranges::equal(stretched.Mask(), expected.Mask())) << c.destination.x;
        EXPECT_TRUE(std::ranges::equal(stretched.Blend(), expected.Blend())) << c.destination.x;
        EXPECT_EQ(stretched.BlendActive(), expected.BlendActive());
    }
    ExpectInvalidArgument([&] { source.LayerStretchColumn(source, 0, 0, 1, {0, 0}, 1); },
                          "UI layer copy requires distinct canvases");
}

TEST(CanvasTest, ToRgbaAppliesAlphaRulesAndRoundsBlends) {
    const ShadedPalette& palette = DemoShadedPalette();
    ge::renderer::ImageLevel image;

    Canvas plain(palette, 2, 1, false);
    plain.SetPixel({1, 0}, 65);
    // With transparency and no mask, index 0 becomes 0, fully transparent, while other indices
    // keep their palette colour.
    plain.ToRgba(image, true);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0u, palette.colors[65]}));
    // Without transparency, index 0 is its palette colour.
    plain.ToRgba(image, false);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{palette.colors[0], palette.colors[65]}));

    Canvas masked(palette, 3, 1, true);
    masked.FillRectWithMask({0, 0, 0, 0}, 65, 128);
    masked.FillRectWithMask({1, 0, 1, 0}, 65, 0);
    masked.ToRgba(image, true);
    // Transparency takes the alpha byte from the mask: 128 gives 0x80 over the colour's low three
    // bytes. Mask 0, whether set or never written, gives 0.
    EXPECT_EQ(image.pixels[0], (palette.colors[65] & 0x00FFFFFFu) | 0x80000000u);
    EXPECT_EQ(image.pixels[1], 0u);
    EXPECT_EQ(image.pixels[2], 0u);

    // Own red 200 against second red 101 at factor 0.5: 150.5 rounds to 151.
    ShadedPalette mixed = PlainPalette();
    mixed.colors[20] = 0xFF0000C8u;
    mixed.colors[21] = 0xFF000065u;
    mixed.shade_table[0 * 256 + 20] = 21;
    Canvas blended(mixed, 1, 1, false);
    blended.SetPixel({0, 0}, 20);
    blended.ShadeBlend({0, 0, 0, 0}, 0.0f, 1.0f, 0.5f);
    blended.ToRgba(image, false);
    // 151 is 0x97, in the low byte.
    EXPECT_EQ(image.pixels[0], 0xFF000097u);
}

TEST(CanvasTest, ToRgbaTakesAlphaFromTheColourOrTheMask) {
    // Colours with alpha bytes of their own: 20 is 0x40 and 21 is 0xC0.
    ShadedPalette palette = PlainPalette();
    palette.colors[20] = 0x40102030u;
    palette.colors[21] = 0xC0A0B0D0u;
    palette.shade_table[0 * 256 + 20] = 21;
    ge::renderer::ImageLevel image;

    Canvas plain(palette, 2, 1, false);
    plain.SetPixel({1, 0}, 20);
    plain.ToRgba(image, false);
    EXPECT_EQ(image.pixels[1], 0x40102030u);
    plain.ToRgba(image, true);
    // Without a mask, transparency keeps a nonzero index's own alpha.
    EXPECT_EQ(image.pixels[1], 0x40102030u);

    Canvas masked(palette, 1, 1, true);
    masked.FillRectWithMask({0, 0, 0, 0}, 20, 128);
    masked.ToRgba(image, false);
    EXPECT_EQ(image.pixels[0], 0x40102030u);  // opaque mode ignores the mask
    masked.ToRgba(image, true);
    EXPECT_EQ(image.pixels[0], 0x80102030u);

    // A blend mixes the colour bytes and keeps the own colour's alpha: at 0.5
    // red 0x30 against 0xD0 gives 0x80, green 0x20 against 0xB0 0x68, blue
    // 0x10 against 0xA0 0x58.
    Canvas blended(palette, 1, 1, true);
    blended.SetPixel({0, 0}, 20);
    blended.ShadeBlend({0, 0, 0, 0}, 0.0f, 1.0f, 0.5f);
    blended.ToRgba(image, false);
    EXPECT_EQ(image.pixels[0], 0x40586880u);
    // SetPixel set the mask to 255, so the transparent conversion gives alpha 0xFF, while the
    // opaque one keeps 0x40.
    blended.ToRgba(image, true);
    EXPECT_EQ(image.pixels[0], 0xFF586880u);
}

TEST(CanvasTest, ToRgbaIfChangedComparesWithThePreviousPicture) {
    const ShadedPalette palette = PlainPalette();
    Canvas canvas(palette, 4, 3, true);
    canvas.Clear(0);
    canvas.FillRect({1, 1, 2, 1}, 9);
    ge::renderer::ImageLevel expected;
    canvas.ToRgba(expected, true);

    // Equal: nothing written. A difference at any pixel: the whole picture.
    ge::renderer::ImageLevel out{4, 3, std::vector<std::uint32_t>(12, 0x12345678u)};
    EXPECT_FALSE(canvas.ToRgbaIfChanged(out, true, expected.pixels));
    EXPECT_EQ(out.pixels, std::vector<std::uint32_t>(12, 0x12345678u));
    // Changes at the first, a middle and the last pixel.
    for (const std::size_t changedAt : {std::size_t{0}, std::size_t{6}, std::size_t{11}}) {
        std::vector<std::uint32_t> previous = expected.pixels;
        previous[changedAt] ^= 1;
        EXPECT_TRUE(canvas.ToRgbaIfChanged(out, true, previous)) << changedAt;
        EXPECT_EQ(out, expected) << changedAt;
    }
    // A previous picture of another size differs; an output of another size is sized.
    EXPECT_TRUE(canvas.ToRgbaIfChanged(out, true, {}));
    EXPECT_EQ(out, expected);
    ge::renderer::ImageLevel empty;
    // An empty output is resized to 12 pixels even though the call reports no change.
    EXPECT_FALSE(canvas.ToRgbaIfChanged(empty, true, expected.pixels));
    EXPECT_EQ(empty.pixels.size(), 12u);
}

// Kept beside the previous picture as the presenter keeps it, the source lets
// blocks of unchanged indices keep their colours: every frame's picture is a
// fresh conversion's, through changes of indices, of the mask alone, of an
// index to another of the same colour, of the palette, and with a blend.
TEST(CanvasTest, ToRgbaIfChangedWithItsSourceGivesAFreshConversion) {
    ShadedPalette palette = PlainPalette();
    // Indices 7 and 8 share a colour, so switching between them leaves the picture the same.
    palette.colors[8] = palette.colors[7];
    palette.shade_table[9] = 200;  // shade 0 turns 9 into 200
    Canvas canvas(palette, 100, 3, true);  // five blocks of 64 pixels, the last short
    std::vector<std::uint32_t> previous;
    CanvasPictureSource source;
    ge::renderer::ImageLevel out;
    ge::renderer::ImageLevel fresh;
    // Each frame converts with the source and keeps out as the new previous picture only when a
    // change is reported. It then checks that previous equals a fresh full conversion.
    const auto frame = [&](bool changes, const char* what) {
        const bool changed = canvas.ToRgbaIfChanged(out, true, previous, source);
        EXPECT_EQ(changed, changes) << what;
        if (changed) previous = out.pixels;
        canvas.ToRgba(fresh, true);
        EXPECT_EQ(previous, fresh.pixels) << what;
    };
    canvas.Clear(0);
    canvas.FillRectWithMask({10, 0, 30, 2}, 9, 255);
    frame(true, "first");
    frame(false, "the same");
    canvas.SetPixel({50, 1}, 7);  // pixel 150, the third block
    frame(true, "one pixel");
    canvas.SetPixel({50, 1}, 8);
    frame(false, "another index of the same colour");
    canvas.SetPixel({99, 2}, 3);  // the last pixel, the short block
    frame(true, "the last pixel");
    // Index 0 stays 0; only its coverage becomes 128.
    canvas.FillRectWithMask({0, 0, 0, 0}, 0, 128);
    frame(true, "the mask alone");
    // Edits the palette the canvas was built with. The change is detected, so the conversion reads
    // this palette object and not a copy.
    palette.colors[9] ^= 0x00FF00u;
    frame(true, "the palette");
    // Shade 0 turns 9 into 200, so the blended pixels mix 9's new colour with 200's.
    canvas.ShadeBlend({10, 1, 30, 1}, 0.0f, 1.0f, 0.5f);
    frame(true, "a blend");
    canvas.Clear(0);
    frame(true, "cleared");
    frame(false, "cleared again");
}

}  // namespace
}  // namespace quarrix::client::ui
