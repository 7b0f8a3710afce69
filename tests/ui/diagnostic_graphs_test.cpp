// Event windows, time graphs, stacks and histograms of the network pages, the
// axis arithmetic and the clipped line. Expected values are worked out by
// hand in the comments.

#include "ui/diagnostic_graphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

using Entry = EventWindow::Entry;

// An EventWindow sums adds that share a millisecond, drops entries more than 5000 ms older than
// the newest, and restarts on a time earlier than the last.
TEST(EventWindowTest, MergesExpiresAndRestarts) {
    EventWindow window;
    window.Add(1000, 1.0);
    window.Add(1000, 2.0);  // the same millisecond: one entry
    EXPECT_EQ(window.Entries(), (std::deque<Entry>{{1000, 3.0}}));
    window.Add(6000, 1.0);  // 5000 ms older than the newest: kept
    EXPECT_EQ(window.Entries().size(), 2u);
    window.Add(6001, 1.0);  // now 5001 ms older: dropped
    EXPECT_EQ(window.Entries(), (std::deque<Entry>{{6000, 1.0}, {6001, 1.0}}));
    window.Add(500, 4.0);  // the clock went back: only the new event stays
    EXPECT_EQ(window.Entries(), (std::deque<Entry>{{500, 4.0}}));
    // Prune applies the same 5000 ms bound to the given time: 500 is exactly 5000 ms before 5500
    // and stays, and at 5501 it goes.
    window.Prune(5500);
    EXPECT_EQ(window.Entries().size(), 1u);
    window.Prune(5501);
    EXPECT_TRUE(window.Entries().empty());
}

TEST(EventWindowTest, RatesOverAScriptedClock) {
    // 10 bytes every 100 ms from 0 to 5000 ms: 51 events.
    EventWindow window;
    // Events land at 0, 100, ..., 5000, each of 10 bytes.
    for (std::uint64_t t = 0; t <= 5000; t += 100) window.Add(t, 10.0);
    struct Case {
        std::uint64_t now, span;
        double sum;
        float rate;
    };
    // Sum counts events with now - span <= time <= now, both ends included, and Rate divides that
    // sum by span in seconds: 60 bytes over 0.5 s give 120, and 510 over 5 s give 102.
    const Case cases[] = {
        {5000, 500, 60.0, 120.0f},    // 4500..5000: 6 events
        {5000, 1000, 110.0, 110.0f},  // 4000..5000: 11 events
        {5000, 5000, 510.0, 102.0f},  // all 51
        {4550, 500, 50.0, 100.0f},    // 4100..4500; later events do not count
        {5600, 500, 0.0, 0.0f},       // the last is 600 ms old
        {5000, 3000, 310.0, 310.0f / 3.0f},
    };
    for (const Case& c : cases) {
        // Exact equality holds because the expected rates are computed in float too, e.g. 310.0f /
        // 3.0f.
        EXPECT_EQ(window.Sum(c.now, c.span), c.sum) << c.now << " " << c.span;
        EXPECT_EQ(window.Rate(c.now, c.span), c.rate) << c.now << " " << c.span;
    }
}

// NiceStep starts at the power of ten given by log10 of the span truncated toward zero, and lowers
// it by one power while fewer than minimum steps fit; spans that are not positive and finite, or
// that fall under 1e-6, get the smallest step 1e-6 with exponent -6.
TEST(NiceStepTest, StepsAndLabels) {
    struct Case {
        float span, minimum;
        NiceStepResult expected;
        const char* label;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {20.0f, 2.0f, {10.0f, 1}, "10"},  // 20 / 10 = 2 steps: enough
        {10.0f, 2.0f, {1.0f, 0}, "1"},    // 10 / 10 = 1 < 2: one power lower
        {10.7f, 1.5f, {1.0f, 0}, "1"},
        {50.0f, 1.5f, {10.0f, 1}, "10"},
        {1000.0f, 1.5f, {100.0f, 2}, "100"},
        {0.5f, 1.5f, {0.1f, -1}, "0.1"},   // log10 0.5 truncates to 0: 1, then 0.1
        {0.12f, 1.5f, {0.1f, -1}, "0.1"},  // truncated to 0: 1, then 0.1 (flooring would end at 0.01)
        {0.03f, 1.5f, {0.01f, -2}, "0.01"},
        {2e-6f, 1.5f, {0.000001f, -6}, "0.000001"},
        {1e-7f, 1.5f, {0.000001f, -6}, "0.000001"},  // below the smallest step
        {0.0f, 1.5f, {0.000001f, -6}, "0.000001"},
        {-5.0f, 1.5f, {0.000001f, -6}, "0.000001"},
        {inf, 1.5f, {0.000001f, -6}, "0.000001"},
        {std::nanf(""), 1.5f, {0.000001f, -6}, "0.000001"},
    };
    for (const Case& c : cases) {
        // The result holds the step and its exponent; in these cases the label has -exponent
        // decimals for negative exponents and none otherwise, e.g. 0.1 for -1.
        const NiceStepResult step = NiceStep(c.span, c.minimum);
        EXPECT_EQ(step, c.expected) << c.span;
        EXPECT_EQ(StepLabel(step), c.label) << c.span;
    }
    // FormatFixed rounds to the given decimals, 2.75 to "3", treats a negative count as 0, and
    // writes 1e20 in full without an exponent.
    EXPECT_EQ(FormatFixed(2.75, 0), "3");
    EXPECT_EQ(FormatFixed(-1.0 / 3.0, 20), "-0.3333333333333");  // at most 13 decimals
    EXPECT_EQ(FormatFixed(12.4, -4), "12");
    EXPECT_EQ(FormatFixed(1e20, 1), "100000000000000000000.0");
}

// Builds a graph of n series coloured 100, 101, ... with a 20-unit window; the widget test shows
// times there are in seconds.
TimeGraph GraphOf(std::size_t seriesCount, float window = 20.0f) {
    std::vector<GraphSeries> series(seriesCount);
    for (std::size_t i = 0; i < seriesCount; ++i) series[i].color = static_cast<std::uint8_t>(100 + i);
    return TimeGraph("caption", window, std::move(series));
}

TEST(TimeGraphTest, ValueRanges) {
    struct Case {
        std::vector<float> values;
        GraphRange expected;
    };
    const Case cases[] = {
        // No samples, or all 0: a range of one smallest step.
        {{}, {0.0f, 0.000001f, 0.000001f, -6}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.000001f, 0.000001f, -6}},
        // Spread 10.7: step 1, so -4..8, whose 12 take steps of 1.
        {{-3.5f, 7.2f, 0.0f}, {-4.0f, 8.0f, 1.0f, 0}},
        // Spread 100: step 10; 0..100 in steps of 10.
        {{0.0f, 100.0f}, {0.0f, 100.0f, 10.0f, 1}},
        // Spread 230: step 100, so -300..0, 3 steps of 100.
        {{-250.0f, -20.0f}, {-300.0f, 0.0f, 100.0f, 2}},
        // 4 alone: spread 0, step 0.000001; lower = upper = 4 (to float
        // precision), so upper = 4 + max(4 x 0.000001, 0.000001).
        {{4.0f}, {4.0f, 4.000004f, 0.000001f, -6}},
    };
    for (const Case& c : cases) {
        TimeGraph graph = GraphOf(1);
        // Times 1, 2, 3, ... rise and stay within the 20-unit window, so no sample restarts the
        // graph or expires.
        float t = 1.0f;
        for (const float value : c.values) {
            const float one[] = {value};
            graph.AddSample(t++, one);
        }
        const GraphRange range = graph.ValueRange();
        EXPECT_EQ(range, c.expected) << c.values.size() << " values, first " << (c.values.empty() ? 0.0f : c.values[0]);
        // lower < upper holds in every case, including no samples and a single value.
        EXPECT_LT(range.lower, range.upper);
    }
}

TEST(TimeGraphTest, SamplesKeepTheirWindowAndSkipBadInput) {
    // The constructor rejects a zero or NaN window and an empty series list.
    EXPECT_THROW(TimeGraph("x", 0.0f, std::vector<GraphSeries>(1)), std::invalid_argument);
    EXPECT_THROW(TimeGraph("x", std::nanf(""), std::vector<GraphSeries>(1)), std::invalid_argument);
    EXPECT_THROW(TimeGraph("x", 1.0f, {}), std::invalid_argument);

    TimeGraph graph = GraphOf(2);
    EXPECT_EQ(graph.Caption(), "caption");
    // times(i) lists the sample times of series i, oldest first.
    const auto times = [&](std::size_t i) {
        std::vector<float> out;
        for (const GraphSample& s : graph.series[i].samples) out.push_back(s.time);
        return out;
    };
    const float two[] = {1.0f, 2.0f};
    const float one[] = {1.0f};
    const float nan[] = {1.0f, std::nanf("")};
    graph.AddSample(0.0f, two);
    graph.AddSample(10.0f, two);
    graph.AddSample(20.0f, two);  // 20 - 20 is not past 0: kept
    EXPECT_EQ(times(0), (std::vector<float>{0.0f, 10.0f, 20.0f}));
    graph.AddSample(20.5f, two);  // now 0 is past the window
    EXPECT_EQ(times(1), (std::vector<float>{10.0f, 20.0f, 20.5f}));
    graph.AddSample(21.0f, one);                                   // wrong count
    graph.AddSample(21.0f, nan);                                   // not finite
    graph.AddSample(std::numeric_limits<float>::infinity(), two);  // not finite
    graph.paused = true;
    graph.AddSample(21.0f, two);  // paused
    // None of the last four samples was taken: a wrong value count, a non-finite value, a
    // non-finite time and a paused graph all leave last_time at 20.5.
    EXPECT_EQ(graph.last_time, 20.5f);
    EXPECT_EQ(times(0).size(), 3u);
    graph.paused = false;
    graph.AddSample(5.0f, two);  // earlier: the graph restarts with it
    EXPECT_EQ(times(0), (std::vector<float>{5.0f}));
    EXPECT_EQ(times(1), (std::vector<float>{5.0f}));
    // After the restart each series keeps its own value from the sample, so series 1 holds 2.0.
    EXPECT_EQ(graph.series[1].samples[0].value, 2.0f);
    graph.paused = true;
    graph.Clear();  // also while paused
    EXPECT_TRUE(graph.series[0].samples.empty());
    // Clear also resets last_time to 0, so the next sample is not seen as a step back in time.
    EXPECT_EQ(graph.last_time, 0.0f);
}

// Layout stacks the first visible_count graphs down from the origin, each 550 wide and 80 high
// times height_scale (1.5 gives 120), or 14 if collapsed; Bounds spans only the laid-out graphs.
TEST(GraphStackTest, LayoutKeysAndBounds) {
    GraphStack stack;
    for (int i = 0; i < 3; ++i) stack.graphs.push_back(GraphOf(1));
    stack.origin_x = 10;
    stack.origin_y = 20;
    stack.visible_count = 2;
    stack.graphs[0].height_scale = 1.5f;  // 120 high
    stack.graphs[1].collapsed = true;     // 14 high
    stack.graphs[2].rect = {1, 2, 3, 4};
    stack.Layout();
    EXPECT_EQ(stack.graphs[0].rect, (Rect{10, 20, 560, 140}));
    EXPECT_EQ(stack.graphs[1].rect, (Rect{10, 140, 560, 154}));
    EXPECT_EQ(stack.graphs[2].rect, (Rect{1, 2, 3, 4})) << "not visible: left alone";
    EXPECT_EQ(stack.Bounds(), (Rect{10, 20, 560, 154}));

    const Point overFirst{100, 30};
    // p, z and the page keys need the modifier flag; p pauses the whole stack, while z and the
    // page keys act on the graph under the pointer.
    EXPECT_FALSE(stack.HandleKey("p", false, overFirst)) << "without the modifier";
    EXPECT_FALSE(stack.paused);
    EXPECT_TRUE(stack.HandleKey("p", true, overFirst));
    for (const TimeGraph& graph : stack.graphs) EXPECT_TRUE(graph.paused);
    EXPECT_TRUE(stack.HandleKey("z", true, overFirst));  // only the graph under the pointer
    EXPECT_TRUE(stack.graphs[0].zero_line);
    EXPECT_FALSE(stack.graphs[1].zero_line);
    // Each page_down takes 0.5 off height_scale, from 1.5 to 1.0; the stack is laid out again so
    // the rect shrinks to 80 high.
    EXPECT_TRUE(stack.HandleKey("page_down", true, overFirst));
    EXPECT_EQ(stack.graphs[0].height_scale, 1.0f);
    EXPECT_TRUE(stack.HandleKey("page_down", true, overFirst));
    EXPECT_EQ(stack.graphs[0].height_scale, 1.0f) << "never below 1";
    EXPECT_EQ(stack.graphs[0].rect, (Rect{10, 20, 560, 100})) << "laid out again";

    // num_plus and num_minus need neither the modifier nor a pointer, and visible_count stays
    // between 1 and the 3 graphs.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(stack.HandleKey("num_plus", false, {}));
    EXPECT_EQ(stack.visible_count, 3u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(stack.HandleKey("num_minus", false, {}));
    EXPECT_EQ(stack.visible_count, 1u);

    TimeGraph& graph = stack.graphs[0];
    // 250 page_up presses stop at a height_scale of 100.
    for (int i = 0; i < 250; ++i) graph.HandleKey("page_up");
    EXPECT_EQ(graph.height_scale, 100.0f);
    // From their initial state, a, m and i turn on the mean line, the mid line and collapsing.
    for (const char* key : {"a", "m", "i"}) graph.HandleKey(key);
    EXPECT_TRUE(graph.mean_line && graph.mid_line && graph.collapsed);
}

// Two histograms with empty rects, one counting packets and one summing their sizes, take the same
// records.
TEST(PacketHistogramTest, BucketsSizesAndExpiry) {
    PacketHistogram count(PacketHistogram::kCount, {});
    PacketHistogram size(PacketHistogram::kSize, {});
    struct Record {
        std::uint64_t time;
        std::int32_t opcode;
        std::uint64_t size;
    };
    // Opcodes 63, 84 and -1 add to no bucket; opcode 0 counts like any other.
    const Record records[] = {{1000, 14, 12}, {1000, 14, 100}, {1200, 0, 0},  {1300, 62, 8},
                              {1400, 85, 4},  {1500, 63, 9},   {1600, 84, 9}, {1700, -1, 9}};
    for (const Record& r : records) {
        count.Record(r.time, r.opcode, r.size);
        size.Record(r.time, r.opcode, r.size);
    }
    count.Refresh(2000);
    size.Refresh(2000);
    std::array<double, kHistogramBuckets> counts{};
    std::array<double, kHistogramBuckets> sizes{};
    // Each packet adds 40 to its size, so 12 bytes count as 52 and 100 as 140.
    counts[14] = 2, sizes[14] = 52 + 140;  // 12 + 40 and 100 + 40
    counts[0] = 1, sizes[0] = 40;
    counts[62] = 1, sizes[62] = 48;
    counts[63] = 1, sizes[63] = 44;  // opcode 85; 63 and 84 are not counted
    EXPECT_EQ(count.totals, counts);
    EXPECT_EQ(size.totals, sizes);
    EXPECT_EQ(HistogramBucketName(63), "DEBUG_COORDS");
    EXPECT_EQ(HistogramBucketName(14), "UPDATE_ARRAY");
    // 64 is past the last bucket and has no name.
    EXPECT_EQ(HistogramBucketName(64), "");

    // Paused: nothing new is recorded, but what is there still expires.
    count.paused = true;
    // Dropped because the histogram is paused.
    count.Record(6000, 14, 0);
    count.Refresh(6000);  // the events of 1000 are 5000 ms old: still in
    EXPECT_EQ(count.totals[14], 2.0);
    count.Refresh(6401);  // the last, of 1400, is 5001 ms old
    EXPECT_EQ(count.totals, (std::array<double, kHistogramBuckets>{}));
    // Clear empties both the totals and each bucket's event window.
    size.Clear();
    EXPECT_EQ(size.totals, (std::array<double, kHistogramBuckets>{}));
    EXPECT_TRUE(size.buckets[14].Entries().empty());
}

// The pixels of one colour on a canvas.
std::set<std::pair<int, int>> PixelsOf(const Canvas& canvas, std::uint8_t color) {
    // Scans every pixel; a set compares by position alone, so the order in which pixels were drawn
    // does not matter.
    std::set<std::pair<int, int>> out;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(canvas.Height()); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(canvas.Width()); ++x) {
            if (canvas.PixelAt(x, y) == color) out.insert({x, y});
        }
    }
    return out;
}

// DrawClippedLine cuts the segment to the inclusive clip 2..7 before stepping, so endpoints at
// -2e9 and 2e9 give exactly the six in-clip pixels, and both ends of a line inside the clip are
// drawn.
TEST(ClippedLineTest, CutToTheClipAndDrawnEndToEnd) {
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        Point from, to;
        Pixels expected;
    };
    const Case cases[] = {
        {"across", {0, 4}, {9, 4}, {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
        {"upwards", {5, 9}, {5, 0}, {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}}},
        {"diagonal", {0, 0}, {9, 9}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {"inside", {3, 6}, {6, 3}, {{3, 6}, {4, 5}, {5, 4}, {6, 3}}},
        // Cut at x 2 (y 2 3/7 -> 2) and x 7 (y 4 4/7 -> 4); between, the
        // pixels nearest to y = 2 + 0.4 (x - 2).
        {"shallow", {1, 2}, {8, 5}, {{2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}}},
        {"point", {4, 4}, {4, 4}, {{4, 4}}},
        {"above", {0, 0}, {9, 0}, {}},
        {"past the corner", {0, 3}, {3, 0}, {}},  // x + y = 3 never reaches x, y >= 2
        {"far away", {-2000000000, 5}, {2000000000, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
    };
    const ShadedPalette palette = test::PlainPalette();
    for (const Case& c : cases) {
        // Each case gets a fresh 10 x 10 canvas with clip x 2..7, y 2..7 inclusive.
        Canvas canvas(palette, 10, 10, false);
        canvas.SetClip({2, 2, 7, 7});
        canvas.DrawClippedLine(c.from, c.to, 9);
        EXPECT_EQ(PixelsOf(canvas, 9), c.expected) << c.name;
    }
    Canvas canvas(palette, 10, 10, false);
    // A clip whose right and bottom lie before its left and top is empty, and nothing is drawn.
    canvas.SetClip({5, 5, 4, 4});
    canvas.DrawClippedLine({0, 0}, {9, 9}, 9);
    EXPECT_TRUE(PixelsOf(canvas, 9).empty()) << "empty clip";
}

class GraphDrawingTest : public ::testing::Test {
protected:
    UiResources& Resources() {
        // A function-local static, so the demo resources load once and are shared by every test of
        // this fixture.
        static UiResources resources(test::DemoDataFolder());
        return resources;
    }
};

// With two samples a graph draws only its title in colour 5; with three it draws axes and ticks in
// colour 79 and the colour-5 title is gone.
TEST_F(GraphDrawingTest, AGraphNeedsThreeSamplesForItsPlot) {
    TimeGraph graph = GraphOf(2);
    graph.rect = {10, 10, 560, 90};
    const float values[] = {1.0f, 2.0f};
    graph.AddSample(1.0f, values);
    for (int samples = 2; samples <= 3; ++samples) {
        graph.AddSample(static_cast<float>(samples), values);
        Canvas canvas(Resources().Palette(), 640, 480, true);
        graph.Draw(canvas, Resources(), {});
        const bool plotted = !PixelsOf(canvas, 79).empty();  // axes and ticks
        EXPECT_EQ(plotted, samples == 3) << samples;
        EXPECT_EQ(PixelsOf(canvas, 5).empty(), samples == 3) << "the title of an empty graph";
        // Both ways, the backdrop at (300, 20) has mask 191.
        EXPECT_EQ(canvas.Mask()[20 * 640 + 300], 191) << "translucent backdrop";
    }
}

TEST_F(GraphDrawingTest, HistogramBarsAndReadOut) {
    // Font 1 cells are 6 x 10: the inner columns are 12..538 (527 wide), so
    // bars are 8 apart and bucket 63 ends at 12 + 64 x 8 = 524; rows 84..144.
    PacketHistogram histogram(PacketHistogram::kCount, {0, 64, 550, 164});
    // Totals 1..64 rise with the bucket, so each bar stands taller than the one before it.
    for (std::size_t b = 0; b < kHistogramBuckets; ++b) histogram.totals[b] = static_cast<double>(b + 1);
    // Largest 64: step 10, 7 steps, top 70. Bucket 0 (1) starts at
    // trunc((1 - 1/70) x 60 + 84) = 143; bucket 63 (64) at trunc(89.14) = 89.
    Canvas canvas(Resources().Palette(), 640, 480, true);
    histogram.Draw(canvas, Resources(), {600, 10});
    // Bucket 0's bar top-left is colour 46, and the pixel up and right of it is not.
    EXPECT_EQ(canvas.PixelAt(12, 143), 46);
    EXPECT_NE(canvas.PixelAt(14, 142), 46);
    EXPECT_EQ(canvas.PixelAt(20, 143), 74) << "bucket 1 drawn over bucket 0's right edge";
    // Bucket 63's top is row 89 and its last column 524; row 88 and column 525 are outside every
    // bar.
    EXPECT_EQ(canvas.PixelAt(524, 89), 74);
    EXPECT_NE(canvas.PixelAt(524, 88), 74);
    EXPECT_NE(canvas.PixelAt(525, 120), 74);
    EXPECT_TRUE(PixelsOf(canvas, 243).empty()) << "pointer outside: no read-out";

    Canvas pointed(Resources().Palette(), 640, 480, true);
    // The pointer at (100, 120) lies over the bars, so the colour-243 read-out appears.
    histogram.Draw(pointed, Resources(), {100, 120});
    EXPECT_FALSE(PixelsOf(pointed, 243).empty());

    // Collapsed, the histogram draws its title but no bars.
    histogram.collapsed = true;
    Canvas collapsed(Resources().Palette(), 640, 480, true);
    histogram.Draw(collapsed, Resources(), {100, 120});
    EXPECT_TRUE(PixelsOf(collapsed, 46).empty());
    EXPECT_FALSE(PixelsOf(collapsed, 5).empty()) << "title only";
}

}  // namespace
}  // namespace quarrix::client::ui
