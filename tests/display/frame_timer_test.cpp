/*
 * Checks how FrameTimer turns the nanoseconds left before a deadline into a negative count of
 * 100-ns units and into a whole-millisecond fallback sleep, and that it really sleeps until the
 * deadline.
 */
#include "display/frame_timer.h"

#include <gtest/gtest.h>

namespace quarrix::client {
namespace {

TEST(FrameTimer, DueTimesAndTheMillisecondFallback) {
    struct Case {
        std::int64_t remaining_ns;
        std::int64_t due;
        std::uint32_t sleep_ms;
    };
    // The due time truncates (199 ns gives -1, 200 gives -2) but never reaches 0. Milliseconds
    // round up with a minimum of 1, so 16,666,667 ns gives 17.
    const Case cases[] = {
        {1, -1, 1},
        {150, -1, 1},  // one 100-ns unit at least
        {199, -1, 1},
        {200, -2, 1},
        {999'999, -9'999, 1},
        {1'000'000, -10'000, 1},
        {1'000'001, -10'000, 2},  // rounded up to whole milliseconds
        {16'666'667, -166'666, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimerDueTime(c.remaining_ns), c.due) << c.remaining_ns;
        EXPECT_EQ(FallbackSleepMilliseconds(c.remaining_ns), c.sleep_ms) << c.remaining_ns;
    }
}

TEST(FrameTimer, SleepsUntilTheDeadlineAndNotForAPastOne) {
    FrameTimer timer = FrameTimer::Create();
    const std::int64_t start = SteadyNowNanoseconds();
    timer.SleepUntil(start - 1'000'000'000);  // a second ago: returns at once
    const std::int64_t deadline = SteadyNowNanoseconds() + 2'000'000;
    timer.SleepUntil(deadline);
    EXPECT_GE(SteadyNowNanoseconds(), deadline);

    FrameTimer moved = std::move(timer);
    // Moving leaves the source without a timer, while the target still sleeps.
    EXPECT_FALSE(timer.HasTimer());
    moved.SleepUntil(SteadyNowNanoseconds() + 100'000);
}

}  // namespace
}  // namespace quarrix::client
