#include "physics/vehicle_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/physics_session_record.h"

namespace quarrix::physics {
namespace {

TEST(EvaluateCurve, EndsAndInterpolation) {
    EXPECT_EQ(EvaluateCurve({}, 0.5f), 0.0f);
    EXPECT_EQ(EvaluateCurve({7.0f}, 0.9f), 7.0f);
    const Curve three{1.0f, 5.0f, 2.0f};
    struct Case {
        float x, expected;
    };
    const Case cases[] = {{0.0f, 1.0f}, {-3.0f, 1.0f}, {1.0f, 2.0f}, {4.0f, 2.0f},
                          {0.5f, 5.0f}, {0.25f, 3.0f}, {0.75f, 3.5f}};
    for (const Case& c : cases) EXPECT_EQ(EvaluateCurve(three, c.x), c.expected) << c.x;
    EXPECT_EQ(EvaluateCurve({2.0f, 4.0f}, 0.5f), 3.0f);
    EXPECT_EQ(EvaluateCurve(three, std::nanf("")), 1.0f);
}

TEST(FeedbackTable, StaysWithinItsOutputScale) {
    const FeedbackTable fast = BuiltInTankMovementCurves().fast;
    EXPECT_EQ(fast.Evaluate(0.0f, 0.0f), 0.0f);
    for (float error : {-1e6f, -50.0f, -3.0f, 0.5f, 2.0f, 4.0f, 1e6f}) {
        for (float rate : {-1e6f, -20.0f, 0.0f, 7.0f, 1e6f}) {
            EXPECT_LE(std::fabs(fast.Evaluate(error, rate)), fast.abs_out) << error << " " << rate;
        }
        // The cor curve starts at 0: the response is odd in the error.
        EXPECT_EQ(fast.Evaluate(-error, 0.0f), -fast.Evaluate(error, 0.0f)) << error;
    }
    // A positive error pushes positive, a positive rate pushes back.
    EXPECT_GT(fast.Evaluate(2.0f, 0.0f), 0.0f);
    EXPECT_LT(fast.Evaluate(0.0f, 20.0f), 0.0f);
}

TEST(FeedbackTable, ComputesTheShapedAndDampedTerms) {
    FeedbackTable table;
    table.abs_max_error = 2.0f;
    table.abs_max_prime = 4.0f;
    table.abs_out = 3.0f;
    table.raw = {0.0f, 1.0f};
    table.cor = {0.0f, 1.0f};
    table.err = {1.0f, 0.0f};  // damps the error term by the normalised rate
    table.prm = {1.0f, 0.5f};  // damps the rate term by the normalised error
    // e = 0.5, p = 0.5: raw 0.5, cor -0.5; without damper 0.5 - 0.5 = 0.
    EXPECT_EQ(table.Evaluate(1.0f, 2.0f), 0.0f);
    table.use_damper = true;
    // De = err(0.5) = 0.5, Dp = prm(0.5) = 0.75: 0.75·(-0.5) + 0.5·0.5 = -0.125.
    EXPECT_EQ(table.Evaluate(1.0f, 2.0f), -0.125f * 3.0f);
    FeedbackTable no_damper;
    no_damper.raw = {0.0f, 1.0f};  // empty err and prm are not read
    EXPECT_EQ(no_damper.Evaluate(0.5f, 0.0f), 0.5f);
}

TEST(BoxMassProperties, UsesTheProductOfSquaredExtents) {
    CollisionShape box;
    box.min = {-1.0f, 0.0f, 0.0f};
    box.max = {1.0f, 1.0f, 1.0f};
    const MassProperties m = BoxMassProperties(box, 10.0f, 0.3f, 0.25f, 1.5f);
    EXPECT_EQ(m.mass, 20.0f);
    EXPECT_EQ(m.inertia_x, 20.0f / 12.0f);
    EXPECT_EQ(m.inertia_y, 80.0f / 12.0f);
    EXPECT_EQ(m.inertia_z, 80.0f / 12.0f);
    EXPECT_EQ(m.friction, 0.3f);
    EXPECT_EQ(m.linear_drag, 0.25f);
    EXPECT_EQ(m.angular_drag, 1.5f);
    const MassProperties empty = BoxMassProperties(CollisionShape{}, 10.0f, 0.3f, 0.25f, 1.5f);
    EXPECT_EQ(empty.mass, 0.0f);
    EXPECT_EQ(empty.inertia_z, 0.0f);
}

TEST(VehicleDefaults, DefaultAndBuiltInSets) {
    const VehicleDefaults plain;
    EXPECT_EQ(plain.tank, plain.scout);
    EXPECT_TRUE(plain.tank.curves.jet_speed.empty());
    EXPECT_TRUE(plain.tank.curves.fast.raw.empty());
    EXPECT_EQ(plain.physics_version, "0.7.0-dev");
    EXPECT_EQ(plain.parameter_set_id, "quarrix-recovered-vehicle-defaults-v1");

    const VehicleDefaults built_in = BuiltInVehicleDefaults();
    EXPECT_EQ(built_in.physics_version, "0.7.0-dev");
    EXPECT_NE(built_in.tank, built_in.scout);
    EXPECT_EQ(built_in.tank.tuning, VehicleTuning{});
    EXPECT_EQ(built_in.scout.tuning.strafe_adjust, 72.0);
    EXPECT_EQ(built_in.scout.tuning.maximum_fuel, 13000.0);
    EXPECT_EQ(built_in.scout.tuning.friction, 0.5f);
    EXPECT_EQ(built_in.scout.tuning.acceleration_limit, 1.25f);
    EXPECT_EQ(built_in.scout.tuning.turn_adjust, 4.5);
    EXPECT_EQ(built_in.tank.damping_scale, 1.0f);
    EXPECT_EQ(built_in.scout.zoom_gain, 0.0f);

    const MovementCurves& tank = built_in.tank.curves;
    const std::size_t tank_sizes[] = {tank.fast.raw.size(),
                                      tank.fast.cor.size(),
                                      tank.fast.err.size(),
                                      tank.fast.prm.size(),
                                      tank.slow.raw.size(),
                                      tank.slow.cor.size(),
                                      tank.slow.err.size(),
                                      tank.slow.prm.size(),
                                      tank.jet_speed.size(),
                                      tank.jet_height.size(),
                                      tank.jet_height_consider.size(),
                                      tank.jet_abate.size(),
                                      tank.speed_roll.size()};
    const std::size_t expected_tank[] = {27, 13, 13, 22, 9, 6, 12, 7, 16, 13, 15, 38, 15};
    for (std::size_t k = 0; k < std::size(expected_tank); ++k) EXPECT_EQ(tank_sizes[k], expected_tank[k]) << k;
    EXPECT_EQ(tank.jet_abate[22], 1.0f);
    EXPECT_EQ(tank.jet_abate[23], 0.999972582f);
    EXPECT_EQ(tank.slow.abs_out, 0.4f);
    EXPECT_EQ(tank.max_xy_speed, 55.0f);

    const MovementCurves& scout = built_in.scout.curves;
    EXPECT_EQ(scout.jet_height_consider.size(), 16u);
    EXPECT_EQ(scout.jet_abate.size(), 21u);
    EXPECT_EQ(scout.speed_roll.size(), 31u);
    EXPECT_EQ(scout.fast, tank.fast);
    EXPECT_EQ(scout.jet_speed, tank.jet_speed);
    EXPECT_EQ(scout.max_xy_speed, 95.0f);
    EXPECT_EQ(scout.jet_abate_max, 1.5f);
    EXPECT_EQ(scout.slope_react, 0.0005f);
}

TEST(VehicleDefaults, TuningIsOneFlatBlock) {
    EXPECT_EQ(offsetof(VehicleTuning, fuel_regeneration), 16 * sizeof(double));
    EXPECT_EQ(offsetof(VehicleTuning, density), 17 * sizeof(double));
    EXPECT_EQ(offsetof(VehicleTuning, acceleration_limit), 17 * sizeof(double) + 5 * sizeof(float));
}

TEST(PhysicsSessionRecord, StartingValues) {
    const client::net::PhysicsSessionRecord record;
    EXPECT_EQ(record.tick_ms, 40u);
    EXPECT_EQ(record.defaults, VehicleDefaults{});
    EXPECT_EQ(record.support_jets[15].direction, (Vec3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(record.support_jets[15].position, Vec3{});
    EXPECT_FALSE(record.support_jets[0].flag);
    EXPECT_EQ(record.initial_jet[1], 0.8f);
    EXPECT_EQ(record.maximum_visibility, 0.0f);
}

}  // namespace
}  // namespace quarrix::physics
