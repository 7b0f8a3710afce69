/*
 * The Windows timer. Create tries a high-resolution waitable timer first, then a plain one.
 * SleepUntil converts the time left into a relative due time with TimerDueTime and waits on the
 * timer. When there is no handle, or arming the timer fails, it falls back to Sleep.
 */
#include "base/windows_win32.h"
#include "display/frame_timer.h"

namespace quarrix::client {
namespace {

// Older SDK headers lack the flag (Windows 10 1803 and later).
constexpr DWORD kHighResolutionTimer = 0x00000002;

}  // namespace

std::uint32_t SystemTickCountMs() {
    return static_cast<std::uint32_t>(GetTickCount());
}

FrameTimer FrameTimer::Create() {
    FrameTimer timer;
    timer.handle_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    // On systems that reject the flag, an ordinary auto-reset timer is made instead; if that also
    // fails, the handle stays null and every wait uses Sleep.
    if (timer.handle_ == nullptr) timer.handle_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    return timer;
}

FrameTimer::~FrameTimer() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

void FrameTimer::SleepUntil(std::int64_t deadline_ns) {
    const std::int64_t remaining = deadline_ns - SteadyNowNanoseconds();
    if (remaining <= 0) return;
    LARGE_INTEGER due{};
    due.QuadPart = TimerDueTime(remaining);
    // The due time is relative, so the wait is measured from now; if SetWaitableTimer fails,
    // control falls through to Sleep.
    if (handle_ != nullptr && SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(handle_, INFINITE);
        return;
    }
    // The milliseconds are rounded up, so this path can only wake at or after the deadline.
    Sleep(FallbackSleepMilliseconds(remaining));
}

}  // namespace quarrix::client
