/*
 * Advances a body's rotation and position over a time step, and works out the velocity and spin
 * changes that an impulse at a point makes, along with its effective mass there. Rotation advances
 * in sub-steps and keeps the matrix and Euler angles in step; position advances in one update from
 * the old velocity and the drag-adjusted acceleration. The impulse entry points share one template
 * that takes the lever and the frame turn as callables, so a Lever and an InverseEulerRotation
 * formed once can serve many impulses. Results are added to accumulators the caller owns, never to
 * the state.
 */
#include "physics/body_state.h"

#include <algorithm>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// a·b + c fused in double, rounded to float.
float FusedToFloat(float a, double b, float c) {
    return static_cast<float>(FusedMultiplyAdd(a, b, c));
}

// Gives one component of a cross product, with both products taken in double before the result is
// rounded.
float CrossComponent(float a1, float b2, float a2, float b1) {
    return static_cast<float>(static_cast<double>(a1) * b2 - static_cast<double>(a2) * b1);
}

}  // namespace

void BodyState::IntegrateRotation(double dt) {
    if (frozen) {
        spin = {};
        angular_acceleration = {};
        return;
    }
    if (dt <= 0.0) return;
    // With dt 0.1 this runs two sub-steps of 0.05; with dt 0.06 it runs 0.04 and then 0.02.
    const double max_step = dt > 0.08 ? dt * 0.5 : 0.04;
    double remaining = dt;
    while (remaining > 0.0) {
        const double h = std::min(remaining, max_step);
        remaining -= h;
        const Vec3 r{static_cast<float>(spin.x * h), static_cast<float>(spin.y * h), static_cast<float>(spin.z * h)};
        // The turn uses the spin from before this sub-step's acceleration, and the Euler angles
        // are derived again from the matrix after each turn.
        orientation.MultiplyTransposedInPlace(AxisAngleMatrix(r));
        euler = MatrixToEuler(orientation);
        // A kinematic state turns at its current spin but is never accelerated or damped.
        if (kinematic) continue;
        Vec3 alpha = angular_acceleration;
        if (damping) alpha -= spin * mass_properties.angular_drag;
        spin = {FusedToFloat(alpha.x, h, spin.x), FusedToFloat(alpha.y, h, spin.y), FusedToFloat(alpha.z, h, spin.z)};
    }
}

void BodyState::IntegratePosition(double dt) {
    // A kinematic state moves at constant velocity; acceleration and drag are ignored and the
    // velocity is left unchanged.
    if (kinematic) {
        position += velocity * static_cast<float>(dt);
        return;
    }
    Vec3 a = acceleration;
    // Drag acts as an acceleration against the current velocity: linear_drag 0.2 on a velocity of
    // 10 takes 2 off.
    if (damping) a -= velocity * mass_properties.linear_drag;
    const double half_dt_squared = 0.5 * dt * dt;
    auto advance = [&](float& p, float& v, float acc) {
        // (a·(dt²/2) + v·dt) + p, the first sum fused; the velocity is the old one.
        p = static_cast<float>(FusedMultiplyAdd(acc, half_dt_squared, v * dt) + p);
        v = FusedToFloat(acc, dt, v);
    };
    advance(position.x, velocity.x, a.x);
    advance(position.y, velocity.y, a.y);
    advance(position.z, velocity.z, a.z);
}

float BodyState::InertiaAlong(const Vec3& axis) const {
    const MassProperties& m = mass_properties;
    const float length = Length(axis);
    // The mean avoids dividing by a near-zero length; inertias 1, 2 and 3 give 2.
    if (length <= 0.001f) return (m.inertia_x + m.inertia_y + m.inertia_z) / 3.0f;
    const Vec3 u{axis.x / length, axis.y / length, axis.z / length};
    // An axis of (0,0,5) gives u = (0,0,1) and returns inertia_z.
    return Length({u.x * m.inertia_x, u.y * m.inertia_y, u.z * m.inertia_z});
}

namespace {

// BodyState::ApplyImpulse, with `lever_at`() giving the lever and the inertia
// about it (asked only for a state that is not frozen) and `turn` taking the
// lever's spin into the body frame (the inverse rotation by the state's
// angles).
template <typename LeverAt, typename Turn>
void ImpulseChanges(const BodyState& s, const Vec3& direction, double magnitude, Vec3& velocity_change,
                    Vec3& spin_change, LeverAt&& lever_at, Turn&& turn) {
    const float mass = s.mass_properties.mass;
    // d·j/m per component, in double, rounded to float.
    auto linear = [&](float d) { return static_cast<float>(d * magnitude / mass); };
    // A frozen state takes only the linear change and never forms a lever; with no mass it takes
    // nothing.
    if (s.frozen) {
        if (mass > 0.0f) velocity_change += {linear(direction.x), linear(direction.y), linear(direction.z)};
        return;
    }
    const BodyState::Lever& at = lever_at();
    const Vec3& lever = at.lever;
    const float inertia = at.inertia;
    // This is checked before anything is added, so a body with no mass or no inertia about the
    // lever gains neither change.
    if (mass <= 0.0f || inertia <= 0.0f) return;
    velocity_change += {linear(direction.x), linear(direction.y), linear(direction.z)};
    auto angular = [&](float a) { return static_cast<float>(a * magnitude / inertia); };
    spin_change += turn(Vec3{angular(lever.x), angular(lever.y), angular(lever.z)});
}

}  // namespace

BodyState::Lever BodyState::LeverAt(const Vec3& point, const Vec3& direction) const {
    Lever at;
    at.direction = direction;
    at.offset = point - position;
    at.lever = Cross(at.offset, direction);
    at.inertia = InertiaAlong(at.lever);
    return at;
}

void BodyState::ApplyImpulse(const Vec3& point, const Vec3& direction, double magnitude, Vec3& velocity_change,
                             Vec3& spin_change) const {
    Lever at;
    ImpulseChanges(
        *this, direction, magnitude, velocity_change, spin_change,
        [&]() -> const Lever& { return at = LeverAt(point, direction); },
        [&](const Vec3& v) { return InverseRotateByEuler(v, euler); });
}

void BodyState::ApplyImpulse(const Vec3& point, const Vec3& direction, double magnitude,
                             const InverseEulerRotation& turn, Vec3& velocity_change, Vec3& spin_change) const {
    Lever at;
    ImpulseChanges(
        *this, direction, magnitude, velocity_change, spin_change,
        [&]() -> const Lever& { return at = LeverAt(point, direction); }, [&](const Vec3& v) { return turn.Apply(v); });
}

void BodyState::ApplyImpulse(const Lever& at, double magnitude, const InverseEulerRotation& turn,
                             Vec3& velocity_change, Vec3& spin_change) const {
    ImpulseChanges(
        *this, at.direction, magnitude, velocity_change, spin_change, [&]() -> const Lever& { return at; },
        [&](const Vec3& v) { return turn.Apply(v); });
}

double BodyState::InverseEffectiveMass(const Vec3& point, const Vec3& n) const {
    const float mass = mass_properties.mass;
    // A frozen state skips the lever, so only translation responds.
    if (frozen) return mass > 0.0f ? 1.0 / mass : 0.0;
    return InverseEffectiveMass(LeverAt(point, n));
}

double BodyState::InverseEffectiveMass(const Lever& at) const {
    const float mass = mass_properties.mass;
    if (frozen) return mass > 0.0f ? 1.0 / mass : 0.0;
    if (!(mass > 0.0f) || !(at.inertia > 0.0f)) return 0.0;
    // n·((r×n)×r) equals |r×n|² by the triple-product rule, so this is 1/m + |r×n|²/I.
    return static_cast<double>(Dot(at.direction, Cross(at.lever, at.offset))) / at.inertia + 1.0 / mass;
}

Vec3 VelocityAtPoint(const BodyState& state, const Vec3& p) {
    const double spin_squared = static_cast<double>(state.spin.x) * state.spin.x +
                                static_cast<double>(state.spin.y) * state.spin.y +
                                static_cast<double>(state.spin.z) * state.spin.z;
    // A squared spin up to 1e-5 (about 0.003 rad/s) counts as none. Otherwise the spin is turned
    // from the body frame into the world before it is crossed with the offset.
    if (state.frozen || !(spin_squared > 1e-5)) return state.velocity;
    const Vec3 w = state.orientation.Transform(state.spin);
    const Vec3 r = p - state.position;
    const Vec3 carried{CrossComponent(w.y, r.z, w.z, r.y), CrossComponent(w.z, r.x, w.x, r.z),
                       CrossComponent(w.x, r.y, w.y, r.x)};
    return state.velocity + carried;
}

}  // namespace quarrix::physics
