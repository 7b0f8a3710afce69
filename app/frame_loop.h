#pragma once
// The game run's main loop and the small clocks of one frame: the loop that
// calls the frame until it returns false, the timer that marks each phase, the
// run's millisecond clock, the slow-frame log line, the run limits and the
// choice of the wait at the end of a frame.
//
// Clock values of a frame (all on the steady clock of display/frame_timer.h):
//   frame start   nanoseconds, the frame's first action;
//   pacing base   nanoseconds right after the window phase's message pump and
//                 display handling: the wait is measured from it;
//   now           ElapsedMs of the run's start: whole ms since then plus 1,
//                 never 0; every phase of the frame uses this one value.
// The pacing base, now and the run's start are read from the run's clock
// (GameRunPlatform::clock_ns), which is that steady clock unless a benchmark
// gives the run a fixed one; the frame start and phase marks always measure
// real time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quarrix::client {

class FrameLoop {
public:
    // An empty function stays empty: Run then throws std::bad_function_call.
    explicit FrameLoop(std::function<bool()> frame) : frame_(std::move(frame)) {}

    // Calls the frame until it returns false. Exceptions pass through.
    void Run() {
        while (running_) running_ = frame_();
    }
    bool Running() const { return running_; }

private:
    std::function<bool()> frame_;
    bool running_ = true;
};

struct FramePhaseMark {
    const char* name = nullptr;  // a static text
    double ms = 0.0;             // since the previous mark
};

// The phases of one frame, each marked with its name as it ends. Lives on the
// frame's stack; marking allocates nothing.
class FramePhaseTimer {
public:
    static constexpr std::size_t kMaxMarks = 16;

    void Reset(std::int64_t frameStartNs) {
        count_ = 0;
        previous_ns_ = frameStartNs;
    }
    // Reads the steady clock and marks at that time.
    void Mark(const char* name);
    // Beyond 16 marks nothing is stored, but the previous mark still moves.
    void MarkAt(const char* name, std::int64_t nowNs);

    std::span<const FramePhaseMark> Marks() const { return {marks_.data(), count_}; }
    std::int64_t PreviousMarkNs() const { return previous_ns_; }

private:
    std::array<FramePhaseMark, kMaxMarks> marks_{};
    std::size_t count_ = 0;
    std::int64_t previous_ns_ = 0;
};

// Whole milliseconds from the start to now (both steady-clock nanoseconds),
// plus 1.
std::uint64_t ElapsedMsBetween(std::int64_t startNs, std::int64_t nowNs);
// The same with the steady clock read now.
std::uint64_t ElapsedMs(std::int64_t startNs);

// At most one slow-frame line per second of the run's clock.
class SlowFrameLog {
public:
    static constexpr double kSlowFrameMs = 100.0;
    static constexpr std::uint64_t kMinIntervalMs = 1000;

    // True when a frame of frameMs ends at now and a line is due; remembers
    // now as the time of the last line.
    bool Due(double frameMs, std::uint64_t nowMs);
    std::uint64_t LastLineMs() const { return last_ms_; }

private:
    std::uint64_t last_ms_ = 0;  // 0: never
};

// "Slow frame 123.4 ms, UI lobby->game window_input=0.1ms ... entities=5
// presented=1": every number in fixed notation with one decimal.
std::string SlowFrameLine(double frameMs, std::string_view uiAtStart, std::string_view uiNow,
                          std::span<const FramePhaseMark> marks, std::size_t entityCount, bool presented);

// The options' frame and duration limits (0: none).
bool RunLimitReached(int frameLimit, std::uint32_t framesPresented, int durationMs, std::uint64_t nowMs);

// How a frame waits for the next one.
struct FramePacing {
    enum Kind { kNoWait, kUntilDeadline, kSleepOneMs };
    Kind kind = kNoWait;
    std::int64_t deadline_ns = 0;  // kUntilDeadline
};

// The frame-time option wins over the frame-rate limit; a hidden window
// without either sleeps 1 ms; otherwise no wait.
FramePacing ChooseFramePacing(int frameMs, int frameRateLimit, bool hidden, std::int64_t pacingBaseNs);

}  // namespace quarrix::client
