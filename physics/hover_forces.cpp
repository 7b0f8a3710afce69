/*
 * Turns a HoverState into hover lift and reaction torque. Tilt and roll offsets are first added to
 * single jets' target clearances from the pair slopes. Each jet then lifts through fast and slow
 * feedback tables blended by speed and height, scaled by an abatement curve and gravity.
 * ComputeHoverForces without velocities forms them through VelocitiesAtJets and calls the overload
 * that takes them.
 */
#include "physics/hover_forces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// |distance along axis between jets a and b| × (sin e - cos e × tan d) ×
// magnitude goes to the jet to raise: a negative amount raises b, any other a.
void AddOffset(const HoverState& hover, int a, int b, float e, float d, float Vec3::*axis, float magnitude,
               JetOffsets& offsets) {
    const auto ja = static_cast<std::size_t>(a);
    const auto jb = static_cast<std::size_t>(b);
    // `axis` is a pointer to a member, selecting x for tilt or y for roll. Only the magnitude of
    // the distance is used.
    const float distance = hover.jet_positions[ja].*axis - hover.jet_positions[jb].*axis;
    // For example, distance 2, e = 0.1 and d = 0 give 2 × sin 0.1 × magnitude ≈ 0.1997 ×
    // magnitude, all added to jet a.
    const double x = std::fabs(distance) * (Sin(e) - Cos(e) * Tan(d)) * magnitude;
    if (x < 0.0)
        offsets[jb] += std::fabs(x);
    else
        offsets[ja] += x;
}

}  // namespace

void AddTiltOffset(const HoverState& hover, const MovementCurves& curves, int slope_index, int a, int b,
                   JetOffsets& offsets) {
    const float d = hover.slope[static_cast<std::size_t>(slope_index)];
    // The limit is converted to radians by kQuarterTurn before clamping e.
    const float limit = curves.tilt_max * kQuarterTurn;
    const float e = std::clamp(d - hover.tilt_target, -limit, limit);
    AddOffset(hover, a, b, e, d, &Vec3::x, curves.tilt_err_mag, offsets);
}

void AddRollOffset(const HoverState& hover, const MovementCurves& curves, int slope_index, int a, int b,
                   JetOffsets& offsets) {
    const float d = hover.slope[static_cast<std::size_t>(slope_index)];
    const float limit = curves.roll_max * kQuarterTurn;
    const float e = std::clamp(hover.roll_command * kQuarterTurn + d, -limit, limit);
    AddOffset(hover, a, b, e, d, &Vec3::y, curves.roll_err_mag, offsets);
}

JetVelocities VelocitiesAtJets(const BodyState& state, const HoverState& hover) {
    JetVelocities velocities;
    for (std::size_t i = 0; i < 4; ++i) velocities[i] = VelocityAtPoint(state, hover.jet_points[i]);
    return velocities;
}

HoverForces ComputeHoverForces(const BodyState& state, const HoverState& hover, const MovementCurves& curves) {
    return ComputeHoverForces(state, hover, curves, VelocitiesAtJets(state, hover));
}

HoverForces ComputeHoverForces(const BodyState& state, const HoverState& hover, const MovementCurves& curves,
                               const JetVelocities& jet_velocities) {
    JetOffsets offsets{};
    // Slope indices follow the probe's pair order: 0 is (0, 2) and 1 is (1, 3) for tilt, 2 is (0,
    // 1) and 3 is (2, 3) for roll. Offsets accumulate, so a jet in two pairs gets both.
    AddTiltOffset(hover, curves, 0, 0, 2, offsets);
    AddTiltOffset(hover, curves, 1, 1, 3, offsets);
    AddRollOffset(hover, curves, 2, 0, 1, offsets);
    AddRollOffset(hover, curves, 3, 2, 3, offsets);

    // The blend of the fast and slow tables depends on the speed fraction
    // only, so it is the same for all four jets.
    const float speed_fraction = hover.speed;
    const float ws = EvaluateCurve(curves.jet_speed, speed_fraction);
    const float hc = EvaluateCurve(curves.jet_height_consider, speed_fraction);

    Vec3 force;
    Vec3 torque;
    for (std::size_t i = 0; i < 4; ++i) {
        // The clearance is floored at 0.5. q is the clearance in units of hover height; a jet
        // without ground has a large q.
        const double c = std::max(0.5, hover.clearance[i]);
        const double q = c / hover.hover_height;
        const double target = hover.jet_level * hover.maximum_altitude + offsets[i] + hover.speed_height_bonus;
        const double error = target - c;
        const float vz = jet_velocities[i].z;
        // q / jet_abate_max selects the abatement, which scales the whole lift of the jet.
        const float abatement = EvaluateCurve(curves.jet_abate, static_cast<float>(q / curves.jet_abate_max));
        const float fast = curves.fast.Evaluate(static_cast<float>(error), vz);
        const float slow = curves.slow.Evaluate(static_cast<float>(error), vz);
        const float wh = EvaluateCurve(curves.jet_height, static_cast<float>(std::min(1.0, q)));
        // Weight of the fast table. For example, hc = 1, wh = 0.5 and ws = 0.3 give (0.5 + 0.3) /
        // 2 = 0.4.
        const double blend = (static_cast<double>(hc) * wh + ws) / (static_cast<double>(hc) + 1.0);
        double lift = (((1.0 - blend) * slow + blend * fast) * hover.gravity_percent * hover.gravity + hover.gravity) *
                      abatement / 3.0;
        if (curves.degen_on_slope) lift *= hover.lift_factors[i];
        // The negated comparison also skips NaN lift. A jet without positive lift adds neither
        // force nor torque.
        if (!(lift > 0.00001)) continue;

        const Vec3& direction = hover.force_directions[i];
        force += {static_cast<float>(-lift * direction.x), static_cast<float>(-lift * direction.y),
                  static_cast<float>(-lift * direction.z)};
        // The reaction is scaled by slope_react times the smaller of the height shortfall (1 -
        // min(1, q)) and the speed fraction, plus base_react.
        const double reaction =
            -lift * (curves.slope_react * std::min(1.0 - std::min(1.0, q), static_cast<double>(speed_fraction)) +
                     curves.base_react);
        const Vec3 world_direction = state.orientation.Transform(direction);
        const Vec3 push{static_cast<float>(world_direction.x * reaction),
                        static_cast<float>(world_direction.y * reaction),
                        static_cast<float>(world_direction.z * reaction)};
        const Vec3 lever = hover.jet_points[i] - state.position;
        // The torque is taken about the body position in world space and then brought back into
        // the body frame.
        torque += state.orientation.TransformTransposed(Cross(lever, push));
    }
    // Only the vertical force and the body x and y torque are returned.
    return {{0.0f, 0.0f, force.z}, {torque.x, torque.y, 0.0f}};
}

}  // namespace quarrix::physics
