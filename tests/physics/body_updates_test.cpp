/*
 * Tests of the World calls that change a body from outside the simulation step: pose updates with
 * their refusals and collision groups, launch by velocity, full reset, stop, making a body
 * passive, fuel, vehicle parameters and jets, and lifting onto ground or a crate. Each test builds
 * a flat-ground world, adds box bodies and keeps a reference to the stored body or its state, so
 * the checks see the changes made in place. TakeEvents drains the event queue, and the tests call
 * it after an update so the next check sees only the events that update raised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/contact_fixtures.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::EventTypes;
using testing::FlatTerrain;
using testing::Posed;

// Flat ground at 0 over [0, 200]².
World Ground() {
    return World(VehicleDefaults{}, FlatTerrain(3, 3, 100.0f, 0.0f));
}

// A box centred on the body's origin, a 2 × 2 × 2 cube by default. ASSERT_TRUE inside this void
// helper returns only from the helper, so a refused AddBody fails the test but lets the caller go
// on.
void AddCube(World& world, std::uint64_t id, const Vec3& position, std::uint8_t kind = kPassiveBody,
             bool is_static = false, const Vec3& half = {1, 1, 1}) {
    BodyDescription d;
    d.id = id;
    d.state = Posed(position);
    d.shape = BoxShape(half * -1.0f, half);
    d.vehicle_kind = kind;
    d.is_static = is_static;
    ASSERT_TRUE(world.AddBody(std::move(d)));
}

// Only the position is flagged; when with_orientation is true the caller must still fill
// u.orientation, since the default matrix would otherwise be applied.
BodyStateUpdate PoseUpdate(const Vec3& position, bool with_orientation) {
    BodyStateUpdate u;
    u.position = position;
    u.has_position = true;
    u.has_orientation = with_orientation;
    return u;
}

TEST(BodyUpdates, ResetMode) {
    World world = Ground();
    AddCube(world, 1, {50, 50, 5});
    BodyState& s = world.FindBody(1)->state;
    s.velocity = {1, 2, 3};
    s.spin = {0.5f, 0, 0};

    // Position only: the motion is zeroed, the body stays awake.
    BodyStateUpdate u = PoseUpdate({60, 50, 5}, false);
    u.reset = true;
    // Newer than the body's previous sequence, so it is recorded as the last applied input.
    u.input_sequence = 9;
    ASSERT_TRUE(world.ApplyBodyState(1, u));
    EXPECT_EQ(s.position, (Vec3{60, 50, 5}));
    EXPECT_EQ(s.velocity, Vec3{});
    EXPECT_EQ(s.spin, Vec3{});
    EXPECT_FALSE(s.asleep);
    EXPECT_EQ(world.FindBody(1)->last_applied_input_sequence, 9u);
    std::vector<Event> events = world.TakeEvents();
    ASSERT_EQ(EventTypes(events), std::vector<std::uint8_t>{event_type::kStateSet});
    // The reset's state-set event carries a zero point, unlike ResetBody's event below, which
    // carries the new position.
    EXPECT_EQ(events[0].point, Vec3{});

    // A full pose puts a resting body to sleep: events 10 then 5.
    u = PoseUpdate({61, 50, 5}, true);
    u.reset = true;
    u.orientation = EulerToMatrix({0, 0, 0.5f});
    u.input_sequence = 4;  // older: the sequence stays
    ASSERT_TRUE(world.ApplyBodyState(1, u));
    EXPECT_TRUE(s.asleep);
    // Going to sleep stores the new position as the saved one.
    EXPECT_EQ(s.saved_position, (Vec3{61, 50, 5}));
    // The Euler angles are derived from the given matrix, not given separately.
    EXPECT_EQ(s.euler, MatrixToEuler(u.orientation));
    EXPECT_EQ(world.FindBody(1)->last_applied_input_sequence, 9u);
    EXPECT_EQ(EventTypes(world.TakeEvents()), (std::vector<std::uint8_t>{event_type::kSleep, event_type::kStateSet}));

    // A driven body keeps its motion and stays as it was otherwise.
    s.asleep = false;
    s.moving = true;
    s.velocity = {7, 0, 0};
    // The same full-pose reset again, now on a moving body: it neither zeroes the velocity nor
    // puts the body to sleep, and raises only the state-set event.
    ASSERT_TRUE(world.ApplyBodyState(1, u));
    EXPECT_EQ(s.velocity, (Vec3{7, 0, 0}));
    EXPECT_FALSE(s.asleep);
    EXPECT_EQ(EventTypes(world.TakeEvents()), std::vector<std::uint8_t>{event_type::kStateSet});
}

TEST(BodyUpdates, RefusedUpdatesLeaveTheBodyAsItWas) {
    World world = Ground();
    AddCube(world, 1, {50, 50, 5});
    AddCube(world, 2, {60, 50, 5}, kPassiveBody, true, {0.1f, 10, 10});  // a thin wall
    BodyState& s = world.FindBody(1)->state;
    s.velocity = {1, 2, 3};
    s.spin = {0.25f, 0, 0};
    s.asleep = true;
    // A full copy, so any field changed by a refused update shows up in the state comparison.
    const BodyState before = s;

    // Through the wall with the sweep flag: the cast hits it.
    BodyStateUpdate u = PoseUpdate({70, 50, 5}, true);
    u.orientation = EulerToMatrix({0, 0, 1});
    u.velocity = {9, 9, 9};
    u.has_velocity = true;
    u.spin = {1, 1, 1};
    u.has_spin = true;
    u.sweep = true;
    // The same update also carries velocity and spin; the refusal must leave those untouched too,
    // as well as the asleep flag.
    EXPECT_FALSE(world.ApplyBodyState(1, u));
    EXPECT_EQ(s, before);
    std::vector<Event> events = world.TakeEvents();
    ASSERT_EQ(EventTypes(events), std::vector<std::uint8_t>{event_type::kStateRefused});
    // A refused update's event carries the requested position.
    EXPECT_EQ(events[0].point, (Vec3{70, 50, 5}));

    struct Case {
        const char* name;
        Vec3 position;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With half-extent 1, z = 0.5 puts the cube from -0.5 to 1.5 across the ground at 0; x = 60.5
    // overlaps the wall, which spans 59.9 to 60.1.
    const Case cases[] = {
        {"into the wall", {60.5f, 50, 5}},
        {"touching the ground", {50, 50, 0.5f}},
        {"below the ground", {50, 50, -5}},
        {"a tiny move into an overlap", {50, 50, 5}},  // the wall is moved onto the body below
        {"not a number", {nan, 50, 5}},
        {"infinite", {50, std::numeric_limits<float>::infinity(), 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wall, 0.1 thick, is put at x 50.4 to 50.6 inside the cube at 49 to 51, so even the
        // zero-length move overlaps; it stays there for the later cases until it is moved back
        // below.
        if (std::string(c.name) == "a tiny move into an overlap") world.FindBody(2)->state.position = {50.5f, 50, 5};
        BodyStateUpdate v = PoseUpdate(c.position, false);
        v.sweep = true;
        EXPECT_FALSE(world.ApplyBodyState(1, v));
        EXPECT_EQ(s, before);
        EXPECT_EQ(EventTypes(world.TakeEvents()), std::vector<std::uint8_t>{event_type::kStateRefused});
    }

    // Without the sweep flag a teleport past the wall is accepted, and wakes.
    world.FindBody(2)->state.position = {60, 50, 5};
    u.sweep = false;
    EXPECT_TRUE(world.ApplyBodyState(1, u));
    EXPECT_EQ(s.position, (Vec3{70, 50, 5}));
    EXPECT_EQ(s.velocity, (Vec3{9, 9, 9}));
    EXPECT_FALSE(s.asleep);
    // The body was asleep, so the accepted update also wakes it, after the state-set event.
    EXPECT_EQ(EventTypes(world.TakeEvents()), (std::vector<std::uint8_t>{event_type::kStateSet, event_type::kWake}));
}

TEST(BodyUpdates, CollisionGroupsSkipTheOverlapTest) {
    struct Case {
        std::int32_t mover, other;
        bool accepted;
    };
    // Only equal groups, neither -1, skip the overlap test: 3 with 3 is accepted, while -1 matches
    // nothing, not even -1.
    const Case cases[] = {{3, 3, true}, {3, -1, false}, {3, 4, false}, {-1, 3, false}, {-1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mover) + " " + std::to_string(c.other));
        World world = Ground();
        AddCube(world, 1, {50, 50, 5});
        AddCube(world, 2, {60, 50, 5});
        world.SetCollisionGroup(1, c.mover);
        world.SetCollisionGroup(2, c.other);
        // Cubes at 60 and 60.5, each of half-extent 1, overlap.
        EXPECT_EQ(world.ApplyBodyState(1, PoseUpdate({60.5f, 50, 5}, false)), c.accepted);
    }
}

TEST(BodyUpdates, VelocityOnlyUpdateAlongTheGroundNormalLaunches) {
    for (const float speed : {25.0f, 15.0f}) {
        World world = Ground();
        AddCube(world, 1, {50, 50, 5}, kTankBody);
        // A velocity-only update with no position, pointing straight up the flat ground's normal.
        BodyStateUpdate u;
        u.velocity = {0, 0, speed};
        u.has_velocity = true;
        ASSERT_TRUE(world.ApplyBodyState(1, u));
        // Expected to launch only at the speed above 20; of the two speeds tried, 25 launches and
        // 15 does not.
        EXPECT_EQ(world.FindBody(1)->flight.launched, speed > 20.0f) << speed;
    }
}

TEST(BodyUpdates, ResetStopAndPassive) {
    World world = Ground();
    AddCube(world, 1, {50, 50, 5}, kTankBody);
    Body& body = *world.FindBody(1);
    body.queued_inputs.push_back({});
    body.flight.jumped = true;
    BodyState given = Posed({40, 40, 9}, {0, 0, 1.5f});
    given.velocity = {1, 0, 0};
    given.acceleration = {5, 5, 5};
    given.asleep = true;
    given.support_body = 7;
    ControlValues controls;
    controls.jump = 1.0f;
    // The given state, controls, input sequence 33, tick 120 and time 4800 ms are applied
    // together.
    ASSERT_TRUE(world.ResetBody(1, given, controls, 33, 120, 4800));
    EXPECT_EQ(body.state.position, (Vec3{40, 40, 9}));
    EXPECT_EQ(body.state.orientation, EulerToMatrix({0, 0, 1.5f}));
    // The given acceleration (5, 5, 5) is cleared, while asleep and the support body are taken as
    // given.
    EXPECT_EQ(body.state.acceleration, Vec3{});
    EXPECT_TRUE(body.state.asleep);
    EXPECT_EQ(body.state.support_body, 7u);
    EXPECT_EQ(body.state.saved_position, (Vec3{40, 40, 9}));
    EXPECT_TRUE(body.queued_inputs.empty());
    // Queued inputs and the jumped flag are cleared, while jump_active follows controls.jump = 1.
    EXPECT_TRUE(body.jump_active);
    EXPECT_FALSE(body.flight.jumped);
    EXPECT_EQ(body.last_applied_input_sequence, 33u);
    EXPECT_EQ(world.Tick(), 120u);
    EXPECT_EQ(world.TimeMs(), 4800u);
    std::vector<Event> events = world.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, event_type::kStateSet);
    EXPECT_EQ(events[0].tick, 120u);
    EXPECT_EQ(events[0].point, (Vec3{40, 40, 9}));

    body.state.asleep = false;
    body.state.velocity = {3, 3, 3};
    body.state.moving = true;
    ASSERT_TRUE(world.StopBody(1));
    // The second StopBody still succeeds but finds the body asleep, so only one sleep event is
    // raised.
    ASSERT_TRUE(world.StopBody(1));
    EXPECT_EQ(body.state.velocity, Vec3{});
    EXPECT_FALSE(body.state.moving);
    EXPECT_TRUE(body.state.asleep);
    EXPECT_EQ(EventTypes(world.TakeEvents()), std::vector<std::uint8_t>{event_type::kSleep});  // only when awake

    EXPECT_TRUE(world.SetZoomed(1, true));
    ASSERT_TRUE(world.MakePassive(1));
    EXPECT_EQ(body.vehicle_kind, kPassiveBody);
    ASSERT_TRUE(body.own_parameters);
    // The passive body keeps its own copy of the world's tank parameters.
    EXPECT_EQ(*body.own_parameters, world.TankParameters());
    EXPECT_FALSE(body.state.asleep);
    const Body copy_after_first = body;
    // A second MakePassive succeeds and changes nothing.
    EXPECT_TRUE(world.MakePassive(1));
    EXPECT_EQ(body.state, copy_after_first.state);
    // Zoom is accepted on the tank and refused once the body is passive.
    EXPECT_FALSE(world.SetZoomed(1, true));
    EXPECT_FALSE(world.StopBody(99));
    EXPECT_FALSE(world.MakePassive(99));
}

TEST(BodyUpdates, Fuel) {
    World world = Ground();
    AddCube(world, 1, {50, 50, 5}, kTankBody);
    world.FindBody(1)->fuel = 32800.0f;
    // From 32800, +500 gives 33000; the next +500 is refused, as are zero and NaN amounts.
    EXPECT_TRUE(world.AddFuel(1, 500.0f));
    EXPECT_EQ(world.GetFuel(1), 33000.0f);
    EXPECT_FALSE(world.AddFuel(1, 500.0f));
    EXPECT_FALSE(world.AddFuel(1, 0.0f));
    EXPECT_FALSE(world.AddFuel(1, std::numeric_limits<float>::quiet_NaN()));
    // Consuming more than is held, a negative amount or NaN is refused; zero and exactly all are
    // accepted, leaving 0.
    EXPECT_FALSE(world.ConsumeFuel(1, 33000.5f));
    EXPECT_FALSE(world.ConsumeFuel(1, -1.0f));
    EXPECT_FALSE(world.ConsumeFuel(1, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(world.ConsumeFuel(1, 0.0f));
    EXPECT_TRUE(world.ConsumeFuel(1, 33000.0f));
    EXPECT_EQ(world.GetFuel(1), 0.0f);
    EXPECT_EQ(world.GetFuel(99), std::nullopt);
}

TEST(BodyUpdates, VehicleParametersAndJets) {
    World world = Ground();
    AddCube(world, 1, {50, 50, 5}, kScoutBody);
    VehicleParameters parameters;
    parameters.tuning.maximum_fuel = 20000.0;
    parameters.tuning.density = 100.0f;
    parameters.tuning.friction = 0.7f;
    parameters.damping_scale = 1.5f;
    // Parameters for a kind other than the body's are refused.
    EXPECT_FALSE(world.SetVehicleParameters(1, kTankBody, parameters));
    ASSERT_TRUE(world.SetVehicleParameters(1, kScoutBody, parameters));
    const Body& body = *world.FindBody(1);
    EXPECT_EQ(body.fuel, 20000.0f);
    EXPECT_EQ(body.state.mass_properties.mass, 100.0f * 8.0f);  // density × the 2 × 2 × 2 box
    EXPECT_EQ(body.state.mass_properties.friction, 0.7f);
    EXPECT_EQ(body.state.mass_properties.linear_drag, 3.0f);  // 2 × damping_scale at jet level 0
    ASSERT_TRUE(body.own_parameters);

    SupportJetSet jets = SupportJetsScout1();
    jets[2].position = {-9, 8, 7};
    // The jet positions and directions are copied into the body's hover state.
    ASSERT_TRUE(world.SetSupportJets(1, jets));
    EXPECT_EQ(body.hover.jet_positions[2], (Vec3{-9, 8, 7}));
    EXPECT_EQ(body.hover.jet_directions[0], jets[0].direction);
}

TEST(BodyUpdates, LiftAboveGround) {
    // The lowest vertex 2.5 below the ground and the jets 1.0 below the hover
    // height (3.25 at jet level 1): lifted by 2.5.
    World world = Ground();
    AddCube(world, 1, {50, 50, -1.5f}, kTankBody);
    Body& body = *world.FindBody(1);
    body.jet_level = 1.0f;
    for (SupportJet& jet : body.support_jets) jet.position.z = 3.75f;
    body.support_jets[0].position.x = 0.5f;
    const std::optional<float> lift = world.LiftAboveGround(1);
    ASSERT_TRUE(lift);
    EXPECT_EQ(*lift, 2.5f);
    // From z -1.5, the lift of 2.5 puts the body at 1.0, its lowest vertex at 0.
    EXPECT_EQ(body.state.position.z, 1.0f);
    EXPECT_EQ(world.LiftAboveGround(99), std::nullopt);
    World flat_nothing(VehicleDefaults{}, Terrain{});
    AddCube(flat_nothing, 1, {0, 0, 0});
    // A default Terrain gives no lift at all, not zero.
    EXPECT_EQ(flat_nothing.LiftAboveGround(1), std::nullopt);

    // A vehicle overlapping a static crate is raised onto the crate's top.
    World yard = Ground();
    AddCube(yard, 1, {50, 50, 1}, kTankBody);
    AddCube(yard, 2, {50, 50, 1}, kPassiveBody, true, {3, 3, 1});
    Body& tank = *yard.FindBody(1);
    // Jets at -1 body-relative, so the crate, not the jet hover height, decides the lift.
    for (SupportJet& jet : tank.support_jets) jet.position.z = -1.0f;
    const std::optional<float> raised = yard.LiftAboveGround(1);
    ASSERT_TRUE(raised);
    // Its lowest vertices, at 0, go to the crate's top at 2 plus 0.01.
    EXPECT_EQ(tank.state.position.z, 3.01f);
    // The cube and the crate both span z 0 to 2; raising by 2.01 puts the body's centre at 3.01.
    EXPECT_EQ(*raised, 2.01f);
}

}  // namespace
}  // namespace quarrix::physics
