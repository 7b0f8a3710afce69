/*
 * The portable half of the frame timer: the steady clock in nanoseconds, the conversion of a
 * remaining time into a relative timer due time or a rounded-up millisecond sleep, and the moves
 * that hand the timer handle from one object to another.
 */
#include "display/frame_timer.h"

#include <chrono>
#include <utility>

namespace quarrix::client {

std::int64_t SteadyNowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t TimerDueTime(std::int64_t remaining_ns) {
    const std::int64_t units = remaining_ns / 100;
    // Example: 12,345 ns gives 123 units and -123; 150 ns gives 1 unit and 50 ns gives 0, and both
    // of these become -1.
    return units < 2 ? -1 : -units;
}

std::uint32_t FallbackSleepMilliseconds(std::int64_t remaining_ns) {
    // Example: 1,000,001 ns gives 2 ms, so the sleep is never shorter than the time remaining.
    return static_cast<std::uint32_t>((remaining_ns + 999'999) / 1'000'000);
}

FrameTimer::FrameTimer(FrameTimer&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

FrameTimer& FrameTimer::operator=(FrameTimer&& other) noexcept {
    if (this != &other) {
        // The old handle moves into a temporary whose destructor closes it at the end of the
        // block.
        FrameTimer discarded(std::move(*this));
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

}  // namespace quarrix::client
