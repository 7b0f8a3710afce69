#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "physics/contact_fixtures.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::CountEvents;
using testing::EventTypes;
using testing::FlatTerrain;
using testing::Posed;

constexpr float kScoutGravity = 100.0f;

// Flat ground at height 0 over [0, 200]²; the Scout set falls by 100.
World ScoutGround() {
    VehicleDefaults defaults;
    defaults.scout.tuning.gravity = kScoutGravity;
    return World(std::move(defaults), FlatTerrain(3, 3, 100.0f, 0.0f));
}

const CollisionShape& CubeOfSide2() {
    static const CollisionShape cube = BoxShape({-1, -1, -1}, {1, 1, 1});
    return cube;
}

Body& Add(World& world, std::uint64_t id, const Vec3& position, std::uint8_t kind = kPassiveBody,
          bool is_static = false, bool solid = true) {
    BodyDescription d;
    d.id = id;
    d.state = Posed(position);
    d.shape = CubeOfSide2();
    d.vehicle_kind = kind;
    d.is_static = is_static;
    d.solid = solid;
    EXPECT_TRUE(world.AddBody(std::move(d)));
    return *world.FindBody(id);
}

ControlInput Input(std::uint64_t sequence, std::uint64_t tick) {
    ControlInput in;
    in.sequence = sequence;
    in.tick = tick;
    return in;
}

TEST(WorldStep, RefusedStepsChangeNothing) {
    struct Case {
        const char* name;
        std::uint64_t tick;
        std::vector<std::uint64_t> transient_ids;
        bool null_shape;
    };
    const Case cases[] = {
        {"tick below the last", 4, {}, false},
        {"transient id 0", 5, {0}, false},
        {"transient without a shape", 5, {9}, true},
        {"transient with a body's id", 5, {2}, false},
        {"two transients with one id", 5, {9, 10, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = ScoutGround();
        Add(world, 1, {50, 50, 1});
        Add(world, 2, {80, 50, 30}, kTankBody);
        ASSERT_TRUE(world.Step(5, 40));
        world.TakeEvents();
        ASSERT_TRUE(world.QueueInput(2, Input(1, 5)));
        const WorldRuntimeState before = world.SaveRuntimeState();

        std::vector<TransientBody> transients;
        for (std::uint64_t id : c.transient_ids) {
            transients.push_back({id, Posed({20, 20, 20}), c.null_shape ? nullptr : &CubeOfSide2()});
        }
        EXPECT_FALSE(world.Step(c.tick, 40, std::move(transients)));
        EXPECT_TRUE(world.TakeEvents().empty());
        const WorldRuntimeState after = world.SaveRuntimeState();
        EXPECT_EQ(after.tick, 5u);
        EXPECT_EQ(after.time_ms, 40u);
        ASSERT_EQ(after.bodies.size(), before.bodies.size());
        for (std::size_t k = 0; k < after.bodies.size(); ++k) {
            EXPECT_EQ(after.bodies[k].state, before.bodies[k].state);
            EXPECT_EQ(after.bodies[k].queued_inputs, before.bodies[k].queued_inputs);
        }
    }
}

TEST(WorldStep, EveryStepIsFramedAndReportsTheControlsOfEachNonStaticBody) {
    World world = ScoutGround();
    Add(world, 1, {20, 20, 1}, kPassiveBody, true);
    Add(world, 4, {50, 50, 40}, kTankBody);
    Add(world, 7, {90, 90, 40});
    world.FindBody(7)->state.asleep = true;
    ASSERT_TRUE(world.Step(3, 40));
    world.TakeEvents();

    ControlInput in = Input(12, 3);
    in.time = 40;
    in.move = 0.5f;
    in.strafe = -0.25f;
    in.turn = 1.0f;
    in.tilt = 0.75f;
    in.roll = -0.5f;
    ASSERT_TRUE(world.QueueInput(4, in));
    ASSERT_TRUE(world.Step(3, 40));  // the same tick again is accepted
    const std::vector<Event> events = world.TakeEvents();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().type, event_type::kStepBegin);
    EXPECT_EQ(events.back().type, event_type::kStepEnd);
    for (const Event* e : {&events.front(), &events.back()}) {
        EXPECT_EQ(e->tick, 3u);
        EXPECT_EQ(e->body, 0u);
        EXPECT_EQ(e->value, 40);
    }
    std::vector<const Event*> controls;
    for (const Event& e : events) {
        if (e.type == event_type::kControls) controls.push_back(&e);
    }
    ASSERT_EQ(controls.size(), 2u);  // the sleeping crate too, the static body not
    EXPECT_EQ(controls[0]->body, 4u);
    EXPECT_EQ(controls[0]->value, 40);
    EXPECT_EQ(controls[0]->point, (Vec3{0.75f, -0.5f, 0.0f}));
    EXPECT_EQ(controls[0]->value_vector, (Vec3{0.5f, -0.25f, 1.0f}));
    EXPECT_EQ(controls[0]->scalar0, 0.0);
    EXPECT_EQ(controls[0]->scalar1, 12.0);
    EXPECT_EQ(controls[1]->body, 7u);
    EXPECT_EQ(controls[1]->scalar1, 0.0);
    EXPECT_EQ(world.TimeMs(), 80u);
    EXPECT_TRUE(world.FindBody(7)->state.asleep);
}

// One 40 ms step from rest in the air: the body's set's gravity g moves it
// by -g·0.04²/2 and gives it -g·0.04 of speed, and the accumulators are clear
// afterwards. A passive body falls by the Tank set unless it kept a set of
// its own.
TEST(WorldStep, AnAwakeBodyFallsByItsSetsGravity) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool made_passive;
        float gravity;
    };
    const Case cases[] = {
        {"object", kPassiveBody, false, 160.0f},
        {"tank", kTankBody, false, 160.0f},
        {"scout", kScoutBody, false, kScoutGravity},
        {"scout made passive", kScoutBody, true, kScoutGravity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = ScoutGround();
        Add(world, 3, {100, 100, 50}, c.kind);
        if (c.made_passive) {
            ASSERT_TRUE(world.MakePassive(3));
        }
        ASSERT_TRUE(world.Step(1, 40));
        const BodyState& s = world.FindBody(3)->state;
        EXPECT_EQ(s.position, (Vec3{100, 100, static_cast<float>(50.0 - c.gravity * 0.0008)}));
        EXPECT_EQ(s.velocity, (Vec3{0, 0, static_cast<float>(-c.gravity * 0.04)}));
        EXPECT_EQ(s.acceleration, Vec3{});
        EXPECT_EQ(s.angular_acceleration, Vec3{});
    }
}

TEST(WorldStep, ASleepingVehicleStaysPutUntilAControlMoves) {
    World world = ScoutGround();
    Add(world, 2, {100, 100, 50}, kTankBody);
    ASSERT_TRUE(world.StopBody(2));
    world.TakeEvents();
    ASSERT_TRUE(world.Step(1, 40));
    const BodyState& s = world.FindBody(2)->state;
    EXPECT_TRUE(s.asleep);
    EXPECT_EQ(s.position, (Vec3{100, 100, 50}));
    EXPECT_EQ(s.velocity, Vec3{});
    EXPECT_EQ(CountEvents(world.TakeEvents(), event_type::kWake, 2), 0);

    ControlInput in = Input(1, 2);
    in.time = 40;
    in.turn = 1.0f;
    ASSERT_TRUE(world.QueueInput(2, in));
    ASSERT_TRUE(world.Step(2, 40));
    EXPECT_FALSE(s.asleep);
    EXPECT_EQ(CountEvents(world.TakeEvents(), event_type::kWake, 2), 1);
    EXPECT_EQ(s.velocity.z, static_cast<float>(-160.0 * 0.04));
}

// Body 1 sleeps in the air with crate 2 asleep on it; the crate wakes when
// its support moves or turns by more than 1e-4 or stops being solid.
TEST(WorldStep, ASleeperWakesWhenItsSupportMovesOrGoes) {
    struct Case {
        const char* name;
        Vec3 move;
        Vec3 turn;
        bool support_solid;
        bool wakes;
    };
    const Case cases[] = {
        {"still", {}, {}, true, false},
        {"moved 0.9e-4 along x", {0.9e-4f, 0, 0}, {}, true, false},
        {"moved 1.1e-4 along x", {1.1e-4f, 0, 0}, {}, true, true},
        {"moved 1.1e-4 along z", {0, 0, 1.1e-4f}, {}, true, true},
        {"turned 1.1e-4 about z", {}, {0, 0, 1.1e-4f}, true, true},
        {"not solid", {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = ScoutGround();
        BodyState& support = Add(world, 1, {0.5f, 0.5f, 60.5f}, kPassiveBody, false, c.support_solid).state;
        BodyState& crate = Add(world, 2, {0.5f, 0.5f, 62.5f}).state;
        ASSERT_TRUE(world.StopBody(1));
        ASSERT_TRUE(world.StopBody(2));
        crate.supported = true;
        crate.support_body = 1;
        crate.support_position = support.position;
        crate.support_euler = support.euler;
        world.TakeEvents();

        support.position = support.position + c.move;
        support.euler = support.euler + c.turn;
        ASSERT_TRUE(world.Step(1, 40));
        const std::vector<Event> events = world.TakeEvents();
        EXPECT_EQ(!crate.asleep, c.wakes);
        EXPECT_EQ(CountEvents(events, event_type::kWake, 2), c.wakes ? 1 : 0);
    }
}

// The detailed trace shows the path: the single-body integration reports a
// solver summary (event 14) per impact, the impact-scheduled pass does not.
TEST(WorldStep, OneMovingBodyAloneTakesTheSingleBodyPath) {
    struct Case {
        const char* name;
        bool far_transient;
        bool pair_filter;
        bool single_body_path;
    };
    const Case cases[] = {
        {"alone", false, false, true},
        {"with a transient body", true, false, false},
        {"with a pair filter", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = ScoutGround();
        world.SetDetailedTrace(true);
        BodyState& crate = Add(world, 5, {100, 100, 1.05f}).state;
        crate.velocity = {0, 0, -10};
        if (c.pair_filter) {
            world.pair_filter = [](std::uint64_t, std::uint64_t) { return PairContactResponse::kNormalContact; };
        }
        std::vector<TransientBody> transients;
        if (c.far_transient) transients.push_back({77, Posed({10, 10, 30}), &CubeOfSide2()});
        ASSERT_TRUE(world.Step(9, 40, std::move(transients)));
        const std::vector<Event> events = world.TakeEvents();
        EXPECT_GE(CountEvents(events, event_type::kContact, 5), 1);
        EXPECT_EQ(CountEvents(events, event_type::kSolverDetail, 5) > 0, c.single_body_path);
        EXPECT_EQ(world.FindBody(5)->last_contact_tick, 9u);
    }
}

TEST(WorldStep, AContactStampsTheTickOnBothBodies) {
    World world = ScoutGround();
    Add(world, 3, {100, 100, 1}, kPassiveBody, true);
    BodyState& crate = Add(world, 6, {100, 100, 3.05f}).state;
    crate.velocity = {0, 0, -10};
    ASSERT_TRUE(world.Step(21, 40));
    bool on_the_block = false;
    for (const Event& e : world.TakeEvents()) on_the_block |= e.type == event_type::kContact && e.other == 3;
    EXPECT_TRUE(on_the_block);
    EXPECT_EQ(world.FindBody(3)->last_contact_tick, 21u);
    EXPECT_EQ(world.FindBody(6)->last_contact_tick, 21u);
}

TEST(WorldStep, AStepOfNoDurationMovesNothingAndKeepsTheClock) {
    World world = ScoutGround();
    BodyState& crate = Add(world, 1, {100, 100, 30}).state;
    crate.velocity = {1, 2, 3};
    crate.rest_time = 0.25;
    ASSERT_TRUE(world.Step(1, 0));
    EXPECT_EQ(crate.position, (Vec3{100, 100, 30}));
    EXPECT_EQ(crate.velocity, (Vec3{1, 2, 3}));
    EXPECT_EQ(crate.rest_time, 0.25);
    EXPECT_EQ(crate.acceleration, Vec3{});
    EXPECT_EQ(world.TimeMs(), 0u);
    EXPECT_EQ(EventTypes(world.TakeEvents()),
              (std::vector<std::uint8_t>{event_type::kStepBegin, event_type::kControls, event_type::kStepEnd}));
}

// A kinematic crate keeps its pose and speed, so only the sleep rules
// decide. At rest within 0.15 of the ground it is supported, and it falls
// asleep in the first step whose summed rest time exceeds 0.48 s × w, with
// w = 1 up to 40 ms, (1/dt - 5)/20 between and 0 beyond 200 ms. Drifting by
// 0.03 per weighted step or more is not quiet.
TEST(WorldStep, AQuietSupportedObjectFallsAsleepAfterItsRestTime) {
    struct Case {
        const char* name;
        std::uint32_t ms;
        float gap;  // between the crate's bottom and the ground
        float drift;  // horizontal speed
        double weight;
        bool sleeps;
    };
    const Case cases[] = {
        {"40 ms", 40, 0.1f, 0.0f, 1.0, true},
        {"100 ms", 100, 0.1f, 0.0f, 0.25, true},
        {"250 ms", 250, 0.1f, 0.0f, 0.0, true},
        {"drifting 0.028 a step", 40, 0.1f, 0.7f, 1.0, true},
        {"drifting 0.032 a step", 40, 0.1f, 0.8f, 1.0, false},
        {"0.2 above the ground", 40, 0.2f, 0.0f, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int expected_step = -1;
        double rest = 0.0;
        for (int k = 1; k <= 40 && c.sleeps && expected_step < 0; ++k) {
            rest += c.ms / 1000.0;
            if (rest > 0.48 * c.weight) expected_step = k;
        }
        World world = ScoutGround();
        BodyState& crate = Add(world, 1, {100, 100, 1.0f + c.gap}).state;
        crate.kinematic = true;
        crate.velocity = {c.drift, 0, 0};
        int slept_at = -1;
        for (int k = 1; k <= 40 && slept_at < 0; ++k) {
            ASSERT_TRUE(world.Step(k, c.ms));
            if (CountEvents(world.TakeEvents(), event_type::kSleep, 1) == 1) slept_at = k;
            EXPECT_EQ(crate.supported, c.gap < 0.15f);
            EXPECT_EQ(crate.support_body, 0u);
        }
        EXPECT_EQ(slept_at, expected_step);
        EXPECT_EQ(crate.asleep, c.sleeps);
    }
}

TEST(WorldStep, AnObjectRestingOnABodyRecordsItsSupport) {
    World world = ScoutGround();
    BodyState& block = Add(world, 3, {100, 100, 10}, kPassiveBody, true).state;
    block.euler = {0, 0, 0.25f};
    block.orientation = EulerToMatrix(block.euler);
    BodyState& crate = Add(world, 8, {100, 100, 12.05f}).state;
    crate.kinematic = true;
    ASSERT_TRUE(world.Step(1, 40));
    EXPECT_TRUE(crate.supported);
    EXPECT_EQ(crate.support_body, 3u);
    EXPECT_EQ(crate.support_position, block.position);
    EXPECT_EQ(crate.support_euler, block.euler);
    EXPECT_EQ(crate.rest_time, 0.04);
}

// A hovering tank whose set makes the hover controller a damped spring with
// round numbers. Both feedback tables give error / 4 - rate / 16 (clamped to
// ±1) and the abatement is 0.375 at every height, so each of the four jets
// lifts by ((fb·0.5·160 + 160)·0.375) / 3 = 20 + 10·fb. With the gravity
// share (1 - 0.5)·160 = 80 and the step's full 160 the net vertical
// acceleration is 80 + 80 + 40·fb - 160 = 40·fb: zero exactly where the
// clearance meets the target, jet level × maximum altitude 3, with no
// vertical speed. The jets sit 1 below the hull's origin, so the hull hovers
// at 3·jet + 1 over the ground at 0.
World HoverGround() {
    VehicleDefaults defaults;
    VehicleParameters& tank = defaults.tank;
    tank.tuning.gravity = 160.0;
    tank.tuning.gravity_percent = 0.5;
    tank.tuning.maximum_altitude = 3.0;
    FeedbackTable table;
    table.abs_max_error = 4.0f;
    table.abs_max_prime = 16.0f;
    table.raw = {0.0f, 1.0f};
    table.cor = {0.0f, 1.0f};
    tank.curves.fast = table;
    tank.curves.slow = table;
    tank.curves.jet_speed = {0.5f};
    tank.curves.jet_height = {0.5f};
    tank.curves.jet_height_consider = {1.0f};
    tank.curves.jet_abate = {0.375f};
    tank.curves.speed_roll = {0.0f};
    return World(std::move(defaults), FlatTerrain(3, 3, 100.0f, 0.0f));
}

BodyState& AddHoverTank(World& world, float z, float jet) {
    BodyDescription d;
    d.id = 4;
    d.state = Posed({100, 100, z});
    d.shape = BoxShape({-2.5f, -1.5f, -0.5f}, {2.5f, 1.5f, 0.5f});
    for (SupportJet& j : d.support_jets) j.direction = {0, 0, -1};
    d.support_jets[0].position = {2, -1, -1};
    d.support_jets[1].position = {2, 1, -1};
    d.support_jets[2].position = {-2, -1, -1};
    d.support_jets[3].position = {-2, 1, -1};
    EXPECT_TRUE(world.AddBody(std::move(d)));
    ControlInput in = Input(1, 1);
    in.jet = jet;
    EXPECT_TRUE(world.QueueInput(4, in));
    return world.FindBody(4)->state;
}

const std::vector<std::uint8_t> kHoverTick = {event_type::kStepBegin, event_type::kControls,
                                              event_type::kJetGround, event_type::kJetGround,
                                              event_type::kJetGround, event_type::kJetGround,
                                              event_type::kHoverForces, event_type::kStepEnd};

// Placed at its hover height the tank stays there to the last bit, and every
// tick reports the controls, the ground 3·jet under each jet and the lift of
// 4 × 20 that carries it.
TEST(WorldStep, ATankAtItsHoverHeightStaysThere) {
    for (const float jet : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(jet);
        World world = HoverGround();
        const float height = 3 * jet + 1;
        const BodyState& tank = AddHoverTank(world, height, jet);
        for (std::uint64_t tick = 1; tick <= 50; ++tick) {
            ASSERT_TRUE(world.Step(tick, 40));
            const std::vector<Event> events = world.TakeEvents();
            ASSERT_EQ(EventTypes(events), kHoverTick);
            EXPECT_EQ(events[1].scalar0, jet);
            for (std::int32_t i = 0; i < 4; ++i) {
                const Event& ground = events[2 + i];
                EXPECT_EQ(ground.body, 4u);
                EXPECT_EQ(ground.feature, i);
                EXPECT_EQ(ground.scalar0, 3 * jet);
                EXPECT_EQ(ground.normal, (Vec3{0, 0, 1}));
                EXPECT_EQ(ground.secondary, -1);
            }
            const Event& hover = events[6];
            EXPECT_EQ(hover.point, (Vec3{100, 100, height}));
            EXPECT_EQ(hover.normal, (Vec3{0, 0, 1}));
            EXPECT_EQ(hover.value_vector, (Vec3{0, 0, 80}));
            EXPECT_EQ(hover.scalar0, 0.0);
            EXPECT_EQ(hover.scalar1, 0.0);
        }
        EXPECT_EQ(tank.position, (Vec3{100, 100, height}));
        EXPECT_EQ(tank.velocity, Vec3{});
        EXPECT_EQ(tank.spin, Vec3{});
        EXPECT_EQ(tank.euler, Vec3{});
    }
}

// Dropped from 10 the tank sinks, swings through its hover height and
// settles there within ten seconds, never touching the ground: each tick
// holds the same events, and each jet's clearance is the hull's height
// before the step less 1.
TEST(WorldStep, ATankDroppedOverFlatGroundSettlesAtItsHoverHeight) {
    World world = HoverGround();
    const BodyState& tank = AddHoverTank(world, 10.0f, 1.0f);
    float lowest = 10.0f;
    for (std::uint64_t tick = 1; tick <= 250; ++tick) {
        const float before = tank.position.z;
        ASSERT_TRUE(world.Step(tick, 40));
        const std::vector<Event> events = world.TakeEvents();
        ASSERT_EQ(EventTypes(events), kHoverTick) << "tick " << tick;
        for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(events[i].scalar0, static_cast<double>(before) - 1.0);
        lowest = std::min(lowest, tank.position.z);
    }
    EXPECT_LT(lowest, 4.0f);  // it swung through
    EXPECT_GT(lowest, 3.0f);
    EXPECT_NEAR(tank.position.z, 4.0f, 1e-3f);
    EXPECT_NEAR(tank.velocity.z, 0.0f, 1e-3f);
    EXPECT_EQ(tank.position.x, 100.0f);
    EXPECT_EQ(tank.position.y, 100.0f);
    EXPECT_EQ(tank.euler, Vec3{});
}

struct Outcome {
    std::vector<Event> events;
    WorldSnapshot snapshot;
};

// Two crates put back to the same falling states before every step, so that
// each step meets the sweeps of the one before: one into the ground, the
// other into the first. The ground rises after the third step; after the
// sixth the second crate is replaced under its id by a larger one.
std::vector<Outcome> RepeatedFalls(bool memo) {
    World world = ScoutGround();
    world.SetSweepMemo(memo);
    BodyState first = Posed({50, 50, 1.5f});
    first.velocity = {0, 0, -20};
    BodyState second = Posed({52.5f, 50, 1.5f});
    second.velocity = {-40, 0, -20};
    Add(world, 1, first.position);
    Add(world, 2, second.position);
    std::vector<Outcome> outcomes;
    for (std::uint64_t tick = 1; tick <= 9; ++tick) {
        if (tick == 4) world.ReplaceTerrain(FlatTerrain(3, 3, 100.0f, 0.5f));
        if (tick == 7) {
            world.RemoveBody(2);
            BodyDescription larger;
            larger.id = 2;
            larger.state = second;
            larger.shape = BoxShape({-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f});
            larger.vehicle_kind = kPassiveBody;
            EXPECT_TRUE(world.AddBody(std::move(larger)));
        }
        world.FindBody(1)->state = first;
        world.FindBody(2)->state = second;
        EXPECT_TRUE(world.Step(tick, 40));
        outcomes.push_back({world.TakeEvents(), world.Snapshot()});
    }
    return outcomes;
}


// Remembered sweeps give what the sweeps give, and none outlives a change
// of the terrain or of a body's shape.
TEST(WorldStep, RememberedSweepsGiveTheSameResults) {
    const std::vector<Outcome> computed = RepeatedFalls(false);
    const std::vector<Outcome> remembered = RepeatedFalls(true);
    ASSERT_EQ(remembered.size(), computed.size());
    for (std::size_t k = 0; k < computed.size(); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_GT(CountEvents(computed[k].events, event_type::kContact, 2), 0);
        EXPECT_EQ(remembered[k].events, computed[k].events);
        EXPECT_EQ(remembered[k].snapshot, computed[k].snapshot);
    }
    // The crates meet differently once the ground rose and once the second grew.
    EXPECT_NE(computed[3].events, computed[2].events);
    EXPECT_NE(computed[6].events, computed[5].events);
}

// A world body keeps its overlap answers against other world bodies from
// step to step, but none against a transient body (whose shape may be another
// one at the same address in the next step), and drops them all when the
// world removes a body: a body added later may take the address of the
// removed one's shape.
TEST(WorldStep, KeptOverlapAnswersGoWhenABodyIsRemoved) {
    World alone = ScoutGround();
    const Body& falling = Add(alone, 8, {100, 100, 12.5f});
    std::vector<TransientBody> transients{{9, Posed({100, 100, 10}), &CubeOfSide2()}};
    ASSERT_TRUE(alone.Step(1, 40, std::move(transients)));
    EXPECT_TRUE(falling.overlap_answers.Empty());

    World world = ScoutGround();
    Add(world, 20, {20, 20, 1});
    const Body& block = Add(world, 3, {100, 100, 10}, kPassiveBody, true);
    const Body& crate = Add(world, 8, {100, 100, 12.5f});
    ASSERT_TRUE(world.Step(1, 40));
    EXPECT_FALSE(crate.overlap_answers.Empty());
    ASSERT_TRUE(world.RemoveBody(20));
    EXPECT_TRUE(crate.overlap_answers.Empty());
    EXPECT_TRUE(block.overlap_answers.Empty());
}

}  // namespace
}  // namespace quarrix::physics
