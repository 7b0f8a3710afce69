// The frame's clocks: phase marks, the slow-frame line and its throttle, run
// limits and the choice of the wait.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/frame_loop.h"
#include "base/protected_text.h"

namespace quarrix::client {
namespace {

TEST(FrameLoopTest, RunsTheFrameUntilItReturnsFalseAndPassesExceptionsOn) {
    int calls = 0;
    // The lambda returns true to go on. On the third call ++calls reaches 3 and 3 < 3 is false, so
    // Run stops after exactly three calls.
    FrameLoop loop([&] { return ++calls < 3; });
    loop.Run();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(loop.Running());

    FrameLoop throwing([]() -> bool { throw std::runtime_error("frame failed"); });
    EXPECT_THROW(throwing.Run(), std::runtime_error);
    // Run calls the empty std::function, which throws std::bad_function_call.
    FrameLoop empty(nullptr);
    EXPECT_THROW(empty.Run(), std::bad_function_call);
}

TEST(FrameLoopTest, PhaseTimerKeepsSixteenMarksAndStillMovesThePreviousMark) {
    FramePhaseTimer timer;
    // Reset sets the start at 1,000,000 ns, so a mark at 3,500,000 ns records 2.5 ms.
    timer.Reset(1'000'000);
    timer.MarkAt("window_input", 3'500'000);
    ASSERT_EQ(timer.Marks().size(), 1u);
    EXPECT_DOUBLE_EQ(timer.Marks()[0].ms, 2.5);
    // Twenty more marks run from 4,000,000 to 23,000,000 ns. Only 16 are kept, but PreviousMarkNs
    // still moves to the last, 4,000,000 + 19 × 1,000,000.
    for (int i = 0; i < 20; ++i) timer.MarkAt("x", 4'000'000 + i * 1'000'000);
    EXPECT_EQ(timer.Marks().size(), 16u);
    EXPECT_EQ(timer.PreviousMarkNs(), 23'000'000);
    timer.Reset(50'000'000);
    EXPECT_TRUE(timer.Marks().empty());
}

// Whole milliseconds are counted plus one. Equal times give 1, 999,999 ns still gives 1, and a
// full 1,000,000 ns gives 2.
TEST(FrameLoopTest, ElapsedMsCountsWholeMillisecondsFromOne) {
    EXPECT_EQ(ElapsedMsBetween(5'000'000, 5'000'000), 1u);
    EXPECT_EQ(ElapsedMsBetween(5'000'000, 5'999'999), 1u);
    EXPECT_EQ(ElapsedMsBetween(5'000'000, 6'000'000), 2u);
}

TEST(FrameLoopTest, SlowFramesOfAHundredMillisecondsAreLoggedAtMostOncePerSecond) {
    struct Case {
        double frame_ms;
        std::uint64_t now;
        bool due;
    };
    const Case cases[] = {
        {99.9, 500, false},    // not slow
        {100.0, 1000, true},   // exactly the limit
        {250.0, 1999, false},  // 999 ms after the last line
        {250.0, 2000, true},   // 1000 ms after
        {99.9, 5000, false},
    };
    // Frames of 100 ms or more count as slow, and the one-second throttle runs from the last
    // logged line. After a log at 1000, 1999 is refused and 2000 logs again; the 99.9 ms frame at
    // 5000 logs nothing, so LastLineMs stays 2000.
    SlowFrameLog log;
    for (const Case& c : cases) EXPECT_EQ(log.Due(c.frame_ms, c.now), c.due) << c.frame_ms << " at " << c.now;
    EXPECT_EQ(log.LastLineMs(), 2000u);
}

TEST(FrameLoopTest, SlowFrameLineListsEveryPhaseWithOneDecimal) {
    const FramePhaseMark marks[] = {{"window_input", 0.04}, {"network", 120.26}};
    // The frame time and each phase are rounded to one decimal: 123.45 becomes 123.5, 0.04 becomes
    // 0.0 and 120.26 becomes 120.3. The two screen names are joined by "->".
    const std::string line = SlowFrameLine(123.45, "teams", "game", marks, 7, true);
    EXPECT_EQ(line, ProtectedTextString(262) + "123.5" + ProtectedTextString(263) +
                        "teams->game window_input=0.0ms network=120.3ms" + ProtectedTextString(264) + "7" +
                        ProtectedTextString(265) + "1");
}

TEST(FrameLoopTest, RunLimitsEndTheRunAtTheFrameOrTheDuration) {
    // A zero limit never ends the run. A frame limit of 3 ends it when the count reaches 3, and a
    // 1000 ms duration ends it at 1000 elapsed, both inclusive.
    EXPECT_FALSE(RunLimitReached(0, 1000000, 0, 1u << 30));
    EXPECT_FALSE(RunLimitReached(3, 2, 0, 10));
    EXPECT_TRUE(RunLimitReached(3, 3, 0, 10));
    EXPECT_FALSE(RunLimitReached(0, 5, 1000, 999));
    EXPECT_TRUE(RunLimitReached(0, 5, 1000, 1000));
}

TEST(FrameLoopTest, FrameTimeBeatsTheRateLimitAndAHiddenWindowSleepsOnlyWithoutEither) {
    struct Case {
        int frame_ms;
        int rate_limit;
        bool hidden;
        FramePacing::Kind kind;
        std::int64_t deadline;
    };
    constexpr std::int64_t kBase = 7'000'000'000;
    // A frame_ms of 20 overrides the rate of 60, giving a 20,000,000 ns deadline. A rate of 144
    // gives 1e9 / 144 = 6,944,444 ns. With neither, a hidden window sleeps 1 ms and a shown one
    // does not wait, and both carry a zero deadline.
    const Case cases[] = {
        {20, 60, true, FramePacing::kUntilDeadline, kBase + 20'000'000},
        {0, 60, true, FramePacing::kUntilDeadline, kBase + 16'666'666},  // 1e9 / 60, truncated
        {0, 144, false, FramePacing::kUntilDeadline, kBase + 6'944'444},
        {0, 0, true, FramePacing::kSleepOneMs, 0},
        {0, 0, false, FramePacing::kNoWait, 0},
    };
    for (const Case& c : cases) {
        const FramePacing pacing = ChooseFramePacing(c.frame_ms, c.rate_limit, c.hidden, kBase);
        EXPECT_EQ(pacing.kind, c.kind) << c.frame_ms << " " << c.rate_limit << " " << c.hidden;
        EXPECT_EQ(pacing.deadline_ns, c.deadline) << c.frame_ms << " " << c.rate_limit;
    }
}

}  // namespace
}  // namespace quarrix::client
