/*
 * Keeps rolling sums of timestamped events, per-series sample histories over a time window and
 * per-opcode message totals, and draws them as translucent panels with axes, ticks and labels.
 * EventWindow collects values by millisecond; PacketHistogram holds one per bucket and copies
 * their five-second sums into totals on Refresh, and Draw reads only those totals. TimeGraph keeps
 * samples per series and derives its value axis from them at each draw through ValueRange and
 * NiceStep. GraphStack places graphs one under another, and its Layout must run after any height,
 * count or origin change so the rects used for drawing and hit tests are current. Pixel positions
 * computed in floating point pass through Truncate.
 */
#include "ui/diagnostic_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace quarrix::client::ui {

namespace {

constexpr std::uint8_t kBackdropColor = 0;
constexpr std::uint8_t kBackdropMask = 191;
constexpr int kFrameRamp = 1;
constexpr std::uint8_t kAxisColor = 79;
constexpr std::uint8_t kMidLineColor = 32;
constexpr std::uint8_t kMeanLineColor = 191;
constexpr std::uint8_t kZeroLineColor = 72;
constexpr std::uint8_t kLabelColor = 246;
constexpr std::uint8_t kTitleColor = 5;
constexpr std::uint8_t kEvenBarColor = 46;
constexpr std::uint8_t kOddBarColor = 74;
constexpr std::uint8_t kStepLabelColor = 3;
constexpr std::uint8_t kPointerShadowColor = 0;
constexpr std::uint8_t kPointerTextColor = 243;

// The smallest step NiceStep returns; it also keeps the histogram's top above zero so bar heights
// can divide by it.
constexpr float kMinimumStep = 0.000001f;
// Caps each tick loop at 1000 marks, however small the step is against the span.
constexpr int kMaxTicks = 1000;
constexpr float kMaxHeightScale = 100.0f;
constexpr float kMinHeightScale = 1.0f;
// The one opcode past the first 63 that gets a bucket: Record sends it to the last bucket, index
// 63.
constexpr std::int32_t kHistogramOpcodeBucket63 = 85;

// Pixel coordinates from float arithmetic: truncated towards zero, with
// values far off any canvas (or NaN) pinned where line clipping drops them.
constexpr double kPixelLimit = 1 << 24;
// NaN fails the first comparison and lands at -2^24 along with very negative values; otherwise the
// value truncates toward zero, so 12.9 gives 12 and -3.7 gives -3.
std::int32_t Truncate(double value) {
    if (!(value > -kPixelLimit)) return static_cast<std::int32_t>(-kPixelLimit);
    if (value > kPixelLimit) return static_cast<std::int32_t>(kPixelLimit);
    return static_cast<std::int32_t>(value);
}

// Inclusive on all four edges, so a point on x1 or y1 counts as inside.
bool Contains(const Rect& rect, Point point) {
    return point.x >= rect.x0 && point.x <= rect.x1 && point.y >= rect.y0 && point.y <= rect.y1;
}

// The panel under a graph or histogram: dark, translucent, framed.
void DrawPanel(Canvas& canvas, const Rect& rect) {
    // The fill goes first so the bevel frame is drawn over it.
    canvas.FillRectWithMask(rect, kBackdropColor, kBackdropMask);
    canvas.DrawBevelFrame(rect, kFrameRamp, false);
}

// The plot area inside a panel: two font cells in from every side.
Rect InnerRect(const Rect& rect, CellSize cell) {
    // With a 6 x 8 cell, rect (0, 0, 550, 80) gives (12, 16, 538, 64); the margins hold the tick
    // marks and most labels.
    return {rect.x0 + 2 * cell.width, rect.y0 + 2 * cell.height, rect.x1 - 2 * cell.width, rect.y1 - 2 * cell.height};
}

// The value axis and the line from its foot to the right edge.
void DrawAxes(Canvas& canvas, const Rect& inner) {
    // The value axis runs along inner.x0 and the baseline along inner.y1, where the lowest value
    // and the oldest time map.
    canvas.DrawClippedLine({inner.x0, inner.y0}, {inner.x0, inner.y1}, kAxisColor);
    canvas.DrawClippedLine({inner.x1, inner.y1}, {inner.x0, inner.y1}, kAxisColor);
}

float StepHeight(float scale, float change) {
    // Keeps the height scale within 1..100; from 99.75 a step of +0.5 stops at 100.
    return std::clamp(scale + change, kMinHeightScale, kMaxHeightScale);
}

}  // namespace

// --- event windows ---

void EventWindow::Add(std::uint64_t timeMs, double value) {
    // Entries stay in nondecreasing time order, which Prune relies on when it stops at the first
    // young entry; an earlier time empties the window instead of inserting out of order.
    if (!entries_.empty() && timeMs < entries_.back().time_ms) entries_.clear();
    // Events in the same millisecond add into one entry: 300 and then 200 at 1000 ms leave a
    // single entry of 500.
    if (!entries_.empty() && entries_.back().time_ms == timeMs) {
        entries_.back().value += value;
    } else {
        entries_.push_back({timeMs, value});
    }
    // Pruning against the event's own time keeps the deque bounded between the Prune calls made
    // from elsewhere.
    Prune(timeMs);
}

void EventWindow::Prune(std::uint64_t nowMs) {
    // The first test keeps the unsigned subtraction from wrapping for an entry later than nowMs;
    // with nowMs 10000 an entry at 4999 (5001 ms old) goes and one at 5000 (exactly 5000 ms old)
    // stays.
    while (!entries_.empty() && entries_.front().time_ms < nowMs && nowMs - entries_.front().time_ms > kEventWindowMs) {
        entries_.pop_front();
    }
}

double EventWindow::Sum(std::uint64_t nowMs, std::uint64_t spanMs) const {
    double sum = 0.0;
    for (const Entry& entry : entries_) {
        // Scans every entry and skips those after nowMs; with nowMs 1000 and spanMs 500, entries
        // from 500 through 1000 count.
        if (entry.time_ms <= nowMs && nowMs - entry.time_ms <= spanMs) sum += entry.value;
    }
    return sum;
}

float EventWindow::Rate(std::uint64_t nowMs, std::uint64_t spanMs) const {
    // For example 250 bytes in the last 500 ms gives 250 x 1000 / 500 = 500 per second.
    return static_cast<float>(Sum(nowMs, spanMs) * 1000.0 / static_cast<double>(spanMs));
}

// --- axis arithmetic and labels ---

NiceStepResult NiceStep(float span, float minimumSteps) {
    if (std::isfinite(span) && span > 0.0f) {
        // The exponent is truncated toward zero: span 250 gives digits 2 and step 100, 2.5 steps,
        // kept; span 120 gives 1.2 steps, under 1.5, so digits 1 and step 10; span 0.05 gives
        // digits -1 and step 0.1, then 0.01.
        auto digits = static_cast<std::int32_t>(std::trunc(std::log10(static_cast<double>(span))));
        auto step = static_cast<float>(std::pow(10.0, digits));
        if (step >= kMinimumStep) {
            // The step drops by one power at most, not repeatedly until enough steps fit.
            if (span / step < minimumSteps) {
                --digits;
                step = static_cast<float>(std::pow(10.0, digits));
            }
            // The lowered step is checked against the floor again.
            if (step >= kMinimumStep) return {step, digits};
        }
    }
    // NaN, infinite, zero and negative spans, and steps under the floor, all end here.
    return {kMinimumStep, -6};
}

std::string FormatFixed(double value, std::int32_t precision) {
    // A negative precision, as StepLabel passes for steps of 10 and more, becomes 0.
    const int digits = std::clamp(precision, 0, 13);
    // The first pass only measures: with a null buffer and size 0, snprintf returns the length
    // without writing.
    const int length = std::snprintf(nullptr, 0, "%.*f", digits, value);
    // A negative length means snprintf failed; the result is then empty.
    if (length <= 0) return {};
    // One extra byte holds the terminator snprintf writes; the resize below drops it again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", digits, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string StepLabel(const NiceStepResult& step) {
    // Digits 2 (step 100) asks for precision -2, clamped to 0, giving "100"; digits -2 gives
    // precision 2 and "0.01".
    return FormatFixed(step.step, -step.digits);
}

void DrawPointerLabel(Canvas& canvas, UiResources& resources, Point point, std::string_view text) {
    // The shadow goes first so the text drawn one pixel up and left lands over it.
    canvas.DrawText(resources, kSmallFont, point.x + 9, point.y + 1, text, kPointerShadowColor);
    canvas.DrawText(resources, kSmallFont, point.x + 8, point.y, text, kPointerTextColor);
}

// --- time graphs ---

TimeGraph::TimeGraph(std::string caption, float windowSeconds, std::vector<GraphSeries> seriesList)
    : window(windowSeconds), series(std::move(seriesList)) {
    // The negated comparison also rejects a NaN window; refusing an empty series list lets Caption
    // and the mean line index series[0].
    if (!(window > 0.0f) || series.empty()) throw std::invalid_argument("Empty time graph");
    // Overwrites whatever name series 0 came with.
    series[0].name = std::move(caption);
}

void TimeGraph::AddSample(float time, std::span<const float> values) {
    // Every check runs before any series changes, so a rejected sample leaves all series the same
    // length.
    if (paused || values.size() != series.size() || !std::isfinite(time)) return;
    for (const float value : values) {
        if (!std::isfinite(value)) return;
    }
    // A time going backwards clears first, which resets last_time to 0 before the new time is
    // stored.
    if (time < last_time) Clear();
    last_time = time;
    for (std::size_t i = 0; i < series.size(); ++i) {
        auto& samples = series[i].samples;
        // The new sample goes in before trimming, so with a positive window the trim loop stops at
        // it at the latest and front() never meets an empty deque; with window 20 and time 30,
        // samples before 10 go.
        samples.push_back({time, values[i]});
        while (time - window > samples.front().time) samples.pop_front();
    }
}

void TimeGraph::Clear() {
    for (GraphSeries& one : series) one.samples.clear();
    last_time = 0.0f;
}

GraphRange TimeGraph::ValueRange() const {
    // With no samples at all, lo and hi stay 0.
    float lo = 0.0f;
    float hi = 0.0f;
    bool any = false;
    for (const GraphSeries& one : series) {
        for (const GraphSample& sample : one.samples) {
            // The first sample seeds both bounds; later ones widen them.
            lo = any ? std::min(lo, sample.value) : sample.value;
            hi = any ? std::max(hi, sample.value) : sample.value;
            any = true;
        }
    }
    // Rounds the spread outward to multiples of its step: samples from 3 to 47 give step 10, lower
    // 0 and upper 50.
    const float s = NiceStep(hi - lo, 1.5f).step;
    const float lower = std::floor(lo / s) * s;
    float upper = std::ceil(hi / s) * s;
    // A range that rounds to nothing is widened; with no samples, lower and upper are 0 with step
    // 0.000001, so upper becomes 0.000001.
    if (lower >= upper) upper = lower + std::max(std::fabs(lo) * 0.000001f, s);
    // The tick step comes from the rounded range, not the raw spread: 0 to 50 gives step 10,
    // digits 1.
    const NiceStepResult step = NiceStep(upper - lower, 1.5f);
    return {lower, upper, step.step, step.digits};
}

void TimeGraph::Draw(Canvas& canvas, UiResources& resources, Point pointer) const {
    DrawPanel(canvas, rect);
    // Lines need at least three samples in some series; until then, or while collapsed, the panel
    // shows only its title.
    const bool enough =
        std::any_of(series.begin(), series.end(), [](const GraphSeries& one) { return one.samples.size() > 2; });
    if (collapsed || !enough) {
        canvas.DrawText(resources, kSmallFont, rect.x0 + 2, rect.y0 + 2, units + " vs " + Caption(), kTitleColor);
        return;
    }
    const CellSize cell = resources.FontCellSize(kSmallFont);
    const std::int32_t half = cell.width / 2;
    const Rect inner = InnerRect(rect, cell);
    // With no plot area left inside the margins, only the panel is drawn.
    if (inner.Empty()) return;

    const GraphRange range = ValueRange();
    // ValueRange widens a flat range, so yOf divides by a nonzero span.
    const float span = range.upper - range.lower;
    // A 20 s window gives step 10 (two whole steps, enough for 2.0), so ticks at 10 and 20 s; a 10
    // s window holds only one 10, so the step drops to 1 and ticks fall every second.
    const NiceStepResult timeStep = NiceStep(window, 2.0f);
    const float tmin = last_time - window;
    // Screen y grows downward: range.lower maps to inner.y1 and range.upper to inner.y0.
    const auto yOf = [&](float value) {
        return Truncate((1.0f - (value - range.lower) / span) * static_cast<float>(inner.y1 - inner.y0) +
                        static_cast<float>(inner.y0));
    };
    // tmin maps to inner.x0 and last_time to inner.x1; AddSample has already trimmed samples older
    // than the window.
    const auto xOf = [&](float time) {
        return Truncate((time - tmin) / window * static_cast<float>(inner.x1 - inner.x0) +
                        static_cast<float>(inner.x0));
    };

    DrawAxes(canvas, inner);
    const auto across = [&](float value, std::uint8_t color) {
        const std::int32_t y = yOf(value);
        canvas.DrawClippedLine({inner.x1, y}, {inner.x0, y}, color);
    };
    if (mid_line) across((range.lower + range.upper) * 0.5f, kMidLineColor);
    // The mean line covers series 0 only.
    if (mean_line && !series[0].samples.empty()) {
        double sum = 0.0;
        for (const GraphSample& sample : series[0].samples) sum += sample.value;
        across(static_cast<float>(sum / static_cast<double>(series[0].samples.size())), kMeanLineColor);
    }
    // The zero line is drawn only when 0 lies within the range.
    if (zero_line && range.lower <= 0.0f && 0.0f <= range.upper) across(0.0f, kZeroLineColor);

    // Each time tick straddles the baseline by half a cell each way, one per step up to the
    // window's end.
    for (int i = 1; i <= kMaxTicks && window >= static_cast<float>(i) * timeStep.step; ++i) {
        const std::int32_t x = xOf(tmin + static_cast<float>(i) * timeStep.step);
        canvas.DrawClippedLine({x, inner.y1 - half}, {x, inner.y1 + half}, kAxisColor);
    }
    // Value ticks straddle the axis the same way, one per range step up to the upper bound.
    for (int j = 1; j <= kMaxTicks && range.upper >= range.lower + static_cast<float>(j) * range.step; ++j) {
        const std::int32_t y = yOf(range.lower + static_cast<float>(j) * range.step);
        canvas.DrawClippedLine({inner.x0 - half, y}, {inner.x0 + half, y}, kAxisColor);
    }
    {
        // Series lines are clipped to the plot area and later series draw over earlier ones; the
        // scope ends before the labels, which sit partly in the margins.
        ClipScope clip(canvas, inner);
        for (const GraphSeries& one : series) {
            for (std::size_t k = 1; k < one.samples.size(); ++k) {
                canvas.DrawClippedLine({xOf(one.samples[k].time), yOf(one.samples[k].value)},
                                       {xOf(one.samples[k - 1].time), yOf(one.samples[k - 1].value)}, one.color);
            }
        }
    }

    const std::string valueStep = StepLabel({range.step, range.digits});
    // Truncated newest time with units and time step: 123.4 s with step 10 reads "123 sec [x10]".
    const std::string newest = FormatFixed(std::trunc(last_time), 0) + " " + units + " [x" + StepLabel(timeStep) + "]";
    // Right-aligned by counting one cell per character plus one: that 13-character label starts 14
    // cells left of rect.x1.
    const auto newestWidth = static_cast<std::int32_t>(newest.size() + 1) * cell.width;
    canvas.DrawText(resources, kSmallFont, rect.x1 - newestWidth, rect.y1 - cell.height - 1, newest, kLabelColor);
    // The oldest time shown, at the bottom left under the baseline.
    canvas.DrawText(resources, kSmallFont, inner.x0 + 1, rect.y1 - cell.height - 1,
                    FormatFixed(std::trunc(tmin), 0) + " " + units, kLabelColor);
    // The top value with the caption and the value step, above the plot.
    canvas.DrawText(resources, kSmallFont, inner.x0 + 2, rect.y0 + 1,
                    FormatFixed(std::trunc(range.upper), 0) + " " + Caption() + " [x" + valueStep + "]", kLabelColor);
    // The lower bound, inside the plot just above the baseline.
    canvas.DrawText(resources, kSmallFont, inner.x0 + 2, inner.y1 - cell.height - 1,
                    FormatFixed(std::trunc(range.lower), 0), kLabelColor);

    // The coordinate read-out appears only while paused and with the pointer inside the plot.
    if (paused && Contains(inner, pointer)) {
        // A one-pixel-wide or one-pixel-high plot reads as its lower or left edge.
        const double height = std::max(inner.y1 - inner.y0, 1);
        const double width = std::max(inner.x1 - inner.x0, 1);
        // Inverts yOf and xOf: the pointer at inner.y0 reads range.upper and at inner.y1
        // range.lower; at inner.x0 it reads tmin and at inner.x1 last_time.
        const double value = (1.0 - (pointer.y - inner.y0) / height) * span + range.lower;
        const double time = (pointer.x - inner.x0) / width * window + tmin;
        DrawPointerLabel(canvas, resources, pointer, "(" + FormatFixed(time, 3) + ", " + FormatFixed(value, 3) + ")");
    }
}

void TimeGraph::HandleKey(std::string_view keyName) {
    if (keyName == "a") {
        mean_line = !mean_line;
    } else if (keyName == "m") {
        mid_line = !mid_line;
    } else if (keyName == "z") {
        zero_line = !zero_line;
    } else if (keyName == "i") {
        collapsed = !collapsed;
    } else if (keyName == "page_up") {
        // The new height takes effect when the owning stack lays out again, which
        // GraphStack::HandleKey does after every consumed key.
        height_scale = StepHeight(height_scale, 0.5f);
    } else if (keyName == "page_down") {
        height_scale = StepHeight(height_scale, -0.5f);
    }
}

// --- graph stacks ---

namespace {

constexpr std::int32_t kGraphWidth = 550;
constexpr std::int32_t kCollapsedHeight = 14;
constexpr float kGraphHeight = 80.0f;

std::int32_t GraphHeight(const TimeGraph& graph) {
    // A scale of 1.5 gives 120 pixels; a collapsed graph takes 14 whatever its scale.
    return graph.collapsed ? kCollapsedHeight : Truncate(graph.height_scale * kGraphHeight);
}

}  // namespace

void GraphStack::Layout() {
    // Each graph's top is the previous one's bottom, so neighbours share one edge row.
    std::int32_t y = origin_y;
    // Only the visible graphs get new rects; hidden ones keep the rect they had.
    const std::size_t count = std::min<std::size_t>(visible_count, graphs.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t height = GraphHeight(graphs[i]);
        graphs[i].rect = {origin_x, y, origin_x + kGraphWidth, y + height};
        y += height;
    }
}

Rect GraphStack::Bounds() const {
    std::int32_t height = 0;
    const std::size_t count = std::min<std::size_t>(visible_count, graphs.size());
    // Sums the same heights Layout uses, so the box ends at the last visible graph's bottom.
    for (std::size_t i = 0; i < count; ++i) height += GraphHeight(graphs[i]);
    return {origin_x, origin_y, origin_x + kGraphWidth, origin_y + height};
}

bool GraphStack::HandleKey(std::string_view keyName, bool modifier, Point pointer) {
    if (keyName == "num_plus") {
        // Capped at the number of graphs: with six graphs, a seventh press keeps six.
        visible_count = static_cast<std::uint32_t>(std::min<std::size_t>(visible_count + 1, graphs.size()));
    } else if (keyName == "num_minus") {
        // Never below 1: a count of 1 stays 1 and 3 becomes 2.
        visible_count = std::max<std::uint32_t>(visible_count, 2) - 1;
    } else if (!modifier) {
        // The two count keys work without the modifier; every other key needs it and is otherwise
        // left unconsumed.
        return false;
    } else if (keyName == "p") {
        paused = !paused;
        // Every graph, hidden or not, takes the stack's pause flag.
        for (TimeGraph& graph : graphs) graph.paused = paused;
    } else {
        const std::size_t count = std::min<std::size_t>(visible_count, graphs.size());
        for (std::size_t i = 0; i < count; ++i) {
            // A pointer on a shared edge row lies in two rects and sends the key to both graphs.
            if (Contains(graphs[i].rect, pointer)) graphs[i].HandleKey(keyName);
        }
    }
    // Any consumed key may change a height or the count, so rects are rebuilt; modifier keys no
    // graph knows are still reported consumed.
    Layout();
    return true;
}

// --- packet histograms ---

namespace {

// Bucket b's name sits at index b; the last name belongs to bucket 63, which Record fills from
// opcode 85.
constexpr std::array<std::string_view, kHistogramBuckets> kBucketNames{"0",
                                                                       "1",
                                                                       "2",
                                                                       "3",
                                                                       "4",
                                                                       "5",
                                                                       "6",
                                                                       "7",
                                                                       "ROOT",
                                                                       "ACTION_DUMP",
                                                                       "ACTION_UPDATE",
                                                                       "PING_REQUEST",
                                                                       "PING",
                                                                       "TRANSIENT_ARRAY",
                                                                       "UPDATE_ARRAY",
                                                                       "VIEW_UPDATE",
                                                                       "ACK1",
                                                                       "HUD_MESSAGE",
                                                                       "LAG_FIX",
                                                                       "HELLO",
                                                                       "HIDE_OBJECT",
                                                                       "DELETE_OBJECT",
                                                                       "WORLD_STATS",
                                                                       "PLAYER",
                                                                       "TANK",
                                                                       "TANK_RESEND_REQUEST",
                                                                       "ADD_TO_ROSTER",
                                                                       "REMOVE_FROM_ROSTER",
                                                                       "UPDATE_STATS",
                                                                       "DEATH_NOTICE",
                                                                       "BIRTH_NOTICE",
                                                                       "COMM_MESSAGE",
                                                                       "COMM_MESSAGE_REQUEST",
                                                                       "LOGIN",
                                                                       "LOGIN_STATUS",
                                                                       "MOTD",
                                                                       "BEHAVIOR",
                                                                       "REINCARNATE",
                                                                       "RETARGET",
                                                                       "SHIP_STATUS",
                                                                       "TEAM_INFO",
                                                                       "CARRYING_INFO",
                                                                       "UPLINK_INFO",
                                                                       "DROP_REQUEST",
                                                                       "SPACE_MAP_UPDATE",
                                                                       "SUPPLY_SHIP_INFO",
                                                                       "WEAPON_DEMAND",
                                                                       "GAME_CLOCK",
                                                                       "WARP_STATUS",
                                                                       "CONTINUOUS_SOUND",
                                                                       "TRANSLATION",
                                                                       "ACK2",
                                                                       "MODEM",
                                                                       "VIEWPOINT_INFO",
                                                                       "STRING_VALUE",
                                                                       "VERSION_ERROR",
                                                                       "DOCKING",
                                                                       "WANT_UPDATES",
                                                                       "BEACON_REQUEST",
                                                                       "BEACON_MODIFY",
                                                                       "BEACON_STATUS",
                                                                       "BEACON_DELETE",
                                                                       "LOAD_STATUS",
                                                                       "DEBUG_COORDS"};

// Header bytes a message costs on the wire besides its own, as the size
// histogram counts them.
constexpr double kHeaderBytes = 40.0;
constexpr float kHistogramHeight = 100.0f;

}  // namespace

std::string_view HistogramBucketName(std::size_t bucket) {
    return bucket < kBucketNames.size() ? kBucketNames[bucket] : std::string_view();
}

void PacketHistogram::Record(std::uint64_t timeMs, std::int32_t opcode, std::uint64_t sizeBytes) {
    if (paused) return;
    std::size_t bucket = 0;
    // Opcodes 0 through 62 map to their own bucket; negatives, 63 through 84 and anything above 85
    // are dropped.
    if (opcode >= 0 && opcode < static_cast<std::int32_t>(kHistogramBuckets) - 1) {
        bucket = static_cast<std::size_t>(opcode);
    } else if (opcode == kHistogramOpcodeBucket63) {
        bucket = kHistogramBuckets - 1;
    } else {
        return;
    }
    // The size histogram adds 40 header bytes per message, so a 100-byte message adds 140; the
    // count histogram adds 1.
    buckets[bucket].Add(timeMs, kind == kSize ? static_cast<double>(sizeBytes) + kHeaderBytes : 1.0);
}

void PacketHistogram::Refresh(std::uint64_t nowMs) {
    for (std::size_t b = 0; b < kHistogramBuckets; ++b) {
        buckets[b].Prune(nowMs);
        // Draw reads only totals, so bars change only when Refresh runs; pruning here goes on
        // while Record is paused.
        totals[b] = buckets[b].Sum(nowMs, kEventWindowMs);
    }
}

void PacketHistogram::Clear() {
    for (EventWindow& bucket : buckets) bucket.Clear();
    totals.fill(0.0);
}

void PacketHistogram::Draw(Canvas& canvas, UiResources& resources, Point pointer) const {
    DrawPanel(canvas, rect);
    const CellSize cell = resources.FontCellSize(kSmallFont);
    canvas.DrawText(resources, kSmallFont, rect.x0 + 10 * cell.width, rect.y0 + 2,
                    kind == kSize ? "5 Second Total Packet Size Histogram (bytes)" : "5 Second Packet Count Histogram",
                    collapsed ? kTitleColor : kLabelColor);
    if (collapsed) return;
    const std::int32_t half = cell.width / 2;
    const Rect inner = InnerRect(rect, cell);
    if (inner.Empty()) return;

    // totals is a fixed array of 64, so max_element has an element to dereference.
    const double most = *std::max_element(totals.begin(), totals.end());
    const double s = NiceStep(static_cast<float>(most), 1.5f).step;
    // The top is the largest total rounded up to a whole multiple of its step: 430 gives step 100,
    // 4 whole steps plus a remainder, so top 500. All-zero totals leave top at the 0.000001 floor
    // so bar heights divide by a nonzero value.
    double steps = std::trunc(most / s);
    if (most > 0.0 && most > steps * s) steps += 1.0;
    const double top = std::max(steps * s, static_cast<double>(kMinimumStep));
    // Ticks use the step of the rounded top: 500 gives 100, so marks at 100 through 500.
    const NiceStepResult valueStep = NiceStep(static_cast<float>(top), 1.5f);
    const double height = inner.y1 - inner.y0;

    DrawAxes(canvas, inner);
    for (int i = 1; i <= kMaxTicks && top >= i * static_cast<double>(valueStep.step); ++i) {
        const std::int32_t y = Truncate((1.0 - i * static_cast<double>(valueStep.step) / top) * height + inner.y0);
        canvas.DrawClippedLine({inner.x0 - half, y}, {inner.x0 + half, y}, kAxisColor);
    }
    // Whole pixels per bucket: a plot 510 wide gives 511 / 64 = 7, leaving the rightmost pixels
    // bare; plots narrower than 63 get no bars.
    const std::int32_t barWidth = (inner.x1 - inner.x0 + 1) / static_cast<std::int32_t>(kHistogramBuckets);
    if (barWidth < 1) return;
    for (std::size_t b = 0; b < kHistogramBuckets; ++b) {
        const auto left = inner.x0 + static_cast<std::int32_t>(b) * barWidth;
        // Each bar's top scales its total against top, so a total of half the top reaches halfway
        // up.
        canvas.FillRect({left, Truncate((1.0 - totals[b] / top) * height + inner.y0), left + barWidth, inner.y1},
                        b % 2 == 0 ? kEvenBarColor : kOddBarColor);
    }
    canvas.DrawText(resources, kSmallFont, inner.x0 - 2, rect.y0 + cell.height, "[x" + StepLabel(valueStep) + "]",
                    kStepLabelColor);
    // Unlike the time graph, the bucket read-out shows whether paused or not; a pointer past the
    // last whole bar gives 64 or more and no label.
    if (Contains(inner, pointer)) {
        const auto bucket = static_cast<std::size_t>((pointer.x - inner.x0) / barWidth);
        if (bucket < kHistogramBuckets) {
            DrawPointerLabel(canvas, resources, pointer,
                             std::string(HistogramBucketName(bucket)) + ": " + FormatFixed(totals[bucket], 0));
        }
    }
}

}  // namespace quarrix::client::ui
