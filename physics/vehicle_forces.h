#pragma once
// The vehicle part of a step's force pass: what an awake, solid Tank- or
// Scout-set body makes of its sampled controls. Adds the drive thrust, the
// hover lift, the attitude control and the gravity share to the body's
// accumulators, sets its friction and drag for the current jet level, and
// runs the ground probe and the jump. Gravity proper, fuel regeneration and
// sleep are the step's.

#include <cstdint>
#include <vector>

#include "physics/body.h"
#include "physics/control_input.h"
#include "physics/ground_probe.h"
#include "physics/terrain.h"
#include "physics/vehicle_parameters.h"
#include "physics/world.h"

namespace quarrix::physics {

// Hover height above the maximum altitude (the jets' reach below the hull).
inline constexpr double kHoverHeightMargin = 9.813612937927246;

// What the force pass needs of the world and the step.
struct VehicleForceContext {
    // The Tank set: its turn_adjust, angular_drag and tilt_max steer every
    // vehicle, whatever its own set.
    const VehicleParameters& tank_parameters;
    const Terrain& terrain;
    const std::vector<ColliderSnapshot>& colliders;
    std::vector<Event>& events;
    std::uint64_t tick = 0;
    std::uint32_t duration_ms = 0;
    double dt = 0.0;                                // seconds
    const ColliderIndex* collider_index = nullptr;  // of `colliders`, when the caller made one
};

// One step's vehicle forces for the body `body_id` driving with the
// parameter set `parameters`. Appends events 2 (ground probe), 3 (hover
// forces, while jetting) and 9 (jump).
void ApplyVehicleForces(Body& body, const ControlSample& sample, const VehicleParameters& parameters,
                        std::uint64_t body_id, const VehicleForceContext& context);

// The drive thrust in the world frame before the slope correction: the body
// frame (a·factor·move, strafe_adjust·factor·strafe, 0), a being move_adjust
// forward and backward_adjust otherwise, turned by the Euler angles and
// capped at (move_adjust, or strafe_adjust without it) × acceleration_limit.
Vec3 DriveThrust(const VehicleTuning& tuning, float move, float strafe, double factor, const Vec3& euler);

// The downhill push: with n the horizontal part of the mean ground normal
// and w = |n| above 0.1, thrust gains k³·|thrust·n̂|·n̂ in x and y, where
// k = min(1, w/c) and c is the sine of the slope at which the push is full
// (0.70710677 for a Scout-set body, 0.76040596 otherwise).
Vec3 SlopeCorrection(const Vec3& thrust, const Vec3& mean_normal, std::uint8_t vehicle_kind);

// The thrust factor: 1, falling to 0 between maximum_velocity and 1.2 times
// it while thrust pushes along the travel; limited to 0.4 + 0.6·fuel /
// low_fuel_level while the fuel is low.
double ThrustFactor(const VehicleTuning& tuning, float move, float forward_speed, float fuel);

}  // namespace quarrix::physics
