/*
 * Produces a record's state at other times inside a step. Advance integrates from the record's own
 * clock, and the start and end accessors each memoize one result, reused only while both the
 * impact generation and the exact time match.
 */
#include "physics/step_motion.h"

namespace quarrix::physics {

BodyState AdvanceState(const BodyState& state, double t) {
    BodyState advanced = state;
    advanced.IntegratePosition(t);
    advanced.IntegrateRotation(t);
    return advanced;
}

Vec3 EffectiveAcceleration(const BodyState& state) {
    if (state.asleep || state.kinematic) return {};
    if (!state.damping) return state.acceleration;
    return state.acceleration - state.velocity * state.mass_properties.linear_drag;
}

BodyState StepMotion::Advance(double t) const {
    if (moving && !state->asleep && t > time) return AdvanceState(*state, t - time);
    return *state;
}

BodyState StepMotion::StartStateAt(double t) {
    // When the record is not moving, is asleep, or t is not later than its clock, this returns the
    // state itself and leaves the cache alone.
    if (!moving || state->asleep || t <= time) return *state;
    if (start_cache.valid && start_cache.impact_generation == impact_generation && start_cache.time == t) {
        return start_cache.state;
    }
    start_cache = {true, impact_generation, t, Advance(t)};
    return start_cache.state;
}

BodyState StepMotion::EndStateAt(double t) {
    // Unlike StartStateAt, this caches even the plain copy that Advance returns.
    if (end_cache.valid && end_cache.impact_generation == impact_generation && end_cache.time == t) {
        return end_cache.state;
    }
    end_cache = {true, impact_generation, t, Advance(t)};
    return end_cache.state;
}

}  // namespace quarrix::physics
