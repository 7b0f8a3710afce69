#include "physics/hover_forces.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

using testing::kFourJets;
using testing::Posed;

// Jets at (±2, ±1, -1) pushing straight down; the hull at (0, 0, 10).
const Vec3 kHull{0, 0, 10};

HoverState Hovering(double c0, double c1, double c2, double c3) {
    HoverState h;
    const double clearance[4] = {c0, c1, c2, c3};
    for (std::size_t i = 0; i < 4; ++i) {
        h.jet_positions[i] = kFourJets[i];
        h.jet_directions[i] = {0, 0, -1};
        h.force_directions[i] = {0, 0, -1};
        h.jet_points[i] = kFourJets[i] + kHull;
        h.clearance[i] = clearance[i];
        h.grounded[i] = true;
    }
    h.hover_height = 4.0;
    h.maximum_altitude = 3.0;
    h.jet_level = 1.0;  // target clearance 3
    h.gravity_percent = 0.5;
    h.gravity = 160.0;
    h.speed = 0.5f;
    return h;
}

// Curves whose every value along the way is exact in binary:
// fast table: error / 4 (clamped to ±1); slow table: 1 for any error >= 0,
// -1 below; jet_speed 0.5; jet_height q; jet_height_consider 1; abatement
// 0.75 up to q = 1 and 0.375 from q = 2 on (jet_abate_max 2).
MovementCurves ExactCurves() {
    MovementCurves c;
    c.fast.abs_max_error = 4.0f;
    c.fast.raw = {0.0f, 1.0f};
    c.fast.cor = {0.0f, 0.0f};
    c.slow.raw = {1.0f, 1.0f};
    c.slow.cor = {0.0f, 0.0f};
    c.jet_speed = {0.5f, 0.5f};
    c.jet_height = {0.0f, 1.0f};
    c.jet_height_consider = {1.0f, 1.0f};
    c.jet_abate = {0.75f, 0.75f, 0.375f};
    c.jet_abate_max = 2.0f;
    c.base_react = 0.5f;
    c.slope_react = 1.0f;
    c.degen_on_slope = true;
    return c;
}

TEST(HoverForces, LiftAndReactionOfFourJetsWorkedOutByHand) {
    // Front jets at the target (error 0, q = 0.75): fast 0, slow 1, blend
    // A = (0.75 + 0.5) / 2 = 0.625, feedback 0.375 × 1 = 0.375; lift
    // (0.375 × 0.5 × 160 + 160) × 0.75 / 3 = 47.5.
    // Rear jets 2 low (error 2, q = 0.25): fast 0.5, slow 1, A = 0.375,
    // feedback 0.625 + 0.375 × 0.5 = 0.8125; lift (65 + 160) / 4 = 56.25.
    // Reaction shares: front 0.5 + min(0.25, 0.5) = 0.75, rear 0.5 + 0.5 = 1;
    // torques r × (0, 0, share·lift) sum to x 0, y 2·(-2·35.625) + 2·(2·56.25).
    const HoverForces f = ComputeHoverForces(Posed(kHull), Hovering(3, 3, 1, 1), ExactCurves());
    EXPECT_EQ(f.force, (Vec3{0, 0, 207.5f}));
    EXPECT_EQ(f.torque, (Vec3{0, 82.5f, 0}));
}

TEST(HoverForces, ClearanceCornerCases) {
    struct Case {
        const char* name;
        double clearance;
        double gravity_percent;
        double lift_factor;
        bool degen_on_slope;
        float expected_lift_per_jet;
    };
    const Case cases[] = {
        // q = 0.125, error 2.5: fast 0.625, A = 0.3125, feedback
        // 0.6875 + 0.3125 × 0.625 = 0.8828125; (70.625 + 160) / 4.
        {"at the floor of 0.5", 0.5, 0.5, 1.0, true, 57.65625f},
        {"below the floor counts as 0.5", 0.2, 0.5, 1.0, true, 57.65625f},
        // No ground: abatement at its last sample 0.375, jet_height at 1
        // (A = 0.75), both tables at -1: (-80 + 160) × 0.375 / 3 = 10.
        {"without ground", 5000.0, 0.5, 1.0, true, 10.0f},
        // With the full gravity share the same jet's lift is 0: no lift and
        // no reaction.
        {"a lift of 0 adds nothing", 5000.0, 1.0, 1.0, true, 0.0f},
        {"the lift factor scales the lift", 5000.0, 0.5, 0.5, true, 5.0f},
        {"the lift factor is ignored off degen_on_slope", 5000.0, 0.5, 0.5, false, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoverState h = Hovering(c.clearance, c.clearance, c.clearance, c.clearance);
        h.gravity_percent = c.gravity_percent;
        h.lift_factors = {c.lift_factor, c.lift_factor, c.lift_factor, c.lift_factor};
        MovementCurves curves = ExactCurves();
        curves.degen_on_slope = c.degen_on_slope;
        const HoverForces f = ComputeHoverForces(Posed(kHull), h, curves);
        EXPECT_EQ(f.force, (Vec3{0, 0, 4 * c.expected_lift_per_jet}));
        // Equal lifts on a symmetric hull: the reaction torques cancel.
        EXPECT_EQ(f.torque, (Vec3{0, 0, 0}));
    }
}

TEST(HoverForces, OnlyVerticalForceAndLevelTorqueLeave) {
    HoverState h = Hovering(3, 2, 1, 0.5);
    h.force_directions = {Vec3{0.6f, 0, -0.8f}, Vec3{0, 0.6f, -0.8f}, Vec3{-0.8f, 0, -0.6f}, Vec3{0, -0.6f, -0.8f}};
    const BodyState state = Posed(kHull, {0.1f, 0.2f, 0.3f});
    const HoverForces f = ComputeHoverForces(state, h, ExactCurves());
    EXPECT_EQ(f.force.x, 0.0f);
    EXPECT_EQ(f.force.y, 0.0f);
    EXPECT_GT(f.force.z, 0.0f);
    EXPECT_EQ(f.torque.z, 0.0f);
    EXPECT_NE(f.torque.x, 0.0f);
}

TEST(HoverForces, TiltAndRollOffsetsRaiseTheJetOnTheSideToLift) {
    // On level ground a tilt target or roll command beyond the limit gives
    // e = ±π/2 as a float, 4.371139e-8 above π/2: its sine is cos(4.371139e-8)
    // = 1 - 9.55e-16, the double 0x1.ffffffffffff7p-1 (tan 0 removes the
    // cosine term). The raised jet gets |jet distance| × sin e × err_mag; the
    // other gets nothing.
    constexpr double kEdgeSine = 0x1.ffffffffffff7p-1;
    constexpr double kTilt = 4 * kEdgeSine * 1.5;
    constexpr double kRoll = 2 * kEdgeSine * 0.25;
    struct Case {
        const char* name;
        float tilt_target;
        float roll_command;
        JetOffsets expected;
    };
    const Case cases[] = {
        {"level", 0.0f, 0.0f, {0, 0, 0, 0}},
        // Slope 0 minus a target of -3 clamps to +π/2: jet a of each pair
        // (0 of (0, 2), 1 of (1, 3)), 4 apart, × 1.5.
        {"nose up", -3.0f, 0.0f, {kTilt, kTilt, 0, 0}},
        {"nose down", 3.0f, 0.0f, {0, 0, kTilt, kTilt}},
        // Roll pairs (0, 1) and (2, 3), 2 apart across, × 0.25.
        {"roll right", 0.0f, 1.0f, {kRoll, 0, kRoll, 0}},
        {"roll left", 0.0f, -1.0f, {0, kRoll, 0, kRoll}},
    };
    MovementCurves curves = ExactCurves();
    curves.tilt_max = 1.0f;
    curves.roll_max = 1.0f;
    curves.tilt_err_mag = 1.5f;
    curves.roll_err_mag = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoverState h = Hovering(3, 3, 3, 3);
        h.tilt_target = c.tilt_target;
        h.roll_command = c.roll_command;
        JetOffsets offsets{};
        AddTiltOffset(h, curves, 0, 0, 2, offsets);
        AddTiltOffset(h, curves, 1, 1, 3, offsets);
        AddRollOffset(h, curves, 2, 0, 1, offsets);
        AddRollOffset(h, curves, 3, 2, 3, offsets);
        EXPECT_EQ(offsets, c.expected);
    }
}

TEST(HoverForces, AnOffsetRaisesTheTargetOfItsJet) {
    // Nose up by about 6 on jets 0 and 1: their target becomes 9 against a
    // clearance of 3, so the fast table saturates at 1 (error 6 / 4): A =
    // 0.625, feedback 0.375 + 0.625 = 1, lift (80 + 160) / 4 = 60 each.
    MovementCurves curves = ExactCurves();
    curves.tilt_max = 1.0f;
    curves.tilt_err_mag = 1.5f;
    HoverState h = Hovering(3, 3, 3, 3);
    h.tilt_target = -3.0f;
    const HoverForces f = ComputeHoverForces(Posed(kHull), h, curves);
    EXPECT_EQ(f.force, (Vec3{0, 0, 60 + 60 + 47.5f + 47.5f}));
}

}  // namespace
}  // namespace quarrix::physics
