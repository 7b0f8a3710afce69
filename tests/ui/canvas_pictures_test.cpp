/*
 * Checks how Canvas draws pictures: DrawBitmap's transparency modes, clipping, shading, mip choice
 * and argument checks; TileBitmap's grid alignment inside a clipped rectangle; and
 * DrawImageScaled's nearest-neighbour mapping. Each case reads whole rows back through Row and
 * compares them with palette indices, mostly on PlainPalette canvases cleared to 99 so that
 * untouched pixels stand out.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "ui/canvas.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

using test::MakeBitmap;
using test::PlainPalette;

std::vector<int> Row(const Canvas& canvas, std::int32_t y) {
    std::vector<int> row;
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(canvas.Width()); ++x) row.push_back(canvas.PixelAt(x, y));
    return row;
}

TEST(DrawBitmapTest, ModesChooseWhichPixelsAreDrawn) {
    const ShadedPalette palette = PlainPalette();
    const assets::Bitmap bitmap = MakeBitmap(4, 1, {7, 0, 7, 3});
    struct Case {
        BitmapDrawMode mode;
        std::vector<int> row;
    };
    // The bitmap row is 7, 0, 7, 3. Opaque copies all four pixels. Key-first-pixel skips every
    // pixel equal to the first one (7). The value 5 draws as key-first-pixel does. Key-zero skips
    // only 0.
    for (const Case& c : {Case{kBitmapOpaque, {7, 0, 7, 3}}, Case{kBitmapKeyFirstPixel, {99, 0, 99, 3}},
                          Case{5, {99, 0, 99, 3}}, Case{kBitmapKeyZero, {7, 99, 7, 3}}}) {
        Canvas canvas(palette, 4, 1, false);
        canvas.Clear(99);
        canvas.DrawBitmap(bitmap, 0, 0, 0, 1.0f, c.mode);
        EXPECT_EQ(Row(canvas, 0), c.row) << "mode " << c.mode;
    }
}

TEST(DrawBitmapTest, ClipsShadesAndPicksTheMip) {
    ShadedPalette palette = PlainPalette();
    // Shade 0.5 uses table row 16, so drawing index 2 at that shade gives 40.
    palette.shade_table[16 * 256 + 2] = 40;  // shade 0.5
    assets::Bitmap bitmap = MakeBitmap(3, 2, {1, 2, 3, 4, 5, 6});
    // Adds mip 1, a 1 x 1 level of index 2. The second DrawBitmap draws it at shade 0.5 and so
    // yields 40.
    bitmap.levels.push_back({1, 1, {0}});
    bitmap.index_levels.push_back({2});

    Canvas canvas(palette, 4, 3, true);
    // At (2, 1) on a 4 x 3 canvas, the third bitmap column falls off the right edge. Columns 2 and
    // 3 get 1, 2 in row 1 and 4, 5 in row 2.
    canvas.DrawBitmap(bitmap, 2, 1, 0, 1.0f, kBitmapOpaque);
    EXPECT_EQ(Row(canvas, 1), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(Row(canvas, 2), (std::vector<int>{0, 0, 4, 5}));
    EXPECT_EQ(canvas.Mask()[1 * 4 + 2], 255);

    canvas.DrawBitmap(bitmap, 0, 0, 1, 0.5f, kBitmapOpaque);
    EXPECT_EQ(canvas.PixelAt(0, 0), 40);

    for (const std::uint32_t mip : {2u, std::numeric_limits<std::uint32_t>::max()}) {
        try {
            // Only mips 0 and 1 exist. The mip check runs regardless of clipping, so even a
            // drawing wholly off the canvas throws.
            canvas.DrawBitmap(bitmap, 5000, 5000, mip, 1.0f, kBitmapOpaque);  // fully clipped, still checked
            ADD_FAILURE() << "mip " << mip << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "UI mip is unavailable");
        }
    }
    // Index bytes that do not fill the level count as a missing level.
    const assets::Bitmap shortLevel = MakeBitmap(3, 3, {1, 2});
    // Only two index bytes are given for a 3 x 3 level.
    EXPECT_THROW(canvas.DrawBitmap(shortLevel, 0, 0, 0, 1.0f, kBitmapOpaque), std::invalid_argument);
    EXPECT_THROW(canvas.DrawBitmap(bitmap, 0, 0, 0, std::numeric_limits<float>::infinity(), kBitmapOpaque),
                 std::invalid_argument);
    // Extreme coordinates at both ends of the int32 range must be clipped away without throwing.
    canvas.DrawBitmap(bitmap, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0,
                      1.0f, kBitmapOpaque);
}

TEST(TileBitmapTest, GridFollowsOffsetAndStaysInRectangle) {
    // A 10 x 1 tile whose pixels are 10 + their column.
    std::vector<std::uint8_t> tile(10);
    std::iota(tile.begin(), tile.end(), std::uint8_t{10});
    const assets::Bitmap bitmap = MakeBitmap(10, 1, tile);
    struct Case {
        std::int32_t offset;
        int first;  // the tile column shown at the rectangle's left edge
    };
    // The grid starts at the rectangle's left edge shifted by the offset, and offsets equal modulo
    // 10 give the same picture. Offset 3 shows column 7 at x = 5, and so does 23; offset -3 shows
    // column 3; offset -10 matches offset 0.
    for (const Case& c : {Case{0, 10}, Case{3, 17}, Case{-3, 13}, Case{23, 17}, Case{-10, 10}}) {
        Canvas canvas(PlainPalette(), 40, 3, false);
        canvas.Clear(99);
        // The clip keeps rows 0 and 1 of the three rows the rectangle covers, and TileBitmap must
        // leave the clip as it was set.
        canvas.SetClip({0, 0, 39, 1});
        canvas.TileBitmap(bitmap, {5, 0, 25, 2}, 1.0f, {c.offset, 0});
        EXPECT_EQ(canvas.Clip(), (Rect{0, 0, 39, 1}));
        const std::vector<int> row = Row(canvas, 0);
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        EXPECT_EQ(row[4], 99);
        EXPECT_EQ(row[26], 99);
        // For offset 3, x = 5 gives 10 + 7 = 17, and x = 8 gives 10 + (7 + 3) % 10 = 10.
        for (int x = 5; x <= 25; ++x) EXPECT_EQ(row[x], 10 + (c.first - 10 + x - 5) % 10) << x;
        EXPECT_EQ(Row(canvas, 1), row);
        EXPECT_EQ(canvas.PixelAt(10, 2), 99);  // below the clip
    }
}

TEST(DrawImageScaledTest, NearestNeighbourRoundingDown) {
    const assets::Bitmap bitmap = MakeBitmap(2, 2, {1, 2, 3, 4});
    Canvas canvas(PlainPalette(), 6, 6, false);
    canvas.DrawImageScaled(bitmap, {1, 1, 4, 4});
    EXPECT_EQ(Row(canvas, 0), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // A 2 x 2 bitmap into a 4 x 4 rectangle: destination column k reads source column k * 2 / 4,
    // so the columns read 0, 0, 1, 1.
    EXPECT_EQ(Row(canvas, 1), (std::vector<int>{0, 1, 1, 2, 2, 0}));
    EXPECT_EQ(Row(canvas, 2), (std::vector<int>{0, 1, 1, 2, 2, 0}));
    EXPECT_EQ(Row(canvas, 4), (std::vector<int>{0, 3, 3, 4, 4, 0}));

    Canvas shrunk(PlainPalette(), 3, 1, false);
    shrunk.DrawImageScaled(MakeBitmap(7, 1, {1, 2, 3, 4, 5, 6, 7}), {0, 0, 2, 0});
    EXPECT_EQ(Row(shrunk, 0), (std::vector<int>{1, 3, 5}));  // 0, 7/3, 14/3

    // A rectangle spanning the whole 32-bit range maps inside the picture.
    Canvas wide(PlainPalette(), 4, 1, false);
    wide.DrawImageScaled(bitmap,
                         {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 0});
    // Column x lies 2^31 + x from the left edge of a span 2^32 wide, so it reads source column
    // (2^31 + x) * 2 / 2^32 = 1, whose value is 2.
    EXPECT_EQ(Row(wide, 0), (std::vector<int>{2, 2, 2, 2}));
    // An empty bitmap draws nothing and must not throw.
    wide.DrawImageScaled(assets::Bitmap{}, {0, 0, 3, 0});  // no pixel data: nothing
}

}  // namespace
}  // namespace quarrix::client::ui
