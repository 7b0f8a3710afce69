/*
 * Builds and compares the keys PairAnswers keeps, capturing a pose as its shape's address plus the
 * raw bytes of position and orientation, so a lookup matches only identical bits.
 */
#include "physics/pair_answers.h"

#include <cstring>

namespace quarrix::physics {

ExactPose ExactPose::Of(const BodyState& state, const CollisionShape& shape) {
    return {&shape, state.position, state.orientation, state.unit_kind};
}

bool ExactPose::Matches(const BodyState& state, const CollisionShape& s) const {
    // The shape is compared by address, so a separate shape object with equal contents never
    // matches.
    return shape == &s && unit_kind == state.unit_kind &&
           std::memcmp(&position, &state.position, sizeof position) == 0 &&
           std::memcmp(&orientation, &state.orientation, sizeof orientation) == 0;
}

bool ExactPose::Keepable(const BodyState& state) {
    return IsFinite(state.position) && IsFinite(state.orientation);
}

}  // namespace quarrix::physics
