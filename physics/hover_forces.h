#pragma once
// The hover controller of a jetting vehicle: for each support jet, the lift
// that brings its clearance to the target height and the reaction torque of
// that lift. Targets of single jets are raised to tilt and roll the hull
// towards the pilot's tilt target and roll command while it follows the
// ground slope.

#include <array>

#include "physics/body_state.h"
#include "physics/hover_state.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::physics {

struct HoverForces {
    Vec3 force;   // world frame; only z is ever non-zero
    Vec3 torque;  // body frame; only x and y are ever non-zero
};

// Per-jet additions to the target clearance.
using JetOffsets = std::array<double, 4>;

// The tilt offset of jet pair (a, b) from the slope angle slope_index of the
// hover state: the jet on the side to raise gets |jet x distance| ×
// (sin e - cos e × tan d) × tilt_err_mag, where d is the slope and e the
// slope minus the tilt target limited to ±tilt_max quarter turns.
void AddTiltOffset(const HoverState& hover, const MovementCurves& curves, int slope_index, int a, int b,
                   JetOffsets& offsets);
// The same across the hull (jet y distance) with e = roll command × π/2 +
// slope, limited to ±roll_max quarter turns, and roll_err_mag.
void AddRollOffset(const HoverState& hover, const MovementCurves& curves, int slope_index, int a, int b,
                   JetOffsets& offsets);

// Lift and reaction torque of the four jets. Each jet lifts by
// ((blended feedback) × gravity_percent × gravity + gravity) × abatement / 3
// along minus its force direction, and nothing when that is not above 1e-5.
HoverForces ComputeHoverForces(const BodyState& state, const HoverState& hover, const MovementCurves& curves);

// The world velocity of the body at each jet point (VelocityAtPoint).
using JetVelocities = std::array<Vec3, 4>;
JetVelocities VelocitiesAtJets(const BodyState& state, const HoverState& hover);
// ComputeHoverForces with those velocities formed already.
HoverForces ComputeHoverForces(const BodyState& state, const HoverState& hover, const MovementCurves& curves,
                               const JetVelocities& jet_velocities);

}  // namespace quarrix::physics
