#include "physics/step_motion.h"

#include <algorithm>
#include <cstring>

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
    if (!moving || state->asleep || t <= time) return *state;
    if (start_cache.valid && start_cache.impact_generation == impact_generation && start_cache.time == t) {
        return start_cache.state;
    }
    start_cache = {true, impact_generation, t, Advance(t)};
    return start_cache.state;
}

BodyState StepMotion::EndStateAt(double t) {
    if (end_cache.valid && end_cache.impact_generation == impact_generation && end_cache.time == t) {
        return end_cache.state;
    }
    end_cache = {true, impact_generation, t, Advance(t)};
    return end_cache.state;
}

bool PairOverlapMemo::Pose::Matches(const BodyState& state, const CollisionShape& s) const {
    return shape == &s && unit_kind == state.unit_kind &&
           std::memcmp(&position, &state.position, sizeof position) == 0 &&
           std::memcmp(&orientation, &state.orientation, sizeof orientation) == 0;
}

const PairOverlapMemo::Answer* PairOverlapMemo::Recall(const BodyState& own, const CollisionShape& own_shape,
                                                       const BodyState& other,
                                                       const CollisionShape& other_shape) const {
    for (std::size_t k = 0; k < count_; ++k) {
        const Entry& e = entries_[k];
        if (e.own.Matches(own, own_shape) && e.other.Matches(other, other_shape)) return &e.answer;
    }
    return nullptr;
}

void PairOverlapMemo::Remember(const BodyState& own, const CollisionShape& own_shape, const BodyState& other,
                               const CollisionShape& other_shape, const Answer& answer) {
    if (!IsFinite(own.position) || !IsFinite(own.orientation) || !IsFinite(other.position) ||
        !IsFinite(other.orientation)) {
        return;
    }
    entries_[next_] = {{&own_shape, own.position, own.orientation, own.unit_kind},
                       {&other_shape, other.position, other.orientation, other.unit_kind},
                       answer};
    next_ = (next_ + 1) % kEntries;
    count_ = std::max(count_, next_ == 0 ? kEntries : next_);
}

}  // namespace quarrix::physics
