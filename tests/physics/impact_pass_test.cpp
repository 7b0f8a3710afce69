#include "physics/impact_pass.h"

#include <gtest/gtest.h>

#include <deque>

#include "physics/contact_fixtures.h"
#include "physics/overlap.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::CountEvents;
using testing::FlatTerrain;
using testing::Posed;
using testing::UnitCube;

// The participants of one pass; states and shapes stay where they are.
class Pass {
public:
    explicit Pass(Terrain terrain) : terrain_(std::move(terrain)) {}

    StepMotion& Add(std::uint64_t id, const BodyState& state, const CollisionShape& shape, bool moving = true) {
        states_.push_back(state);
        shapes_.push_back(shape);
        StepMotion m;
        m.id = id;
        m.state = &states_.back();
        m.shape = &shapes_.back();
        m.moving = moving;
        m.radius = shapes_.back().BoundingRadius();
        motions.push_back(m);
        return motions.back();
    }

    std::vector<Event> Run(double dt, const PairFilter& filter = {}) {
        std::vector<Event> events;
        RunImpactPass(motions, terrain_, dt, 7, static_cast<std::uint32_t>(dt * 1000), events, false, counter, filter);
        return events;
    }

    BodyState& State(std::size_t k) { return states_[k]; }

    std::vector<StepMotion> motions;
    std::uint64_t counter = 0;

private:
    Terrain terrain_;
    std::deque<BodyState> states_;
    std::deque<CollisionShape> shapes_;
};

BodyState Flying(const Vec3& position, const Vec3& velocity, float mass = 1.0f) {
    BodyState s = Posed(position);
    s.velocity = velocity;
    s.damping = false;
    s.mass_properties.mass = mass;
    return s;
}

Terrain FlatGround() {
    return FlatTerrain(3, 3, 100.0f, 0.0f);
}

TEST(ImpactPass, ImpactsThatDoNotAdvanceTheTimeStopTheBodyAfterFive) {
    // A pole far taller than the push-out reaches stays in the ground: every
    // impact is at its own time 0. The fifth stops it (event 12) instead.
    Pass pass(FlatGround());
    const CollisionShape pole = BoxShape({-0.5f, -0.5f, -1e5f}, {0.5f, 0.5f, 1e5f});
    pass.Add(1, Flying({100, 100, 0}, {3, 0, 0}), pole);
    const std::vector<Event> events = pass.Run(0.04);
    EXPECT_EQ(CountEvents(events, event_type::kContact, 1), 4);
    ASSERT_EQ(CountEvents(events, event_type::kStoppedByLimit, 1), 1);
    const Event& stop = events.back();
    EXPECT_EQ(stop.type, event_type::kStoppedByLimit);
    EXPECT_EQ(stop.scalar0, 0.0);
    EXPECT_EQ(stop.scalar1, 4.0);
    EXPECT_EQ(stop.other, 0u);
    EXPECT_EQ(stop.value, 40);
    EXPECT_EQ(pass.State(0).velocity, Vec3{});
    EXPECT_FALSE(pass.motions[0].moving);
}

TEST(ImpactPass, NoMoreThan64ImpactsInOneStep) {
    // A cube rattling between two walls 0.01 away on either side over a long
    // step: every impact sends it slowly back; the 64th stops it.
    Pass pass(FlatGround());
    const CollisionShape wall = BoxShape({-0.25f, -5, -5}, {0.25f, 5, 5});
    pass.Add(1, Flying({100, 100, 50}, {1, 0, 0}), UnitCube());
    pass.Add(2, Posed({100.76f, 100, 50}), wall, false);
    pass.Add(3, Posed({99.24f, 100, 50}), wall, false);
    const std::vector<Event> events = pass.Run(100.0);
    EXPECT_EQ(CountEvents(events, event_type::kContact, 1), 64);
    ASSERT_EQ(CountEvents(events, event_type::kStoppedByLimit, 1), 1);
    EXPECT_EQ(events.back().type, event_type::kStoppedByLimit);
    EXPECT_EQ(events.back().scalar1, 64.0);
    EXPECT_FALSE(pass.motions[0].moving);
}

TEST(ImpactPass, CollisionGroupsAndThePairFilter) {
    struct Case {
        const char* name;
        std::int32_t group_a, group_b;
        PairContactResponse response;  // kNormalContact: no filter
        int contacts;                  // 0: none; 1: at least one
        int stops_by_filter;
    };
    const Case cases[] = {
        {"no groups", -1, -1, PairContactResponse::kNormalContact, 1, 0},
        {"same group", 3, 3, PairContactResponse::kNormalContact, 0, 0},
        {"different groups", 3, 4, PairContactResponse::kNormalContact, 1, 0},
        {"filter: pass", -1, -1, PairContactResponse::kPass, 0, 0},
        {"filter: stop the first", -1, -1, PairContactResponse::kStopFirst, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(FlatGround());
        pass.Add(1, Flying({98, 100, 50}, {50, 0, 0}), UnitCube()).collision_group = c.group_a;
        pass.Add(2, Flying({102, 100, 50}, {-50, 0, 0}), UnitCube()).collision_group = c.group_b;
        PairFilter filter;
        if (c.response != PairContactResponse::kNormalContact) {
            filter = [&](std::uint64_t, std::uint64_t) { return c.response; };
        }
        const std::vector<Event> events = pass.Run(0.04, filter);
        const int contacts =
            CountEvents(events, event_type::kContact, 1) + CountEvents(events, event_type::kContact, 2);
        EXPECT_EQ(contacts > 0 ? 1 : 0, c.contacts);
        EXPECT_EQ(CountEvents(events, event_type::kStoppedByFilter, 1), c.stops_by_filter);
        if (c.contacts == 0 && c.stops_by_filter == 0) {
            // Passed through each other: free moves of 2.
            EXPECT_EQ(pass.State(0).position.x, 100.0f);
            EXPECT_EQ(pass.State(1).position.x, 100.0f);
        }
        if (c.stops_by_filter == 1) {
            EXPECT_TRUE(pass.motions[0].filter_stopped);
            EXPECT_LT(pass.State(0).position.x, 99.5f);   // stopped before touching
            EXPECT_EQ(pass.State(1).position.x, 100.0f);  // the other went on
            EXPECT_EQ(pass.State(0).velocity.x, 50.0f);
        }
    }
}

TEST(ImpactPass, ASleepingBodyHitByAnotherWakesAndMoves) {
    Pass pass(FlatGround());
    BodyState sleeper = Flying({102, 100, 50}, {0, 0, 0});
    sleeper.asleep = true;
    sleeper.rest_time = 2.0;
    sleeper.supported = true;
    pass.Add(1, Flying({99, 100, 50}, {100, 0, 0}), UnitCube());
    pass.Add(2, sleeper, UnitCube());
    const std::vector<Event> events = pass.Run(0.04);
    EXPECT_EQ(CountEvents(events, event_type::kWake, 2), 1);
    EXPECT_FALSE(pass.State(1).asleep);
    EXPECT_EQ(pass.State(1).rest_time, 0.0);
    EXPECT_FALSE(pass.State(1).supported);
    EXPECT_GT(pass.State(1).position.x, 102.0f);
    EXPECT_GT(pass.State(1).velocity.x, 0.0f);
}

TEST(ImpactPass, ABodyKnockedOffItsPathMeetsWhatLiesOnItsNewPath) {
    // A heavy cube hits a light one at rest, which then flies on at about
    // the heavy one's speed towards a third cube that was far out of its
    // reach before the impact.
    Pass pass(FlatGround());
    pass.Add(1, Flying({98, 100, 50}, {100, 0, 0}, 100.0f), UnitCube());
    pass.Add(2, Flying({100, 100, 50}, {}), UnitCube());
    pass.Add(3, Posed({103, 100, 50}), UnitCube(), false);
    const std::vector<Event> events = pass.Run(0.04);
    int light_on_third = 0;
    for (const Event& e : events) light_on_third += e.type == event_type::kContact && e.body == 2 && e.other == 3;
    EXPECT_GE(light_on_third, 1);
    EXPECT_LT(pass.State(1).position.x, 102.0f);
}

TEST(ImpactPass, OverlappingMovingBodiesArePushedApartTheLighterFurther) {
    Pass pass(FlatGround());
    pass.Add(1, Flying({99.8f, 100, 50}, {}, 1.0f), UnitCube());
    pass.Add(2, Flying({100.2f, 100, 50}, {}, 3.0f), UnitCube());
    const std::vector<Event> events = pass.Run(0.04);
    EXPECT_GE(CountEvents(events, event_type::kContact, 1), 1);
    const float moved_a = 99.8f - pass.State(0).position.x;
    const float moved_b = pass.State(1).position.x - 100.2f;
    EXPECT_GT(moved_a, 0.0f);
    EXPECT_GT(moved_b, 0.0f);
    EXPECT_GT(moved_a, 2.0f * moved_b);
    ContactPoint contact;
    EXPECT_FALSE(FindPairOverlap(pass.State(0), UnitCube(), pass.State(1), UnitCube(), contact));
}

TEST(ImpactPass, SingleBodyAgainstTheGround) {
    const Terrain ground = FlatGround();
    std::uint64_t counter = 0;
    {
        // Falling onto the ground within the step: it stops on it.
        BodyState s = Flying({100, 100, 1.0f}, {0, 0, -20});
        std::vector<Event> events;
        IntegrateWithCollisions(s, UnitCube(), ground, {}, 0.04, 1, 7, 40, events, false, counter);
        ASSERT_GE(CountEvents(events, event_type::kContact, 1), 1);
        EXPECT_EQ(events[0].type, event_type::kContact);
        EXPECT_EQ(events[0].other, 0u);
        EXPECT_GT(events[0].scalar0, 0.0);
        EXPECT_EQ(events[0].bucket, static_cast<int>(events[0].scalar0 * 30 / 0.04));
        EXPECT_GT(s.position.z, 0.49f);
        EXPECT_GT(s.velocity.z, -20.0f);
    }
    {
        // Already in the ground: moved out, then free for the rest of the step.
        BodyState s = Flying({100.3f, 100.2f, 0.4f}, {0, 0, 0});
        std::vector<Event> events;
        IntegrateWithCollisions(s, UnitCube(), ground, {}, 0.04, 1, 7, 40, events, false, counter);
        ASSERT_EQ(CountEvents(events, event_type::kContact, 1), 1);
        EXPECT_EQ(events[0].scalar0, 0.0);
        EXPECT_GT(s.position.z, 0.5f);
    }
    {
        // Nothing to hit: the free move.
        BodyState s = Flying({100, 100, 10}, {1, 2, 3});
        BodyState free = s;
        free.IntegratePosition(0.04);
        free.IntegrateRotation(0.04);
        std::vector<Event> events;
        IntegrateWithCollisions(s, UnitCube(), ground, {}, 0.04, 1, 7, 40, events, false, counter);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(s, free);
    }
}

// Records handed to a second pass with new states: the second pass moves
// each body from its new state, as fresh records would (a state cached in
// the first pass must not stand for it).
TEST(ImpactPass, RecordsHandedToAnotherPassStartFromTheirNewStates) {
    Pass reused(FlatGround());
    reused.Add(1, Flying({100, 100, 50}, {3, 0, 0}), UnitCube());
    reused.Add(2, Flying({110, 100, 50}, {-3, 0, 0}), UnitCube());
    reused.Run(0.04);
    const BodyState a = Flying({100, 100, 30}, {0, 4, 0});
    const BodyState b = Flying({110, 100, 30}, {0, -4, 0});
    reused.State(0) = a;
    reused.State(1) = b;
    for (StepMotion& m : reused.motions) m.time = 0.0;
    reused.Run(0.04);

    Pass fresh(FlatGround());
    fresh.Add(1, a, UnitCube());
    fresh.Add(2, b, UnitCube());
    fresh.Run(0.04);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(reused.State(k), fresh.State(k)) << k;
}

}  // namespace
}  // namespace quarrix::physics
