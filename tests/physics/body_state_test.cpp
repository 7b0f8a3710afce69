/*
 * Unit tests of BodyState's rotation and position steps and of VelocityAtPoint. Each test builds a
 * default BodyState, sets a few fields, runs one step and checks the floats with exact equality.
 * The expected values are either recomputed through the reference routines or written as the same
 * double-then-float arithmetic the step is expected to do. A change in operation order or rounding
 * inside the integrator therefore fails these tests even when the result is numerically close.
 */
#include "physics/body_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference_math.h"

namespace quarrix::physics {
namespace {

// Counts the rotation sub-steps through the spin: with angular acceleration
// 1 and no damping, each sub-step adds its own length to the spin, rounded.
TEST(BodyState, RotationSubStepsFollowTheStepLength) {
    // dt is the whole step; steps lists the sub-step lengths the integrator is expected to cut it
    // into, e.g. 0.05 into 0.04 and the remaining 0.01, 0.2 into two of 0.1, 0.03 left whole.
    struct Case {
        double dt;
        std::vector<double> steps;
    };
    const Case cases[] = {{0.05, {0.04, 0.05 - 0.04}}, {0.2, {0.1, 0.1}}, {0.08, {0.04, 0.08 - 0.04}}, {0.03, {0.03}}};
    for (const Case& c : cases) {
        BodyState state;
        state.damping = false;
        state.angular_acceleration = {0.0f, 0.0f, 1.0f};
        state.IntegrateRotation(c.dt);
        float expected = 0.0f;
        // Summed in the integrator's order: each sub-step's length is added in double and the sum
        // rounded to float, so 0.05 gives float(0.04), then float(0.01 + float(0.04)); summing in
        // a different order could differ in the last bit.
        for (double h : c.steps) expected = static_cast<float>(h + expected);
        // Streaming dt names the failing case, since the loop shares one test.
        EXPECT_EQ(state.spin.z, expected) << c.dt;
    }
}

TEST(BodyState, RotationTurnsTheOrientationAndEulerAngles) {
    BodyState state;
    state.damping = false;
    state.spin = {0.0f, 0.0f, 1.0f};
    state.IntegrateRotation(0.5);
    // Two sub-steps of 0.25 s, each turning by spin·h about the body's z.
    Mat3 orientation;
    Vec3 euler;
    // Starting from the default orientation and zero Euler angles, two reference sub-steps must
    // reproduce the integrator bit for bit.
    reference::RotateSubStep(orientation, euler, state.spin, 0.25);
    reference::RotateSubStep(orientation, euler, state.spin, 0.25);
    EXPECT_EQ(state.orientation, orientation);
    EXPECT_EQ(state.euler, euler);
    // A quarter-turn pair: m10 is sin 0.5 as a float product of float entries.
    const double c = static_cast<float>(Cos(0.25)), s = static_cast<float>(Sin(0.25));
    EXPECT_EQ(state.orientation.m10, static_cast<float>(s * c + c * s));
    // Without damping or angular acceleration the spin passes through both sub-steps unchanged.
    EXPECT_EQ(state.spin.z, 1.0f);
}

TEST(BodyState, FrozenAndEmptySteps) {
    BodyState state;
    state.frozen = true;
    state.spin = {1.0f, 2.0f, 3.0f};
    state.angular_acceleration = {1.0f, 1.0f, 1.0f};
    // A frozen body does not turn, and the step clears its spin and angular acceleration.
    state.IntegrateRotation(0.04);
    EXPECT_EQ(state.spin, Vec3{});
    EXPECT_EQ(state.angular_acceleration, Vec3{});
    EXPECT_EQ(state.orientation, Mat3{});

    BodyState idle;
    idle.spin = {0.0f, 0.0f, 1.0f};
    idle.IntegrateRotation(0.0);
    // Zero and negative step lengths leave the orientation untouched even though the spin is
    // non-zero.
    idle.IntegrateRotation(-1.0);
    EXPECT_EQ(idle.orientation, Mat3{});
}

TEST(BodyState, DampingAndKinematicRotation) {
    BodyState damped;
    damped.spin = {0.0f, 0.0f, 1.0f};  // angular drag 2: spin ← -2·1·0.04 + 1
    // Damping is on by default; one step of 0.04 with drag 2 gives 1 - 0.08 = 0.92 as a float.
    damped.IntegrateRotation(0.04);
    EXPECT_EQ(damped.spin.z, static_cast<float>(-2.0 * 0.04 + 1.0));

    BodyState kinematic;
    kinematic.kinematic = true;
    kinematic.spin = {0.0f, 0.0f, 1.0f};
    kinematic.angular_acceleration = {0.0f, 0.0f, 5.0f};
    // Kinematic: the angular acceleration of 5 is ignored, so the spin stays 1, but the
    // orientation still turns by 0.04.
    kinematic.IntegrateRotation(0.04);
    EXPECT_EQ(kinematic.spin.z, 1.0f);
    // One turn by 0.04 about z: z = atan2(sin, cos) of 0.04 as floats.
    EXPECT_EQ(kinematic.euler.z,
              static_cast<float>(Atan2(static_cast<float>(Sin(0.04f)), static_cast<float>(Cos(0.04f)))));
}

TEST(BodyState, PositionIntegration) {
    BodyState falling;
    falling.damping = false;
    falling.acceleration = {0.0f, 0.0f, -10.0f};
    // Over 1 s from rest, x = ½·(-10)·1² = -5 and v = -10; the half-square term shows the position
    // uses the acceleration, not just the old velocity.
    falling.IntegratePosition(1.0);
    EXPECT_EQ(falling.position.z, -5.0f);
    EXPECT_EQ(falling.velocity.z, -10.0f);

    BodyState kinematic;
    kinematic.kinematic = true;
    kinematic.velocity = {1.0f, 0.0f, 0.0f};
    kinematic.acceleration = {100.0f, 0.0f, 0.0f};
    // Kinematic: the acceleration of 100 is ignored; the position moves by velocity·dt = 0.5.
    kinematic.IntegratePosition(0.5);
    EXPECT_EQ(kinematic.position.x, 0.5f);
    EXPECT_EQ(kinematic.velocity.x, 1.0f);

    BodyState damped;  // linear drag 0.2: a = -0.2·10
    damped.velocity = {10.0f, 0.0f, 0.0f};
    damped.IntegratePosition(0.1);
    EXPECT_EQ(damped.velocity.x, static_cast<float>(-2.0 * 0.1 + 10.0));
    // Drag acceleration -2 over 0.1 s: v = 10 - 0.2 = 9.8 and x = 10·0.1 - 2·0.005 = 0.99.
    EXPECT_EQ(damped.position.x, static_cast<float>(-2.0 * (0.5 * 0.1 * 0.1) + 10.0 * 0.1));
}

TEST(BodyState, VelocityAtPoint) {
    BodyState state;
    state.velocity = {1.0f, 0.0f, 0.0f};
    state.spin = {0.0f, 0.0f, 2.0f};
    state.position = {5.0f, 0.0f, 0.0f};
    // v + spin × r with r = (0, 1, 0) from the body's position: (0, 0, 2) × (0, 1, 0) = (-2, 0,
    // 0), plus (1, 0, 0) gives (-1, 0, 0).
    EXPECT_EQ(VelocityAtPoint(state, {5.0f, 1.0f, 0.0f}), (Vec3{-1.0f, 0.0f, 0.0f}));
    state.spin = {0.0f, 0.0f, 0.003f};  // |spin|² not above 1e-5: no carried part
    EXPECT_EQ(VelocityAtPoint(state, {5.0f, 1.0f, 0.0f}), state.velocity);
    state.spin = {0.0f, 0.0f, 2.0f};
    state.frozen = true;
    // A frozen body carries no rotational part, whatever its spin.
    EXPECT_EQ(VelocityAtPoint(state, {5.0f, 1.0f, 0.0f}), state.velocity);
}

}  // namespace
}  // namespace quarrix::physics
