#include "physics/vehicle_forces.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

using testing::FlatTerrain;
using testing::kFourJets;
using testing::Posed;

// Tables that give exactly -1 without ground, so that with the full
// gravity share a vehicle out of reach of the ground gets no lift at all.
MovementCurves Curves() {
    MovementCurves c;
    c.fast.raw = {0.0f, 1.0f};
    c.slow.raw = {1.0f, 1.0f};
    c.jet_speed = {0.5f, 0.5f};
    c.jet_height = {0.0f, 1.0f};
    c.jet_height_consider = {1.0f, 1.0f};
    c.jet_abate = {0.75f, 0.375f};
    c.speed_roll = {0.0f, 0.0f};
    return c;
}

struct Rig {
    Terrain terrain = FlatTerrain(5, 5, 10.0f, 0.0f);
    VehicleParameters tank;
    VehicleParameters own;
    Body body;
    std::vector<ColliderSnapshot> colliders;
    std::vector<Event> events;

    Rig() {
        tank.tuning.turn_adjust = 4.0;
        tank.tuning.angular_drag = 2.0f;
        tank.curves = Curves();
        own = tank;
        body.state = Posed({20, 20, 3});
        body.state.mass_properties.angular_drag = 2.0f;
        body.base_mass_properties.friction = 0.75f;
        body.base_mass_properties.linear_drag = 0.25f;
        body.fuel = 30000.0f;
        for (std::size_t i = 0; i < 4; ++i) body.support_jets[i].position = kFourJets[i];
    }

    void Apply(const ControlSample& sample) {
        const VehicleForceContext context{tank, terrain, colliders, events, 8, 40, 0.04};
        ApplyVehicleForces(body, sample, own, 3, context);
    }
};

TEST(VehicleForces, WithoutJetOnlyTheGravityShareAndTheGroundMaterial) {
    Rig rig;
    rig.own.tuning.gravity_percent = 0.25;
    rig.own.damping_scale = 1.5f;
    rig.body.state.acceleration = {1, 2, 1};
    rig.body.jet_level = 0.5f;
    rig.Apply({.turn = 1.0f, .move = 1.0f});
    EXPECT_EQ(rig.body.state.acceleration, (Vec3{1, 2, 1 + 0.75f * 160}));
    EXPECT_EQ(rig.body.state.angular_acceleration, (Vec3{0, 0, 0}));
    EXPECT_EQ(rig.body.state.mass_properties.friction, 0.75f);
    EXPECT_EQ(rig.body.state.mass_properties.linear_drag, 3.0f);
    EXPECT_EQ(rig.body.jet_level, 0.0f);
    EXPECT_TRUE(rig.events.empty());
}

TEST(VehicleForces, JetLevelFrictionDragAndEvents) {
    struct Case {
        float jet;
        float level;
    };
    for (const Case c : {Case{0.01f, 0.05f}, Case{3.0f, 3.0f}}) {
        SCOPED_TRACE(c.jet);
        Rig rig;
        rig.own.tuning.jet_response = 1.25;
        rig.own.damping_scale = 2.0f;
        rig.own.tuning.active_jet_friction = 0.125f;
        rig.Apply({.jet = c.jet, .tilt = 0.5f});
        EXPECT_EQ(rig.body.jet_level, c.level);
        EXPECT_EQ(rig.body.hover.jet_level, static_cast<double>(c.level));
        EXPECT_EQ(rig.body.state.mass_properties.friction, 0.125f);
        EXPECT_EQ(rig.body.state.mass_properties.linear_drag, 3.0f);  // (1.25 + 0.25) × 2
        EXPECT_EQ(rig.body.hover.tilt_target, 0.5f * 1.4137167f);
        EXPECT_EQ(rig.body.hover.hover_height, 3.25 + 9.813612937927246);
        ASSERT_EQ(rig.events.size(), 5u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.events[i].type, event_type::kJetGround);
        const Event& e = rig.events[4];
        EXPECT_EQ(e.type, event_type::kHoverForces);
        EXPECT_EQ(e.body, 3u);
        EXPECT_EQ(e.tick, 8u);
        EXPECT_EQ(e.value, 40);
        EXPECT_EQ(e.point, (Vec3{20, 20, 3}));
        EXPECT_EQ(e.normal, (Vec3{0, 0, 1}));
        EXPECT_EQ(e.value_vector.x, 0.0f);
        EXPECT_GT(e.value_vector.z, 0.0f);
        EXPECT_EQ(rig.body.state.acceleration.z, e.value_vector.z);  // gravity share 0 at gravity_percent 1
    }
}

TEST(VehicleForces, TheScoutRisesWithItsForwardSpeed) {
    // Speed height bonus min(1, vf / (0.8 × 80))² × speed_height_pickup, for
    // a Scout-set body moving forward only; its hover height adds the pickup.
    struct Case {
        const char* name;
        std::uint8_t kind;
        float forward_speed;
        double bonus;
        double hover_height;
    };
    const Case cases[] = {
        {"scout at half the pickup speed", kScoutBody, 32.0f, 0.5, 3.25 + 2 + 9.813612937927246},
        {"scout beyond the pickup speed", kScoutBody, 100.0f, 2.0, 3.25 + 2 + 9.813612937927246},
        {"scout backwards", kScoutBody, -32.0f, 0.0, 3.25 + 2 + 9.813612937927246},
        {"tank", kTankBody, 32.0f, 0.0, 3.25 + 9.813612937927246},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.body.vehicle_kind = c.kind;
        rig.own.tuning.speed_height_pickup = 2.0;
        rig.body.state.velocity = {c.forward_speed, 0, 0};
        rig.Apply({.jet = 1.0f});
        EXPECT_EQ(rig.body.hover.speed_height_bonus, c.bonus);
        EXPECT_EQ(rig.body.hover.hover_height, c.hover_height);
    }
}

TEST(VehicleForces, EveryVehicleTurnsAndIsDampedByTheTankSet) {
    // A Scout-set body with its own, faster set: the direct yaw takes the
    // Tank set's turn_adjust (4 × 0.5), and the yaw control swaps the body's
    // angular drag 3 for the Tank set's 2 about the vertical ((3 - 2) × 1.5).
    Rig rig;
    rig.body.vehicle_kind = kScoutBody;
    rig.own.tuning.turn_adjust = 9.0;
    rig.own.tuning.angular_drag = 5.0f;
    rig.body.state.mass_properties.angular_drag = 3.0f;
    rig.body.state.spin = {0, 0, 1.5f};
    rig.Apply({.turn = 0.5f, .jet = 1.0f});
    EXPECT_EQ(rig.body.state.angular_acceleration.z, 2.0f + 1.5f);
}

TEST(VehicleForces, ZoomedTurningDrivesTheSpinWithGainTwelve) {
    // Zoom mode: no direct yaw; axis the world vertical; the spin target is
    // turn × 4 / 2 = 0.125, times gain 12 = 1.5 (inside ±4). The accumulator
    // along the axis ends at exactly that command.
    Rig rig;
    rig.body.zoomed = true;
    rig.Apply({.turn = 0.0625f, .jet = 1.0f});
    EXPECT_EQ(rig.body.state.angular_acceleration.z, 1.5f);
}

TEST(VehicleForces, ALaunchHoldsTheCapturedPitch) {
    // Out of reach of any ground (no terrain) and at the full gravity share
    // the jets give no lift or torque. The jump of the last step launches the
    // vehicle: the captured tilt target 0.25 becomes a launch offset of
    // 0 - 0.25 for the level hull, the pitch target is -0.25, and the pitch
    // command (-0.25 × 16) is held at the Tank set's turn_adjust, 4.
    Rig rig;
    rig.terrain = Terrain{};
    rig.body.flight.jumped = true;
    rig.body.flight.pitch_capture_armed = true;
    rig.body.flight.captured_tilt_target = 0.25f;
    rig.Apply({.jet = 1.0f});
    const FlightFlags& f = rig.body.flight;
    EXPECT_FALSE(f.jumped);
    EXPECT_TRUE(f.launched);
    EXPECT_TRUE(f.airborne);
    EXPECT_FALSE(f.pitch_capture_armed);
    EXPECT_TRUE(f.launch_pitch_offset_active);
    EXPECT_EQ(f.launch_pitch_offset, -0.25f);
    EXPECT_EQ(rig.body.state.angular_acceleration, (Vec3{0, -4, 0}));
    EXPECT_EQ(rig.body.state.acceleration, (Vec3{0, 0, 0}));
}

TEST(VehicleForces, AJumpWithoutJetProbesAndKicks) {
    Rig rig;
    rig.body.state.mass_properties.mass = 1.0f;
    rig.body.state.position.z = 1.5f;  // jets 0.5 above the ground
    rig.Apply({.jump = 1.0f, .jump_pressed = true, .jump_sequence = 12});
    ASSERT_EQ(rig.events.size(), 5u);
    EXPECT_EQ(rig.events[4].type, event_type::kJump);
    EXPECT_EQ(rig.events[4].scalar1, 12.0);
    EXPECT_TRUE(rig.body.flight.jumped);
    EXPECT_TRUE(rig.body.jump_active);
    EXPECT_EQ(rig.body.fuel, 24000.0f);
    EXPECT_EQ(rig.body.state.velocity, (Vec3{0, 0, 200}));
}

TEST(VehicleForces, ThrustFactor) {
    struct Case {
        const char* name;
        float move;
        float forward_speed;
        float fuel;
        double expected;
    };
    // maximum_velocity 80, low_fuel_level 2000.
    const Case cases[] = {
        {"at the top speed", 1.0f, 80.0f, 30000.0f, 1.0},
        {"1.1 times the top speed", 1.0f, 88.0f, 30000.0f, 0.5},
        {"1.2 times the top speed", 1.0f, 96.0f, 30000.0f, 0.0},
        {"far beyond", 1.0f, 200.0f, 30000.0f, 0.0},
        {"backwards beyond", -1.0f, -96.0f, 30000.0f, 0.0},
        {"braking keeps full thrust", -1.0f, 200.0f, 30000.0f, 1.0},
        {"half the low fuel level", 1.0f, 0.0f, 1000.0f, 1000 * 0.6 / 2000 + 0.4},
        {"no fuel", 1.0f, 0.0f, 0.0f, 0.4},
        {"low fuel beyond the top speed", 1.0f, 88.0f, 0.0f, 0.4},
    };
    const VehicleTuning tuning;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThrustFactor(tuning, c.move, c.forward_speed, c.fuel), c.expected);
    }
}

TEST(VehicleForces, DriveThrust) {
    VehicleTuning tuning;
    tuning.move_adjust = 3.0;
    tuning.backward_adjust = 1.5;
    tuning.strafe_adjust = 4.0;
    tuning.acceleration_limit = 1.0f;
    EXPECT_EQ(DriveThrust(tuning, 0.5f, 0.0f, 0.5, {}), (Vec3{0.75f, 0, 0}));
    EXPECT_EQ(DriveThrust(tuning, -1.0f, 0.5f, 1.0, {}), (Vec3{-1.5f, 2, 0}));
    // (3, 4) is 5 long: cut to 3 by the factor 3/5 in float.
    EXPECT_EQ(DriveThrust(tuning, 1.0f, 1.0f, 1.0, {}), (Vec3{3 * (3.0f / 5.0f), 4 * (3.0f / 5.0f), 0}));
    // Without move_adjust the strafe value caps.
    tuning.move_adjust = 0.0;
    EXPECT_EQ(DriveThrust(tuning, 0.0f, -1.0f, 1.0, {}), (Vec3{0, -4, 0}));
    tuning.acceleration_limit = 0.5f;
    EXPECT_EQ(DriveThrust(tuning, 0.0f, -1.0f, 1.0, {}), (Vec3{0, -2, 0}));
}

TEST(VehicleForces, SlopeCorrectionPushesDownhill) {
    // The ground normal leans towards +x, the downhill side.
    const auto lean = [](float sine, float cosine) { return Vec3{sine, 0, cosine}; };
    const Vec3 at50 = lean(0.76604444f, 0.64278761f);
    const Vec3 at40 = lean(0.64278761f, 0.76604444f);
    const Vec3 downhill{80, 0, 1};
    const Vec3 uphill{-80, 0, 1};
    const Vec3 across{0, 80, 1};
    // Tank below full slope: k = sin 40° / 0.76040596, push k³ × 80.
    const float k40 = 0.64278761f / 0.76040596f;
    const float push40 = k40 * k40 * k40 * 80;
    // Scout, full from 45°: k = sin 40° / 0.70710677.
    const float s40 = 0.64278761f / 0.70710677f;
    const float scout40 = s40 * s40 * s40 * 80;
    struct Case {
        const char* name;
        Vec3 thrust;
        Vec3 normal;
        std::uint8_t kind;
        Vec3 expected;
    };
    const Case cases[] = {
        {"flat ground", downhill, {0, 0, 1}, kTankBody, downhill},
        {"nearly flat: under 0.1", downhill, {0.1f, 0, 0.99498744f}, kTankBody, downhill},
        {"tank downhill at 50 degrees doubles", downhill, at50, kTankBody, {160, 0, 1}},
        {"tank uphill at 50 degrees cancels", uphill, at50, kTankBody, {0, 0, 1}},
        {"tank across at 50 degrees", across, at50, kTankBody, across},
        {"tank downhill at 40 degrees", downhill, at40, kTankBody, {80 + push40, 0, 1}},
        {"tank uphill at 40 degrees", uphill, at40, kTankBody, {-80 + push40, 0, 1}},
        {"scout downhill at 40 degrees", downhill, at40, kScoutBody, {80 + scout40, 0, 1}},
        {"scout uphill at 50 degrees", uphill, at50, kScoutBody, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SlopeCorrection(c.thrust, c.normal, c.kind), c.expected);
    }
}

}  // namespace
}  // namespace quarrix::physics
