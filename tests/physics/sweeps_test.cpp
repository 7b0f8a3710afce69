#include "physics/sweeps.h"

#include <gtest/gtest.h>

#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/overlap.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::BspBox;
using testing::BspShape;
using testing::FlatTerrain;
using testing::Posed;

// A body that moves in a straight line: position += velocity·dt exactly as
// the float product, no drag, no spin.
BodyState Coasting(const Vec3& position, const Vec3& velocity) {
    BodyState s = Posed(position);
    s.velocity = velocity;
    s.kinematic = true;
    return s;
}

float Step(float p, float v, double dt) {
    return p + v * static_cast<float>(dt);
}

const CollisionShape& SweptCube() {
    static const CollisionShape cube = BoxShape({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "cube");
    return cube;
}

TEST(Sweeps, TerrainBisectionTakesThreeSamplesIn40Milliseconds) {
    // Falling at 17 from a height of 1 onto flat ground: the cube touches
    // once its centre is below 0.5, after 29.4 ms. Samples at 20 ms (free),
    // 30 ms (touching) and 25 ms (free); the half step of 2.5 ms ends it.
    const Terrain ground = FlatTerrain(3, 3, 10.0f, 0.0f);
    const BodyState a = Coasting({5.3f, 2.7f, 1}, {0, 0, -17});
    double toi = -1.0;
    BodyState free_state, hit_state;
    ContactPoint contact;
    bool moved_far = true;
    ASSERT_TRUE(SweepAgainstTerrain(a, SweptCube(), ground, 0.04, toi, free_state, contact, &hit_state, &moved_far));
    EXPECT_EQ(toi, 0.02 + 0.005);
    const float at_20ms = Step(1, -17, 0.02);
    EXPECT_EQ(free_state.position.z, Step(at_20ms, -17, 0.005));
    EXPECT_EQ(hit_state.position.z, Step(at_20ms, -17, 0.01));
    EXPECT_EQ(contact.normal_alt, (Vec3{0, 0, 1}));  // the ground's normal
    EXPECT_FALSE(moved_far);                         // 0.43 < 0.8 of the cube's side
}

TEST(Sweeps, ShortIntervalsAndSamplesThatAllTouch) {
    const Terrain ground = FlatTerrain(3, 3, 10.0f, 0.0f);
    double toi = -1.0;
    BodyState free_state, hit_state;
    ContactPoint contact;
    {
        // 4 ms: no sample at all; the end pose touches.
        const BodyState a = Coasting({5.3f, 2.7f, 0.55f}, {0, 0, -17});
        ASSERT_TRUE(SweepAgainstTerrain(a, SweptCube(), ground, 0.004, toi, free_state, contact, &hit_state));
        EXPECT_EQ(toi, 0.004);
        EXPECT_EQ(free_state, a);
        EXPECT_EQ(hit_state.position.z, Step(0.55f, -17, 0.004));
    }
    {
        // Just clear of the ground: every sample touches, so the start is the
        // free state and the time is 5 ms.
        const BodyState a = Coasting({5.3f, 2.7f, 0.501f}, {0, 0, -17});
        ASSERT_TRUE(SweepAgainstTerrain(a, SweptCube(), ground, 0.04, toi, free_state, contact, &hit_state));
        EXPECT_EQ(toi, 0.005);
        EXPECT_EQ(free_state, a);
    }
    {
        // Already touching and moving into the ground: at once. The first
        // contact is a vertical edge of the cube's face y = -0.5 through the
        // ground, so its normal is +y and the cube must move along -y.
        const BodyState a = Coasting({5.3f, 2.7f, 0.4f}, {0, -1, -1});
        ASSERT_TRUE(SweepAgainstTerrain(a, SweptCube(), ground, 0.04, toi, free_state, contact, &hit_state));
        EXPECT_EQ(toi, 0.0);
        EXPECT_EQ(free_state, a);
        EXPECT_EQ(hit_state, a);
    }
    {
        // Touching but rising: swept as usual, and the end pose is clear.
        const BodyState a = Coasting({5.3f, 2.7f, 0.4f}, {0, 0, 5});
        EXPECT_FALSE(SweepAgainstTerrain(a, SweptCube(), ground, 0.04, toi, free_state, contact, &hit_state));
    }
}

TEST(Sweeps, FastBodyIsSubSteppedThroughAThinPlate) {
    // A cube crossing a plate 0.1 thick at 250 in 40 ms ends clear of it; the
    // travel bound (250·0.2·0.04² + 250·0.04 = 10.08, the linear drag counted)
    // exceeds 0.8 of the smallest extent (0.1), so the move is tested in
    // ceil(10.08 / 0.04) = 252 sub-steps. The first touching one is the 113th
    // (17.94 ms, the front face past -0.05); the bisection runs inside it.
    const CollisionShape plate = BoxShape({-0.05f, -3, -3}, {0.05f, 3, 3}, "plate");
    const TransientBody b{2, Posed({}), &plate};
    const BodyState a = Coasting({-5, 0.25f, 0.125f}, {250, 0, 0});
    double toi = -1.0;
    BodyState free_state, hit_state;
    ContactPoint contact;
    ASSERT_TRUE(SweepAgainstBody(a, SweptCube(), b, 0.04, toi, free_state, contact, &hit_state));
    const double interval = 113 * 0.04 / 252;
    const double half = 0.5 * interval;
    EXPECT_EQ(toi, half + 0.5 * half);  // free at both samples
    EXPECT_EQ(free_state.position.x, Step(Step(-5, 250, half), 250, 0.5 * half));

    // Apart and not moving toward each other: nothing.
    EXPECT_FALSE(SweepAgainstBody(Coasting({-5, 0, 0}, {-1, 0, 0}), SweptCube(), b, 0.04, toi, free_state, contact));
    // No shape: nothing.
    EXPECT_FALSE(
        SweepAgainstBody(a, SweptCube(), TransientBody{2, Posed({}), nullptr}, 0.04, toi, free_state, contact));
}

TEST(Sweeps, FarMovesOfBspBodiesUseTheSweptTests) {
    // A BSP cube crossing a BSP wall at 500: no sub-steps; the end test's
    // path segment finds the wall, the 20 ms sample touches it through the
    // box test, the 10 and 15 ms samples are free.
    const CollisionShape wall = BspShape({{0, -5, -5}, {0, 5, -5}, {0, 5, 5}, {0, -5, 5}}, {{0, 1, 2, 3}}, "wall");
    const CollisionShape cube = BspBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    const TransientBody b{2, Posed({}), &wall};
    const BodyState a = Coasting({-10, 1, 0.5f}, {500, 0, 0});
    double toi = -1.0;
    BodyState free_state;
    ContactPoint contact;
    bool moved_far = false;
    ASSERT_TRUE(SweepAgainstBody(a, cube, b, 0.04, toi, free_state, contact, nullptr, &moved_far));
    EXPECT_EQ(toi, 0.01 + 0.005);
    EXPECT_TRUE(moved_far);
    EXPECT_EQ(free_state.position.x, Step(Step(-10, 500, 0.01), 500, 0.005));
    EXPECT_EQ(contact.feature_first, -1);
}

// A record of a step: state, shape and clock.
struct Record {
    BodyState state;
    StepMotion motion;

    Record(const BodyState& s, const CollisionShape& shape, double time) : state(s) {
        motion.id = 1;
        motion.state = &state;
        motion.shape = &shape;
        motion.moving = true;
        motion.radius = shape.BoundingRadius();
        motion.time = time;
    }
};

TEST(Sweeps, PairSweepOfTwoApproachingCubes) {
    // Closing at 50 over a gap of 1: sub-steps of 8 ms (n = ceil(2 / 0.4) = 5),
    // free at 16 ms, touching at 24; at the bisection's 20 ms sample the faces
    // just meet, and a triangle edge of one lying on a face edge of the other
    // counts as touching, so the impact is at the last free time, 16 ms.
    Record a(Coasting({-1, 0, 0}, {25, 0, 0}), SweptCube(), 0.0);
    Record b(Coasting({1, 0.25f, 0.125f}, {-25, 0, 0}), SweptCube(), 0.0);
    PairSweepResult r;
    ASSERT_TRUE(PairMayMeet(a.motion, b.motion, 0.04));
    ASSERT_TRUE(SweepPair(a.motion, b.motion, 0.04, r));
    EXPECT_FALSE(r.started_overlapping);
    const double free_time = 2 * 0.04 / 5;
    const double middle = (3 * 0.04 / 5 + free_time) * 0.5;
    EXPECT_EQ(r.impact_time, free_time);
    EXPECT_EQ(r.last_free_time, free_time);
    EXPECT_EQ(r.a_free.position.x, Step(-1, 25, free_time));
    EXPECT_EQ(r.a_hit.position.x, Step(-1, 25, middle));
    EXPECT_EQ(r.b_hit.position.x, Step(1, -25, middle));
}

TEST(Sweeps, PairSweepStartsAtTheLaterClockAndMayStartOverlapping) {
    // A's clock is at 10 ms; B, at 0 ms, reaches A by then: an immediate
    // impact at 10 ms with B advanced to it.
    Record a(Coasting({0, 0, 0}, {0, 0, 0}), SweptCube(), 0.01);
    Record b(Coasting({1.2f, 0, 0}, {-50, 0, 0}), SweptCube(), 0.0);
    PairSweepResult r;
    ASSERT_TRUE(SweepPair(a.motion, b.motion, 0.04, r));
    EXPECT_TRUE(r.started_overlapping);
    EXPECT_EQ(r.impact_time, 0.01);
    EXPECT_EQ(r.last_free_time, 0.01);
    EXPECT_EQ(r.a_free, a.state);
    EXPECT_EQ(r.b_free.position.x, Step(1.2f, -50, 0.01));
    EXPECT_EQ(r.b_hit, r.b_free);
}

TEST(Sweeps, RecordsRecallOverlapAnswersOnlyForEveryInputTheSame) {
    // Two tank hulls (6 x 4 x 6): stacked, the same poses with another unit
    // kind (the meshes are 0.0625 apart), A sunk into B, A turned a little,
    // B moved away. The list is asked twice forward and twice backward, so
    // all but the first answers come from A's memo.
    const CollisionShape lower = testing::BoxShape({-3, -2, -3}, {3, 2, 3}, "tank_1");
    const CollisionShape upper = testing::BoxShape({-3, -2, -3}, {3, 2, 3}, "tank_2");
    auto tank = [](const Vec3& position, const Vec3& euler, std::int32_t unit_kind) {
        BodyState state = Posed(position, euler);
        state.unit_kind = unit_kind;
        return state;
    };
    struct Case {
        const char* name;
        BodyState a, b;
    };
    const Case cases[] = {
        {"stacked", tank({0, 0, 6.0625f}, {}, 0), tank({}, {}, 0)},
        {"unit kind 1", tank({0, 0, 6.0625f}, {}, 1), tank({}, {}, 0)},
        {"sunk in", tank({0, 0, 4.5f}, {}, 1), tank({}, {}, 0)},
        {"turned", tank({0, 0, 4.5f}, {0, 0, 0.25f}, 1), tank({}, {}, 0)},
        {"B moved away", tank({0, 0, 4.5f}, {0, 0, 0.25f}, 1), tank({20, 0, 0}, {}, 0)},
    };
    Record a(tank({}, {}, 0), upper, 0.0);
    Record b(tank({}, {}, 0), lower, 0.0);
    ContactPoint untouched;
    untouched.point = {7, 7, 7};
    untouched.list_index = 7;
    int touching = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int k = 0; k < 5; ++k) {
            const Case& c = cases[pass < 2 ? k : 4 - k];
            SCOPED_TRACE(c.name);
            ContactPoint expected = untouched, got = untouched;
            const bool touches = FindPairOverlap(c.a, upper, c.b, lower, expected);
            EXPECT_EQ(PairOverlapOfRecords(a.motion, c.a, b.motion, c.b, got), touches);
            EXPECT_EQ(got, expected);
            touching += touches ? 1 : 0;
        }
    }
    EXPECT_EQ(touching, 4 * 3);
}

TEST(Sweeps, PairMayMeetScreensTheClosestApproach) {
    Record a(Coasting({0, 0, 0}, {10, 0, 0}), SweptCube(), 0.0);
    // Passing 3 apart at closest: radii 0.87 each, no acceleration.
    Record b(Coasting({0.4f, 3, 0}, {0, 0, 0}), SweptCube(), 0.0);
    EXPECT_FALSE(PairMayMeet(a.motion, b.motion, 0.04));
    // 1.5 apart at closest (within 1.73).
    b.state.position.y = 1.5f;
    EXPECT_TRUE(PairMayMeet(a.motion, b.motion, 0.04));
    // A large difference of accelerations widens the reach: 4000 × 0.04² / 8 = 0.8.
    b.state.position.y = 2.4f;
    b.motion.end_cache.valid = false;
    b.motion.start_cache.valid = false;
    EXPECT_FALSE(PairMayMeet(a.motion, b.motion, 0.04));
    a.state.kinematic = false;
    a.state.damping = false;
    a.state.acceleration = {0, 4000, 0};
    EXPECT_TRUE(PairMayMeet(a.motion, b.motion, 0.04));
    // No interval left, or a shape without triangles: never.
    EXPECT_FALSE(PairMayMeet(a.motion, b.motion, 0.0));
}

// The broad phase may pass over a pair only when PairMayMeet is false: over
// records near the edge of reach, with every kind of motion (coasting,
// accelerated with and without drag, asleep, standing, at different clocks,
// near the origin and far from it), a pair that may meet has boxes that meet.
TEST(Sweeps, PairMayMeetBoundsHoldEveryPairThatMayMeet) {
    testing::Inputs in(0xb0c5);
    int may_meet = 0, boxes_apart = 0;
    for (int k = 0; k < 20000; ++k) {
        const float far = k % 4 == 0 ? 30000.0f : 0.0f;
        auto random_state = [&](const Vec3& around) {
            BodyState s =
                Posed({around.x + in.NextFloat(-1, 1), around.y + in.NextFloat(-1, 1), around.z + in.NextFloat(-1, 1)});
            s.velocity = {in.NextFloat(-80, 80), in.NextFloat(-80, 80), in.NextFloat(-80, 80)};
            s.acceleration = {in.NextFloat(-3000, 3000), in.NextFloat(-3000, 3000), in.NextFloat(-3000, 3000)};
            s.mass_properties.linear_drag = in.NextFloat(0, 3);
            const int kind = static_cast<int>(in.NextFloat(0, 4));
            s.kinematic = kind == 0;
            s.damping = kind != 1;
            s.asleep = kind == 2 && in.NextFloat(0, 1) < 0.5f;
            return s;
        };
        const BodyState a_state = random_state({far, far, 0});
        const Vec3 gap{in.NextFloat(-6, 6), in.NextFloat(-6, 6), in.NextFloat(-6, 6)};
        Record a(a_state, SweptCube(), in.NextFloat(0, 0.03f));
        Record b(random_state(a_state.position + gap), SweptCube(), in.NextFloat(0, 0.03f));
        a.motion.moving = in.NextFloat(0, 1) < 0.8f;
        b.motion.radius = in.NextFloat(0.2f, 2);
        if (!PairMayMeet(a.motion, b.motion, 0.04)) continue;
        ++may_meet;
        const bool meet = BoundsMayMeet(PairMayMeetBounds(a.motion, 0.04), PairMayMeetBounds(b.motion, 0.04));
        EXPECT_TRUE(meet) << "case " << k;
        if (!meet) ++boxes_apart;
    }
    EXPECT_GT(may_meet, 500);
    EXPECT_EQ(boxes_apart, 0);
}

}  // namespace
}  // namespace quarrix::physics
