#pragma once
// The building blocks of the network diagnostic pages: rolling event windows,
// time graphs and their stacks, the per-opcode packet histograms, and the
// axis arithmetic they draw with.
//
// Event times are milliseconds as the connection and the frame clock deliver
// them; graph times are float seconds (milliseconds x 0.001). Every page is a
// translucent panel on an overlay canvas, drawn with UI font 1. Game thread
// only.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

// How far back event windows and histograms look, in milliseconds.
inline constexpr std::uint64_t kEventWindowMs = 5000;

// Events of about the last five seconds, in time order; events of the same
// millisecond share one entry.
class EventWindow {
public:
    struct Entry {
        std::uint64_t time_ms = 0;
        double value = 0.0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // An event earlier than the newest entry means the clock restarted: the
    // window is emptied first. Entries more than 5000 ms before the event go.
    void Add(std::uint64_t timeMs, double value);
    // Drops entries from the front that lie more than 5000 ms before nowMs.
    void Prune(std::uint64_t nowMs);
    // The sum of the values of the entries at most spanMs before nowMs (and
    // not after it).
    double Sum(std::uint64_t nowMs, std::uint64_t spanMs) const;
    // Sum x 1000 / spanMs: events (or bytes) per second; spanMs > 0.
    float Rate(std::uint64_t nowMs, std::uint64_t spanMs) const;
    void Clear() { entries_.clear(); }
    const std::deque<Entry>& Entries() const { return entries_; }

private:
    std::deque<Entry> entries_;
};

struct GraphSample {
    float time = 0.0f;  // seconds
    float value = 0.0f;
    friend bool operator==(const GraphSample&, const GraphSample&) = default;
};

struct GraphSeries {
    std::string name;
    std::uint8_t color = 0;  // palette index
    std::deque<GraphSample> samples;
};

// A step for axis ticks: a power of ten, one power lower when the span holds
// fewer than `minimumSteps` of it; digits is its exponent. A span that is not
// finite and positive, or a step below 0.000001, gives (0.000001, -6).
struct NiceStepResult {
    float step = 0.0f;
    std::int32_t digits = 0;
    friend bool operator==(const NiceStepResult&, const NiceStepResult&) = default;
};
NiceStepResult NiceStep(float span, float minimumSteps);

// "%.*f" of value with the precision clamped to 0..13.
std::string FormatFixed(double value, std::int32_t precision);

// The label of a step: FormatFixed with precision -digits ("10", "0.1").
std::string StepLabel(const NiceStepResult& step);

// The text in font 1 at (x + 8, y) in index 243 over its shadow, index 0 one
// pixel down and right.
void DrawPointerLabel(Canvas& canvas, UiResources& resources, Point point, std::string_view text);

// The value axis of a graph: lower and upper are multiples of the step of
// the samples' spread, never equal.
struct GraphRange {
    float lower = 0.0f;
    float upper = 0.0f;
    float step = 0.0f;
    std::int32_t digits = 0;
    friend bool operator==(const GraphRange&, const GraphRange&) = default;
};

// Samples of one or more series over a rolling window of time.
class TimeGraph {
public:
    // The caption becomes series 0's name; the other series' names are not
    // shown. Throws std::invalid_argument "Empty time graph" when the window
    // is not positive or there are no series.
    TimeGraph(std::string caption, float windowSeconds, std::vector<GraphSeries> series);

    const std::string& Caption() const { return series[0].name; }

    // One value per series at a time in seconds. Ignored while paused, for a
    // wrong number of values and for a time or value that is not finite. A
    // time before the last one clears the graph first. Samples more than the
    // window before the new time go.
    void AddSample(float time, std::span<const float> values);
    // Empties every series; the last time becomes 0.
    void Clear();
    GraphRange ValueRange() const;
    // The panel with its axes, ticks, lines and labels; the pointer's read-out
    // while paused.
    void Draw(Canvas& canvas, UiResources& resources, Point pointer) const;
    // "a" mean line, "m" mid line, "z" zero line, "i" collapsed, "page_up" and
    // "page_down" the height scale in steps of 0.5 within 1..100.
    void HandleKey(std::string_view keyName);

    Rect rect{0, 0, 550, 80};
    bool paused = false;
    bool collapsed = false;
    bool mid_line = false;
    bool mean_line = false;
    bool zero_line = false;
    float height_scale = 1.0f;
    std::string units = "sec";
    float window = 0.0f;     // seconds
    float last_time = 0.0f;  // seconds, of the newest sample
    std::vector<GraphSeries> series;
};

// Graphs shown one under the other from the origin; only the first
// visible_count of them are laid out, drawn and hit.
struct GraphStack {
    // Rectangles 550 wide from the origin down: 14 high when collapsed, else
    // trunc(height scale x 80).
    void Layout();
    // Around the visible graphs.
    Rect Bounds() const;
    // "num_plus" / "num_minus" show one graph more or less (1..all). With the
    // modifier: "p" pauses or resumes every graph, other keys go to the
    // visible graphs under the pointer. Returns whether the key was consumed.
    bool HandleKey(std::string_view keyName, bool modifier, Point pointer);

    std::vector<TimeGraph> graphs;
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    std::uint32_t visible_count = 1;
    bool paused = false;
};

inline constexpr std::size_t kHistogramBuckets = 64;

// The name of a histogram bucket's message (bucket 63 is opcode 85);
// "" beyond the last bucket.
std::string_view HistogramBucketName(std::size_t bucket);

// Server messages received in the last five seconds by opcode: counted
// (kind 0) or with their sizes summed (kind 1).
class PacketHistogram {
public:
    static constexpr std::int32_t kCount = 0;
    static constexpr std::int32_t kSize = 1;

    PacketHistogram(std::int32_t kind, const Rect& rect) : rect(rect), kind(kind) {}

    // Opcodes 0..62 count in their own bucket and 85 in bucket 63; others are
    // ignored, as is everything while paused. A size counts with 40 bytes of
    // headers added.
    void Record(std::uint64_t timeMs, std::int32_t opcode, std::uint64_t sizeBytes);
    // Expires old entries (also while paused) and sums the last 5000 ms.
    void Refresh(std::uint64_t nowMs);
    void Clear();
    void Draw(Canvas& canvas, UiResources& resources, Point pointer) const;

    Rect rect;
    bool paused = false;
    bool collapsed = false;
    float height_scale = 1.0f;
    std::int32_t kind = kCount;
    std::array<EventWindow, kHistogramBuckets> buckets{};
    std::array<double, kHistogramBuckets> totals{};
};

}  // namespace quarrix::client::ui
