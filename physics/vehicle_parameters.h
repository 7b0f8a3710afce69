#pragma once
// The movement parameter sets of the two vehicle kinds (Tank, Scout): the
// tuning values the server's movement messages carry, the jet feedback
// tables and curves of the older game's movement tables, and the jet values.

#include <string>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"

namespace quarrix::physics {

// 17 doubles then 6 floats with nothing between them; the mods' movement
// tuning carries the same 160-byte block. Defaults are the Tank set's.
struct VehicleTuning {
    double turn_adjust = 4.5;
    double move_adjust = 85.0;
    double backward_adjust = 85.0;
    double strafe_adjust = 69.7;
    double maximum_velocity = 80.0;
    double low_fuel_level = 2000.0;
    double maximum_altitude = 3.25;
    double speed_height_pickup = 0.0;
    double gravity_percent = 1.0;
    double gravity = 160.0;
    double minimum_jet = 0.05;  // lower bound of a non-zero jet level
    double jet_response = 1.3;  // part of the linear damping while jetting
    double maximum_fuel = 33000.0;
    double jump_velocity = 200.0;
    double jump_acceleration = 20.0;
    double jump_fuel_cost = 6000.0;
    double fuel_regeneration = 350.0;  // per second
    float density = 6700.0f;
    float friction = 0.4f;  // while the jet level is 0
    float linear_drag = 0.2f;
    float angular_drag = 2.0f;
    float active_jet_friction = 0.1f;  // while the jet level is not 0
    float acceleration_limit = 1.0f;

    friend bool operator==(const VehicleTuning&, const VehicleTuning&) = default;
};
static_assert(sizeof(VehicleTuning) == 160, "the tuning block is exchanged as 160 bytes");

// Samples at evenly spaced points of [0, 1]: sample k of n lies at k/(n-1).
using Curve = std::vector<float>;

// Sample-wise linear interpolation; 0 for an empty curve, the end samples
// outside (0, 1).
float EvaluateCurve(const Curve& curve, float x);

// One jet feedback controller.
struct FeedbackTable {
    float abs_max_error = 1.0f;  // error that maps to 1
    float mul_error = 1.0f;
    float abs_max_prime = 1.0f;  // rate that maps to 1
    float mul_prime = 1.0f;
    float abs_out = 1.0f;  // output scale
    bool use_damper = false;
    Curve raw;  // response to the error
    Curve cor;  // response to the rate
    Curve err;  // damping of the error term by the normalised rate
    Curve prm;  // damping of the rate term by the normalised error

    // A value in [-abs_out, abs_out]: the error term shaped by raw, the rate
    // term by cor opposing the rate's sign, each damped when use_damper is set.
    float Evaluate(float error, float rate) const;

    friend bool operator==(const FeedbackTable&, const FeedbackTable&) = default;
};

struct MovementCurves {
    FeedbackTable fast;
    FeedbackTable slow;
    Curve jet_speed;
    Curve jet_height;
    Curve jet_height_consider;
    Curve jet_abate;
    Curve speed_roll;
    float max_xy_speed = 55.0f;
    float jet_abate_max = 1.5f;
    float tilt_err_mag = 1.0f;
    float roll_err_mag = 1.0f;
    float tilt_max = 0.84f;
    float roll_max = 0.9f;
    float roll_turn_fac = 0.2f;
    float roll_strafe_fac = 0.1f;
    float base_react = 0.0055f;
    float slope_react = 0.003f;
    bool degen_on_slope = true;

    friend bool operator==(const MovementCurves&, const MovementCurves&) = default;
};

struct VehicleParameters {
    VehicleTuning tuning;
    // Scales the linear damping: 2·damping_scale while the jet level is 0,
    // (jet_response + linear_drag)·damping_scale while it is not.
    float damping_scale = 1.0f;
    float zoom_gain = 0.0f;  // when positive, replaces the zoom-mode control gain
    bool always_zoomed = false;
    MovementCurves curves;

    friend bool operator==(const VehicleParameters&, const VehicleParameters&) = default;
};

// What a physics world is built from. The default holds two identical
// parameter sets with the default values and no curves.
struct VehicleDefaults {
    VehicleParameters tank;
    VehicleParameters scout;
    std::string physics_version = "0.7.0-dev";
    std::string parameter_set_id = "quarrix-recovered-vehicle-defaults-v1";

    friend bool operator==(const VehicleDefaults&, const VehicleDefaults&) = default;
};

// The sets the client carries when neither movement tables nor server values
// are at hand.
VehicleDefaults BuiltInVehicleDefaults();
MovementCurves BuiltInTankMovementCurves();
MovementCurves BuiltInScoutMovementCurves();

// The mass and inertias of the shape's bounding box. Kept as the server
// computes it: each inertia is the product, not the sum, of the two other
// squared extents, times mass/12.
MassProperties BoxMassProperties(const CollisionShape& shape, float density, float friction, float linear_drag,
                                 float angular_drag);

}  // namespace quarrix::physics
