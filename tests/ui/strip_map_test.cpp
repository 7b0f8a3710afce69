/*
 * Checks the strip-map decoder on hand-built byte streams and DecodeStripMap's results drawn by
 * Canvas::DrawStripMap. A map is a header (span count, width, height, pixel count), pixel bytes
 * and span records; the decoder checks each limit and gives each span the running offset of its
 * first pixel. Drawing copies only span pixels, clipped to the canvas clip, and leaves gaps and
 * the mask alone.
 */
#include "ui/strip_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/demo_data/strip_map_writer.h"
#include "ui/canvas.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

using demo_data::Bytes;
using demo_data::EncodeStripMap;
using demo_data::StripSpanRecord;

// Turns the decoder's runtime_error into its message so each case compares a string; "decoded"
// means no error.
std::string DecodeError(const Bytes& bytes) {
    try {
        DecodeStripMap(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "decoded";
}

// Only the 12-byte header, with no pixels or spans, for cases that must fail on counts or sizes.
Bytes Header(std::uint32_t spans, std::uint16_t width, std::uint16_t height, std::uint32_t pixels) {
    Bytes out;
    demo_data::AppendU32(out, spans);
    demo_data::AppendU16(out, width);
    demo_data::AppendU16(out, height);
    demo_data::AppendU32(out, pixels);
    return out;
}

// Every pixel is 9; the count is passed apart from the spans so cases can make the two disagree.
Bytes Map(std::uint16_t width, std::uint16_t height, std::vector<StripSpanRecord> spans, std::size_t pixelCount) {
    const std::vector<std::uint8_t> pixels(pixelCount, 9);
    return EncodeStripMap(width, height, pixels, spans);
}

TEST(StripMapTest, RefusesMalformedFiles) {
    // One byte past the end of a valid map.
    Bytes trailing = Map(8, 4, {{0, 0, 2}}, 2);
    trailing.push_back(0);
    // Dropping the last byte cuts into the span records, which the decoder reports as truncation.
    Bytes shortSpans = Map(8, 4, {{0, 0, 2}}, 2);
    shortSpans.pop_back();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    const std::vector<Case> cases{
        {"11 bytes", Bytes(11, 0), "Truncated strip map"},
        {"width 0", Header(0, 0, 4, 0), "Invalid strip-map dimensions/count"},
        {"width 4097", Header(0, 4097, 4, 0), "Invalid strip-map dimensions/count"},
        {"height 4097", Header(0, 4, 4097, 0), "Invalid strip-map dimensions/count"},
        {"more spans than pixels of the area", Header(9, 2, 4, 0), "Invalid strip-map dimensions/count"},
        {"more pixels than the area", Header(0, 2, 4, 9), "Invalid strip-map dimensions/count"},
        {"huge counts without the bytes", Header(0xFFFFFFFFu, 4096, 4096, 0xFFFFFFFFu),
         "Invalid strip-map dimensions/count"},
        {"pixels missing", Header(1, 8, 4, 2), "Truncated strip map"},
        {"span cut short", shortSpans, "Truncated strip map"},
        {"one extra byte", trailing, "Trailing strip-map data"},
        {"zero-length span", Map(8, 4, {{0, 0, 0}}, 0), "Invalid strip-map span"},
        {"span past the width", Map(8, 4, {{5, 0, 4}}, 4), "Invalid strip-map span"},
        {"span below the height", Map(8, 4, {{0, 4, 1}}, 1), "Invalid strip-map span"},
        {"row above its predecessor", Map(8, 4, {{0, 2, 1}, {0, 1, 1}}, 2), "Invalid strip-map span"},
        {"starts left of the previous end", Map(8, 4, {{2, 1, 3}, {4, 1, 1}}, 4), "Invalid strip-map span"},
        {"span past the pixel count", Map(8, 4, {{0, 0, 2}, {0, 1, 3}}, 4), "Invalid strip-map span"},
        {"lengths add up to less", Map(8, 4, {{0, 0, 2}}, 3), "Strip-map pixel count mismatch"},
        {"no spans but pixels", Map(8, 4, {}, 1), "Strip-map pixel count mismatch"},
    };
    // Only the message is compared, so each case also pins which check fires first.
    for (const Case& c : cases) EXPECT_EQ(DecodeError(c.bytes), c.error) << c.what;
}

TEST(StripMapTest, DecodesSpansWithRunningOffsets) {
    const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6};
    // Offsets run on across rows: 0, then 0 + 2 = 2, then 2 + 1 = 3.
    const std::vector<StripSpanRecord> spans{{1, 0, 2}, {3, 0, 1}, {0, 2, 3}};  // the first two touch
    const StripMap map = DecodeStripMap(EncodeStripMap(5, 3, pixels, spans));
    EXPECT_EQ(map.width, 5);
    EXPECT_EQ(map.height, 3);
    EXPECT_EQ(map.pixels, pixels);
    ASSERT_EQ(map.spans.size(), 3u);
    EXPECT_EQ(map.spans[1].x, 3);
    EXPECT_EQ(map.spans[1].offset, 2u);
    EXPECT_EQ(map.spans[2].y, 2);
    EXPECT_EQ(map.spans[2].length, 3);
    EXPECT_EQ(map.spans[2].offset, 3u);

    // A map with no spans and no pixels is valid.
    const StripMap empty = DecodeStripMap(EncodeStripMap(1, 1, {}, {}));
    EXPECT_TRUE(empty.spans.empty());
}

TEST(StripMapTest, DrawCopiesClippedSpansAndLeavesGapsAlone) {
    // Row 0: pixels 0, 1, 2 at x 1..3; row 1: pixels 3, 4 at x 0..1 and 5 at x 4.
    const StripMap map = DecodeStripMap(EncodeStripMap(5, 2, std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5},
                                                       std::vector<StripSpanRecord>{{1, 0, 3}, {0, 1, 2}, {4, 1, 1}}));
    // A canvas with a mask, so the test can see which pixels were written.
    Canvas canvas(test::DemoShadedPalette(), 8, 4, true);
    canvas.Clear(99);
    // Drawn at (2, 1), row 1 of the map lands on y 2, where x 2 is left of the clip and is
    // skipped.
    canvas.SetClip({3, 0, 7, 2});
    canvas.DrawStripMap(map, 2, 1);
    const std::vector<std::vector<int>> expected{
        {99, 99, 99, 99, 99, 99, 99, 99},
        {99, 99, 99, 0, 1, 2, 99, 99},   // x 3 (index 0) drawn
        {99, 99, 99, 4, 99, 99, 5, 99},  // x 2 clipped, gap at x 4..5
        {99, 99, 99, 99, 99, 99, 99, 99},
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.PixelAt(x, y), expected[y][x]) << x << "," << y;
    }
    // Written pixels set the mask to 255; gap pixels keep 0.
    EXPECT_EQ(canvas.Mask()[1 * 8 + 3], 255);
    EXPECT_EQ(canvas.Mask()[2 * 8 + 4], 0);

    // An origin this far out must clip everything without an out-of-range write.
    canvas.DrawStripMap(map, -1000000, 2000000000);  // far off: nothing, no failure
}

}  // namespace
}  // namespace quarrix::client::ui
