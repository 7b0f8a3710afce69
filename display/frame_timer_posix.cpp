#include <cerrno>
#include <ctime>

#include "display/frame_timer.h"

namespace quarrix::client {

std::uint32_t SystemTickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u);
}

// The steady clock is CLOCK_MONOTONIC here, so the deadline is slept to
// directly; the handle stays null.
FrameTimer FrameTimer::Create() {
    return FrameTimer();
}

FrameTimer::~FrameTimer() = default;

void FrameTimer::SleepUntil(std::int64_t deadline_ns) {
    if (deadline_ns - SteadyNowNanoseconds() <= 0) return;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
    until.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace quarrix::client
