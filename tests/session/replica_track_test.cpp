// The render clock and the replica tracks that draw every entity the server
// moves: the clock's start and slew, the window of its updates, the frame's
// sub-steps, extrapolation, the blending of position and orientation, reset
// samples, and the world state's frame over all tracks.

#include "session/replica_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "session/world_state.h"
#include "update_records.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

// Only the components given are present.
ReplicaSample Sample(double time, std::optional<std::array<float, 3>> position,
                     std::optional<std::array<float, 3>> velocity = std::nullopt,
                     std::optional<std::array<float, 3>> orientation = std::nullopt,
                     std::optional<std::array<float, 3>> spin = std::nullopt) {
    ReplicaSample s;
    s.time = time;
    if (position) s.position = *position, s.has_position = true;
    if (velocity) s.velocity = *velocity, s.has_velocity = true;
    if (orientation) s.orientation = *orientation, s.has_orientation = true;
    if (spin) s.spin = *spin, s.has_spin = true;
    return s;
}

// A track standing at the origin, still, started by a sample at 1000.
ReplicaTrack StillTrack() {
    ReplicaTrack track;
    track.InsertSample(Sample(1000, {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}));
    track.Advance(1000, 16, -1, -1);
    return track;
}

TEST(InterpolationClockTest, StartsAtTheFirstSequenceAndRunsWithTimelyUpdates) {
    InterpolationClock clock;
    EXPECT_EQ(clock.Advance(100000), 0.0);
    EXPECT_EQ(clock.ServerTime(77), 77.0);
    clock.AddSample(5000, 100000);
    EXPECT_EQ(clock.Advance(100000), 5000.0);
    for (std::uint32_t k = 1; k <= 40; ++k) {
        clock.AddSample(5000 + 50 * k, 100000 + 50 * k);
        ASSERT_EQ(clock.Advance(100000 + 50 * k), 5000.0 + 50 * k) << k;
    }
    // Between updates it runs at the local rate; a stale update changes nothing.
    clock.AddSample(6990, 102030);
    EXPECT_EQ(clock.Advance(102030), 7030.0);
    EXPECT_EQ(clock.ServerTime(7100), 7100.0);
    EXPECT_EQ(clock.ServerTime(6900), 6900.0);
}

TEST(InterpolationClockTest, CatchesUpADelayedStartByFivePercentOfEachInterval) {
    // The first update came 200 ms late (offset 800); the later ones are on
    // time (offset 1000), so the clock is 200 ms behind and gains 2.5 ms per
    // 50 ms until it meets the target after 80 intervals.
    InterpolationClock clock;
    clock.AddSample(1000, 200);
    EXPECT_EQ(clock.Advance(200), 1000.0);
    for (std::uint32_t n = 1; n <= 100; ++n) {
        const std::uint64_t local = 200 + 50 * n;
        clock.AddSample(static_cast<std::uint32_t>(local + 1000), local);
        const double expected = 1000.0 + 50.0 * n + 2.5 * std::min<std::uint32_t>(n, 80);
        ASSERT_EQ(clock.Advance(local), expected) << n;
    }
    EXPECT_EQ(clock.Value(), 200 + 50 * 100 + 1000.0);
}

TEST(InterpolationClockTest, ForgetsUpdatesOlderThanTenSecondsButKeepsTheLast) {
    InterpolationClock clock;
    clock.AddSample(1000, 0);    // offset 1000
    clock.AddSample(1050, 250);  // offset 800
    EXPECT_EQ(clock.Advance(250), 1250.0);
    EXPECT_EQ(clock.Advance(10000), 11000.0) << "exactly 10 s old: still counts";
    // The first update expires: the target falls to local + 800 and the
    // clock slows by 5 % of the 100 ms.
    EXPECT_EQ(clock.Advance(10100), 11095.0);
    // The second is older than 10 s too but stays as the last one: the
    // clock meets local + 800 (without it, it would slow to 30000).
    EXPECT_EQ(clock.Advance(30000), 30800.0);
    // Time that goes back moves nothing.
    EXPECT_EQ(clock.Advance(29000), 30800.0);
}

TEST(ReplicaSubStepsTest, AFrameIsSplitIntoAtMostFiveSubSteps) {
    struct Case {
        double frame;
        std::vector<double> steps;
    };
    const Case cases[] = {
        {600, {110, 110, 110, 110, 110}},
        {550, {110, 110, 110, 110, 110}},
        {100, {100}},
        {110, {55, 55}},
        {230, {76, 76, 78}},
        {109.5, {109.5}},
        {0, {}},
        {-20, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplicaSubSteps(c.frame), c.steps) << c.frame;
}

TEST(ReplicaTrackTest, InsertKeepsSamplesInTimeOrderAfterEqualTimes) {
    ReplicaTrack track;
    for (const double time : {30.0, 10.0, 20.0}) track.InsertSample(Sample(time, {{static_cast<float>(time), 0, 0}}));
    track.InsertSample(Sample(20, {{21, 0, 0}}));
    std::vector<float> order;
    for (const ReplicaSample& s : track.Samples()) order.push_back(s.position[0]);
    EXPECT_EQ(order, (std::vector<float>{10, 20, 21, 30}));
}

TEST(ReplicaTrackTest, StartsAtItsFirstPositionExtrapolatedByAtMost250Ms) {
    struct Case {
        double render_time;
        std::optional<float> x;  // none: the sample is not due yet
    };
    // Sample at 1000 moving at 10/s; frames of 16 ms take samples up to 8 ms ahead.
    const Case cases[] = {{1300, 2.5f}, {1100, 1.0f}, {1000, 0.0f}, {995, -0.05f}, {990, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render_time);
        ReplicaTrack track;
        track.InsertSample(Sample(1000, {{0, 0, 7}}, {{10, 0, 0}}));
        EXPECT_FALSE(track.Started());
        track.Advance(c.render_time, 16, -1, -1);
        ASSERT_EQ(track.Started(), c.x.has_value());
        if (!c.x) continue;
        EXPECT_EQ(track.Position(), (std::array<float, 3>{*c.x, 0, 7}));
        EXPECT_EQ(track.Velocity(), (std::array<float, 3>{10, 0, 0}));
        EXPECT_TRUE(track.Samples().empty());
    }

    // The angles are turned on by the spin the same way: 200 ms at 1 rad/s.
    ReplicaTrack turning;
    turning.InsertSample(Sample(1000, {{0, 0, 0}}, std::nullopt, {{0, 0, 0}}, {{0, 0, 1}}));
    turning.Advance(1200, 16, -1, -1);
    EXPECT_NEAR(turning.Pose().orientation[2], 0.2f, 1e-6f);
    EXPECT_EQ(turning.Spin(), (std::array<float, 3>{0, 0, 1}));
}

TEST(ReplicaTrackTest, MotionBeforeThePositionOnlyPrimesTheTrack) {
    ReplicaTrack track;
    track.InsertSample(Sample(900, std::nullopt, {{10, 0, 0}}));
    track.Advance(1000, 16, -1, -1);
    EXPECT_FALSE(track.Started());
    EXPECT_EQ(track.Velocity(), (std::array<float, 3>{10, 0, 0}));
    track.InsertSample(Sample(1000, {{5, 0, 0}}));
    track.Advance(1100, 16, -1, -1);
    EXPECT_EQ(track.Position(), (std::array<float, 3>{6, 0, 0})) << "the kept velocity extrapolates 100 ms";
}

TEST(ReplicaTrackTest, ThePositionErrorIsWorkedOffByAQuarterPer100Ms) {
    struct Case {
        double frame;
        float first;
        float second;
    };
    // A jump of 100 units: k = frame × 0.0025, at most 1.
    const Case cases[] = {{100, 25, 43.75f}, {50, 12.5f, 23.4375f}, {400, 100, 100}, {1000, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ReplicaTrack track = StillTrack();
        track.InsertSample(Sample(1100, {{100, 0, 0}}, {{0, 0, 0}}));
        track.Advance(1100, c.frame, -1, -1);
        EXPECT_EQ(track.Position()[0], c.first);
        EXPECT_EQ(track.PositionError()[0], 100 - c.first);
        track.Advance(1100 + c.frame, c.frame, -1, -1);
        EXPECT_EQ(track.Position()[0], c.second);
    }
}

TEST(ReplicaTrackTest, AFrameMovesTheTrackByItsVelocityForAtMost550Ms) {
    ReplicaTrack track;
    track.InsertSample(Sample(1000, {{0, 0, 0}}, {{100, 0, 0}}));
    track.Advance(1000, 16, -1, -1);
    ASSERT_EQ(track.Position()[0], 0.0f);
    track.Advance(1100, 100, -1, -1);
    EXPECT_EQ(track.Position()[0], 10.0f);
    track.Advance(1700, 600, -1, -1);
    EXPECT_EQ(track.Position()[0], 65.0f);
    track.Advance(1700, 0, -1, -1);
    EXPECT_EQ(track.Position()[0], 65.0f) << "no frame, no motion";
}

TEST(ReplicaTrackTest, TheOrientationSnapsWhenCloseAndOtherwiseTurnsAFifthPerFrame) {
    struct Case {
        float yaw;     // of the new sample
        float first;   // after one 100 ms frame
        float second;  // after the next
    };
    // Quaternion distance of a yaw difference d: 2·sin(d/4), so it snaps below d ≈ 0.01.
    const Case cases[] = {{0.009f, 0.009f, 0.009f}, {0.011f, 0.0022f, 0.011f}, {0.5f, 0.1f, 0.18f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        ReplicaTrack track = StillTrack();
        track.InsertSample(Sample(1100, std::nullopt, std::nullopt, {{0, 0, c.yaw}}));
        track.Advance(1100, 100, -1, -1);
        EXPECT_NEAR(track.Pose().orientation[2], c.first, 1e-6f);
        track.Advance(1200, 100, -1, -1);
        EXPECT_NEAR(track.Pose().orientation[2], c.second, 1e-6f);
    }
}

TEST(ReplicaTrackTest, AResetSampleSnapsAndHoldsUntilTheNextOrdinarySample) {
    ReplicaTrack track;
    track.InsertSample(Sample(1000, {{0, 0, 0}}, {{100, 0, 0}}));
    track.Advance(1000, 16, -1, -1);
    track.Advance(1100, 100, -1, -1);
    ASSERT_EQ(track.Position()[0], 10.0f);

    ReplicaSample reset = Sample(1200, {{50, 0, 0}}, std::nullopt, {{0, 0, 1}});
    reset.reset = true;
    track.InsertSample(reset);
    track.InsertSample(Sample(1200, {{90, 0, 0}}, {{100, 0, 0}}));  // as old as the reset: dropped
    track.Advance(1200, 100, -1, -1);
    EXPECT_TRUE(track.Held());
    EXPECT_EQ(track.Position(), (std::array<float, 3>{50, 0, 0}));
    EXPECT_EQ(track.Pose().orientation, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(track.Velocity(), (std::array<float, 3>{0, 0, 0}));

    // An older reset is ignored; time passing does not move a held track.
    ReplicaSample stale = Sample(1150, {{0, 0, 0}});
    stale.reset = true;
    track.InsertSample(stale);
    track.Advance(1300, 100, -1, -1);
    EXPECT_EQ(track.Position()[0], 50.0f);

    // The next ordinary sample releases it.
    track.InsertSample(Sample(1400, std::nullopt, {{10, 0, 0}}));
    track.Advance(1400, 100, -1, -1);
    EXPECT_FALSE(track.Held());
    EXPECT_EQ(track.Position()[0], 51.0f);
}

protocol::EntityRecord Moving(std::uint32_t id, std::uint32_t mask, float x) {
    protocol::EntityRecord record;
    record.id = id;
    record.field_mask = mask;
    record.unit_kind = 0;
    record.position = protocol::QuantizedVector{{x, 0.0f, 0.0f}, {}};
    return record;
}

TEST(WorldStateReplicasTest, EveryTrackButTheOwnersFollowsTheRenderClock) {
    constexpr std::uint32_t kNew = protocol::kEntityDefinition | protocol::kEntityPosition;
    WorldState world;
    EXPECT_EQ(world.AdvanceReplicas(4000, 7), 0.0);
    EXPECT_EQ(world.RenderTime(), 0.0);
    world.ApplyUpdate(test::UpdateOf(1000, {Moving(7, kNew, 1), Moving(9, kNew, 2)}), 5000);
    // Frame delta from 0 (the clock before it started) to 1000, capped at 500.
    EXPECT_EQ(world.AdvanceReplicas(5000, 7), 25.0);
    EXPECT_EQ(world.RenderTime(), 1000.0);
    EXPECT_TRUE(world.Find(9)->HasTrack());
    EXPECT_EQ(world.Find(9)->PositionAt(world.RenderTime())[0], 2.0f);

    world.ApplyUpdate(test::UpdateOf(1100, {Moving(7, protocol::kEntityPosition, 3)}), 5100);
    EXPECT_EQ(world.AdvanceReplicas(5100, 7), 0.95 * 25.0 + 0.05 * 100.0);
    EXPECT_EQ(world.RenderTime(), 1100.0);
    const Entity& own = *world.Find(7);
    EXPECT_FALSE(own.HasTrack());
    EXPECT_TRUE(own.track.Samples().empty());
    EXPECT_EQ(own.PositionAt(world.RenderTime())[0], 3.0f) << "the stored position";

    // A world change restarts the clock and the frame delta.
    world.Clear(false);
    EXPECT_EQ(world.AdvanceReplicas(6000, 7), 0.0);
    EXPECT_EQ(world.RenderTime(), 0.0);
}

}  // namespace
}  // namespace quarrix::client
