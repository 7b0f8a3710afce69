#pragma once
// FrameTimer: sleeps until an exact point in time at the end of each frame,
// on a high-resolution waitable timer where the system offers one, else with
// a plain sleep rounded up to whole milliseconds.

#include <cstdint>

namespace quarrix::client {

// Now on the steady clock that deadlines are given in, in nanoseconds.
std::int64_t SteadyNowNanoseconds();

// The system tick count in milliseconds, wrapping at 2^32: the clock of the
// window's input event times (PlatformInput::time).
std::uint32_t SystemTickCountMs();

// The relative due time of a timer wait for remaining (> 0) nanoseconds, in
// 100-ns units as a negative (relative) value, and at least one unit.
std::int64_t TimerDueTime(std::int64_t remaining_ns);
// The plain-sleep fallback for remaining (> 0) nanoseconds: whole
// milliseconds, rounded up.
std::uint32_t FallbackSleepMilliseconds(std::int64_t remaining_ns);

class FrameTimer {
public:
    // Makes the timer; without one SleepUntil falls back to a plain sleep.
    static FrameTimer Create();

    FrameTimer() = default;
    FrameTimer(FrameTimer&& other) noexcept;
    FrameTimer& operator=(FrameTimer&& other) noexcept;
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;
    ~FrameTimer();

    // Returns at the deadline (nanoseconds on SteadyNowNanoseconds' clock), at
    // once when it has passed. Never fails.
    void SleepUntil(std::int64_t deadline_ns);

    bool HasTimer() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;  // the waitable timer, when there is one
};

}  // namespace quarrix::client
