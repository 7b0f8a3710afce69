#pragma once
// The kinematic state of one body and the two integrators that advance it.

#include <cstdint>

#include "physics/vector_math.h"

namespace quarrix::physics {

// Mass and material of a body (principal inertias about the body axes).
struct MassProperties {
    float mass = 1.0f;
    float inertia_x = 1.0f;
    float inertia_y = 1.0f;
    float inertia_z = 1.0f;
    float friction = 0.4f;
    float linear_drag = 0.2f;   // per second, applied to velocity while damping is on
    float angular_drag = 2.0f;  // per second, applied to spin while damping is on

    friend bool operator==(const MassProperties&, const MassProperties&) = default;
};

// Positions and velocities are in world coordinates; spin (angular velocity)
// and the angular accumulator in body coordinates.
struct BodyState {
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;  // per-step force accumulator
    Vec3 euler;         // radians, orientation = Rz·Ry·Rx
    Vec3 spin;
    Vec3 angular_acceleration;
    Mat3 orientation;
    MassProperties mass_properties;
    std::int32_t unit_kind = 5;  // the server unit kind of the entity the body stands for
    bool moving = false;         // the last step's accelerations were not negligible
    bool damping = true;
    bool kinematic = false;  // integrated without acceleration
    bool frozen = false;     // the orientation does not integrate
    double sleep_tolerance = 0.0;
    bool asleep = false;
    double rest_time = 0.0;  // seconds
    Vec3 saved_position;
    Vec3 saved_euler;
    bool supported = false;
    std::uint64_t support_body = 0;  // 0 = the terrain
    Vec3 support_position;
    Vec3 support_euler;

    // Advances orientation, Euler angles and spin by dt seconds, in sub-steps
    // of 0.04 s (or two halves of a step longer than 0.08 s).
    void IntegrateRotation(double dt);
    // Advances position and velocity by dt seconds in one go.
    void IntegratePosition(double dt);

    // The moment of inertia about `axis`: the mean of the principal inertias
    // for an axis of length up to 0.001, else |(u.x·Ix, u.y·Iy, u.z·Iz)| for
    // the unit axis u.
    float InertiaAlong(const Vec3& axis) const;
    // The changes an impulse of `magnitude` along the unit `direction` at
    // the world `point` makes, added to velocity_change and spin_change (spin
    // in the body frame); the caller adds them to the state. A frozen state
    // takes only the linear part; no mass or no inertia about the lever axis
    // takes nothing.
    void ApplyImpulse(const Vec3& point, const Vec3& direction, double magnitude, Vec3& velocity_change,
                      Vec3& spin_change) const;
    // The same with the inverse rotation by the state's angles formed
    // already (InverseEulerRotation(euler)), for many impulses in a row.
    void ApplyImpulse(const Vec3& point, const Vec3& direction, double magnitude, const InverseEulerRotation& turn,
                      Vec3& velocity_change, Vec3& spin_change) const;
    // How easily an impulse along the unit n at the world point moves the
    // body there: 1/m plus |r × n|²/I about the lever axis (1/m alone for a
    // frozen state; 0 without mass or inertia).
    double InverseEffectiveMass(const Vec3& point, const Vec3& n) const;

    // What an impulse along `direction` at the world `point` turns about,
    // formed once for many impulses there while the position stays: the
    // offset r = point - position, the lever r × direction and the inertia
    // about it. The overloads below give the bits of those above.
    struct Lever {
        Vec3 direction;
        Vec3 offset;
        Vec3 lever;
        float inertia = 0.0f;
    };
    Lever LeverAt(const Vec3& point, const Vec3& direction) const;
    void ApplyImpulse(const Lever& at, double magnitude, const InverseEulerRotation& turn, Vec3& velocity_change,
                      Vec3& spin_change) const;
    double InverseEffectiveMass(const Lever& at) const;

    friend bool operator==(const BodyState&, const BodyState&) = default;
};

// The velocity of the world point p carried by the body.
Vec3 VelocityAtPoint(const BodyState& state, const Vec3& p);

}  // namespace quarrix::physics
