/*
 * Turns a body's sampled controls into force and torque added to its accumulators for one step.
 * ApplyVehicleForces first adds the gravity share and sets the jet level. With no jet it restores
 * friction and drag and, only while a jump is pressed or running, probes the support jets and runs
 * the jump. With jet it fills the hover state and probes, then adds drive thrust, the turn torque,
 * hover lift, PitchControl and YawControl in that order, logs the lift and runs the jump last. The
 * flight flags and filtered_yaw_torque carry between steps: PitchControl sets airborne for
 * YawControl and consumes the jumped flag an earlier step's jump set.
 */
#include "physics/vehicle_forces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "physics/hover_forces.h"
#include "physics/jump.h"
#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

constexpr float kTiltTargetRange = 1.4137167f;  // radians at full tilt
constexpr double kLaunchSpeed = 60.0;  // lift-off speed that counts as a launch

Vec3 Scaled(const Vec3& v, double s) {
    return {static_cast<float>(v.x * s), static_cast<float>(v.y * s), static_cast<float>(v.z * s)};
}

bool ZoomMode(const Body& body, const VehicleParameters& parameters) {
    return body.zoomed || parameters.always_zoomed;
}

void CopyJets(Body& body) {
    for (std::size_t i = 0; i < 4; ++i) {
        body.hover.jet_positions[i] = body.support_jets[i].position;
        body.hover.jet_directions[i] = body.support_jets[i].direction;
    }
}

double HoverHeight(const VehicleTuning& tuning, std::uint8_t vehicle_kind) {
    // The Scout height includes the whole speed_height_pickup whatever the speed; the
    // speed-dependent share goes to hover.speed_height_bonus.
    if (vehicle_kind == kScoutBody) return tuning.maximum_altitude + tuning.speed_height_pickup + kHoverHeightMargin;
    return tuning.maximum_altitude + kHoverHeightMargin;
}

// The pitch torque (body frame) that holds the nose at the tilt target
// while the vehicle hovers, and the flight flags that go with it.
Vec3 PitchControl(Body& body, const VehicleParameters& parameters, const VehicleParameters& tank,
                  const Vec3& hover_torque, const JetVelocities& jet_velocities) {
    BodyState& state = body.state;
    HoverState& hover = body.hover;
    FlightFlags& flight = body.flight;
    const double h = hover.hover_height;
    // A height that is not positive, or NaN, returns before any flight flag changes, so a pending
    // jumped flag waits for a later step.
    if (!(h > 0.0)) return {};

    double lowest = hover.clearance[0];
    for (std::size_t i = 1; i < 4; ++i) lowest = std::min(lowest, hover.clearance[i]);
    // l weighs the control by how far the lowest jet sits above the hover height. For example, h =
    // 10, lowest 12 and jet_abate_max 1.5 give (1.2 - 1)/0.5 = 0.4, and a jet at or below h gives
    // 0.
    double l = std::clamp((lowest / h - 1.0) / std::max(parameters.curves.jet_abate_max - 1.0, 0.01), 0.0, 1.0);

    // lift_off is the smallest of the four jets' speeds relative to their supports along the mean
    // normal.
    float lift_off = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        const float s = Dot(jet_velocities[i] - hover.support_velocity[i], hover.mean_normal);
        lift_off = i == 0 ? s : std::min(lift_off, s);
    }
    const bool jumped = flight.jumped;
    // jumped is read once and cleared. The jump runs after this call in ApplyVehicleForces, so its
    // flag acts in the next step.
    flight.jumped = false;
    if (jumped || lift_off > kLaunchSpeed) flight.launched = true;
    // A launch ends once the lowest jet is back within the hover height and at least one jet has
    // no positive speed along the normal.
    if (l == 0.0 && lift_off <= 0.0f) flight.launched = false;
    const bool airborne = l > 0.0 || flight.launched;
    flight.airborne = airborne;
    const bool zoom = ZoomMode(body, parameters);
    if (zoom || flight.launched) l = 1.0;

    // f is the nose in world coordinates, and p the horizontal direction square to its heading,
    // taken into the body frame. A nose within 0.0001 of vertical has no heading and gets no pitch
    // torque.
    const Vec3 f = state.orientation.Transform({1.0f, 0.0f, 0.0f});
    const float u = Sqrt(f.x * f.x + f.y * f.y);
    if (u < 0.0001f) return {};
    const Vec3 p = state.orientation.TransformTransposed({-f.y / u, f.x / u, 0.0f});
    const auto v = static_cast<float>(Atan2(-f.z, u));  // positive with the nose down
    const float limit = tank.curves.tilt_max * kQuarterTurn;

    // The first launched step after ground contact keeps the nose where it was. For example, v =
    // 0.3 with a captured target of 0.1 stores 0.2, and a later tilt_target of 0.1 aims at 0.3.
    if (!flight.launch_pitch_offset_active && flight.pitch_capture_armed && flight.launched) {
        flight.launch_pitch_offset = v - flight.captured_tilt_target;
        flight.pitch_capture_armed = false;
        flight.launch_pitch_offset_active = true;
    }
    // Each grounded step re-arms the capture and records the current tilt target for the next
    // launch.
    if (!airborne) {
        flight.pitch_capture_armed = true;
        flight.launch_pitch_offset_active = false;
        flight.captured_tilt_target = hover.tilt_target;
    }
    if (l == 0.0) return {};

    float base = 0.0f;
    if (flight.launch_pitch_offset_active)
        base = flight.launch_pitch_offset;
    else if (!airborne && hover.grounded[0] && hover.grounded[2])
        base = -((hover.slope[0] + hover.slope[1]) / 2.0f);
    const float target = std::clamp(base + hover.tilt_target, -limit, limit);
    // Stiffness g = 4e with damping 2√g is a critically damped loop, and the output is clamped to
    // ±e. For example, e = 2, an error of 0.1 and no spin give 0.8.
    const double e = std::max(0.0, tank.tuning.turn_adjust);
    double g = 4.0 * e;
    if (zoom) g = std::max(g, 64.0);
    const float pitch_spin = Dot(state.spin, p);
    const double i = std::clamp((target - v) * g - 2.0 * Sqrt(g) * pitch_spin, -e, e);
    // In zoom or in the air, the hover torque about p, already added by ApplyVehicleForces, is
    // cancelled so the controller alone sets pitch.
    const double m = i - ((zoom || airborne) ? Dot(hover_torque, p) : 0.0);
    // The spin term swaps the body's own angular drag about p for the Tank set's, and the whole is
    // scaled by l.
    return Scaled(p, (m + pitch_spin * (state.mass_properties.angular_drag - tank.tuning.angular_drag)) * l);
}

// Turning: in zoom mode a controller that drives the spin about the axis
// towards turn × turn_adjust / damping; otherwise only the replacement of the
// body's own angular drag about the axis by the Tank set's.
void YawControl(Body& body, const VehicleParameters& parameters, const VehicleParameters& tank, float turn,
                const Vec3& hover_torque, double dt) {
    BodyState& state = body.state;
    // Grounded and unzoomed, the axis is the body's z; otherwise it is world up in body
    // coordinates. flight.airborne is this step's value, set by PitchControl just before.
    const Vec3 axis = (!body.zoomed && !body.flight.airborne) ? Vec3{0.0f, 0.0f, 1.0f}
                                                              : InverseRotateByEuler({0.0f, 0.0f, 1.0f}, state.euler);
    const double rate = std::max(0.0, tank.tuning.turn_adjust);
    const float spin = Dot(state.spin, axis);
    const float damp = std::max(0.1f, tank.tuning.angular_drag);
    const bool zoom = ZoomMode(body, parameters);
    if (zoom) state.angular_acceleration += Scaled(axis, turn * rate);

    // d is the raw yaw torque minus its low-passed value with time constant 0.45 s; dt = 0.045
    // moves the filter about 9.5% of the way. d counts only for an always-zoomed set that is not
    // zoomed.
    const float yaw = std::clamp(0.25f * Dot(hover_torque, axis), -0.3f, 0.3f);
    float d = yaw - body.filtered_yaw_torque;
    body.filtered_yaw_torque = static_cast<float>(body.filtered_yaw_torque + (1.0 - Exp(-dt / 0.45)) * d);
    if (!(parameters.always_zoomed && !body.zoomed)) d = 0.0f;

    // Used only in zoom, and there replaced by 12 unless the zoom comes from always_zoomed alone
    // with turn near 0.
    double gain = parameters.zoom_gain > 0.0f ? parameters.zoom_gain : (body.vehicle_kind == kScoutBody ? 4.0 : 2.5);
    const float own_drag = state.mass_properties.angular_drag;
    double y = 0.0;
    if (zoom) {
        if (body.zoomed || std::fabs(turn) > 1e-5f) gain = 12.0;
        // x steers spin towards turn·rate/damp and equals turn·rate at that spin. For example,
        // turn 0.5, rate 2 and damp 1 give target 1 and x = 1.
        const double x = std::clamp((turn * rate / damp - spin) * gain + damp * spin, -rate, rate);
        // Subtracting the accumulated component sets the total along the axis to (own_drag -
        // damp)·spin + x + d. This drops the turn term added above and the hover torque about the
        // axis.
        y = (own_drag - damp) * spin + x + d - Dot(state.angular_acceleration, axis);
    } else {
        y = (own_drag - damp) * spin;
    }
    state.angular_acceleration += Scaled(axis, y);
}

}  // namespace

double ThrustFactor(const VehicleTuning& tuning, float move, float forward_speed, float fuel) {
    double factor = 1.0;
    const double top = tuning.maximum_velocity;
    const double speed = std::fabs(forward_speed);
    // Only thrust along the travel above top speed is cut. For example, top 40 and speed 44 give
    // (0.2 - 0.1)/0.2 = 0.5, and 48 or more gives 0.
    if (move != 0.0f && forward_speed != 0.0f && (move > 0.0f) == (forward_speed > 0.0f) && speed > top)
        factor = (0.2 - std::min(0.2, (speed - top) / top)) / 0.2;
    // Fuel at half the low level caps the factor at 0.7.
    if (fuel < tuning.low_fuel_level) factor = std::min(factor, fuel * 0.6 / tuning.low_fuel_level + 0.4);
    return factor;
}

Vec3 DriveThrust(const VehicleTuning& tuning, float move, float strafe, double factor, const Vec3& euler) {
    const double forward = move > 0.0f ? tuning.move_adjust : tuning.backward_adjust;
    const Vec3 local{static_cast<float>(forward * factor * move), static_cast<float>(tuning.strafe_adjust * factor * strafe),
                     0.0f};
    Vec3 thrust = RotateByEuler(local, euler);
    const double reach = tuning.move_adjust != 0.0 ? tuning.move_adjust : tuning.strafe_adjust;
    const auto cap = static_cast<float>(reach * tuning.acceleration_limit);
    const float length = Length(thrust);
    // A thrust of length 20 against a cap of 10 is halved, keeping its direction.
    if (length > cap) thrust *= cap / length;
    return thrust;
}

Vec3 SlopeCorrection(const Vec3& thrust, const Vec3& mean_normal, std::uint8_t vehicle_kind) {
    const float w = Sqrt(mean_normal.x * mean_normal.x + mean_normal.y * mean_normal.y);
    // For a unit normal, w is the sine of the slope; flat ground and NaN leave thrust unchanged.
    if (!(w > 0.1f)) return thrust;
    const float full = vehicle_kind == kScoutBody ? 0.70710677f : 0.76040596f;
    const float k = std::min(1.0f, w / full);
    const float nx = mean_normal.x / w;
    const float ny = mean_normal.y / w;
    // The absolute value makes the push point along n̂ whatever the thrust's direction. For
    // example, a Scout on w = 0.35 gets k ≈ 0.495 and k³ ≈ 0.121.
    const float push = k * k * k * std::fabs(thrust.x * nx + thrust.y * ny);
    return {thrust.x + push * nx, thrust.y + push * ny, thrust.z};
}

void ApplyVehicleForces(Body& body, const ControlSample& sample, const VehicleParameters& parameters,
                        std::uint64_t body_id, const VehicleForceContext& context) {
    BodyState& state = body.state;
    HoverState& hover = body.hover;
    const VehicleTuning& tuning = parameters.tuning;
    const VehicleParameters& tank = context.tank_parameters;

    // The step adds gravity itself; this adds the share (1 - gravity_percent)·gravity, which is
    // nothing when gravity_percent is 1.
    state.acceleration.z = static_cast<float>(state.acceleration.z + (1.0 - tuning.gravity_percent) * tuning.gravity);

    float jet = sample.jet;
    // A nonzero jet is raised to minimum_jet, so 0.1 with a minimum of 0.3 becomes 0.3. Zero stays
    // zero and selects the branch below.
    if (jet != 0.0f) jet = static_cast<float>(std::max<double>(jet, tuning.minimum_jet));
    body.jet_level = jet;

    auto run_jump = [&] {
        if (ApplyJump(state, hover, parameters, sample.jump_pressed, sample.jump_sequence, body.jump_active,
                      body.fuel, body_id, context.tick, context.duration_ms, context.events))
            body.flight.jumped = true;
    };

    if (jet == 0.0f) {
        state.mass_properties.friction = body.base_mass_properties.friction;
        state.mass_properties.linear_drag = 2.0f * parameters.damping_scale;
        // Without a jump the step ends with no probe. With one, the probe runs first so ApplyJump
        // gets this step's hover state.
        if (!sample.jump_pressed && !body.jump_active) return;
        CopyJets(body);
        hover.hover_height = HoverHeight(tuning, body.vehicle_kind);
        ProbeSupportJets(hover, body, context.terrain, context.colliders, body_id, context.tick, context.duration_ms,
                         context.events, context.collider_index);
        run_jump();
        return;
    }

    state.mass_properties.friction = tuning.active_jet_friction;
    CopyJets(body);
    const float forward_speed = Dot(state.velocity, state.orientation.Transform({1.0f, 0.0f, 0.0f}));
    double bonus = 0.0;
    const double pickup_speed = 0.8 * tuning.maximum_velocity;
    // For example, maximum_velocity 50 and forward speed 20 give share 0.5 and a quarter of
    // speed_height_pickup.
    if (body.vehicle_kind == kScoutBody && forward_speed > 0.0f && pickup_speed > 0.0) {
        const double share = std::min(1.0, forward_speed / pickup_speed);
        bonus = share * share * tuning.speed_height_pickup;
    }
    hover.speed_height_bonus = bonus;
    hover.maximum_altitude = tuning.maximum_altitude;
    hover.hover_height = HoverHeight(tuning, body.vehicle_kind);
    hover.gravity_percent = tuning.gravity_percent;
    hover.gravity = tuning.gravity;
    hover.jet_level = jet;

    ProbeSupportJets(hover, body, context.terrain, context.colliders, body_id, context.tick, context.duration_ms,
                     context.events, context.collider_index);
    // Normalizes the speed the probe left in hover.speed, capped at 1, for the roll curve below.
    hover.speed = std::min(1.0f, hover.speed / parameters.curves.max_xy_speed);

    const double factor = ThrustFactor(tuning, sample.move, forward_speed, body.fuel);
    state.mass_properties.linear_drag =
        static_cast<float>((tuning.jet_response + body.base_mass_properties.linear_drag) * parameters.damping_scale);
    const Vec3 thrust =
        SlopeCorrection(DriveThrust(tuning, sample.move, sample.strafe, factor, state.euler), hover.mean_normal,
                        body.vehicle_kind);
    state.acceleration += thrust;

    // Outside zoom the turn is a plain torque about world up in body coordinates; in zoom
    // YawControl drives it.
    if (!ZoomMode(body, parameters))
        state.angular_acceleration +=
            InverseRotateByEuler({0.0f, 0.0f, static_cast<float>(tank.tuning.turn_adjust * sample.turn)}, state.euler);

    // A tilt of 1 asks for 1.4137167 rad, which PitchControl adds to its base and clamps to
    // ±tilt_max·kQuarterTurn.
    hover.tilt_target = sample.tilt * kTiltTargetRange;
    const float strafe_share = body.vehicle_kind == kScoutBody ? 0.8f : 1.0f;
    const MovementCurves& curves = parameters.curves;
    hover.roll_command = std::clamp(EvaluateCurve(curves.speed_roll, hover.speed) *
                                            (strafe_share * curves.roll_strafe_fac * sample.strafe +
                                             curves.roll_turn_fac * sample.turn) +
                                        sample.roll,
                                    -1.0f, 1.0f);

    // The forces change accelerations only: the velocities at the jets serve
    // the hover and the pitch control alike.
    const JetVelocities jet_velocities = VelocitiesAtJets(state, hover);
    // Lift goes in before the attitude controls, which read lift.torque to cancel or filter it.
    const HoverForces lift = ComputeHoverForces(state, hover, curves, jet_velocities);
    state.acceleration += lift.force;
    state.angular_acceleration += lift.torque;
    state.angular_acceleration += PitchControl(body, parameters, tank, lift.torque, jet_velocities);
    YawControl(body, parameters, tank, sample.turn, lift.torque, context.dt);

    Event event;
    event.type = event_type::kHoverForces;
    event.tick = context.tick;
    event.body = body_id;
    event.value = static_cast<std::int32_t>(context.duration_ms);
    event.point = state.position;
    event.normal = hover.mean_normal;
    event.value_vector = lift.force;
    event.scalar0 = lift.torque.x;
    event.scalar1 = lift.torque.y;
    context.events.push_back(event);

    run_jump();
}

}  // namespace quarrix::physics
