#pragma once
// Where two posed bodies touch. Two upright tanks stacked on each other give
// one synthetic contact (feature_first -33) without any mesh test; otherwise
// the meshes are tested triangle against triangle, through both BSP trees
// when both bodies have one, else through the bigger body's triangle tree.
//
// Body A is the first object of every record: `normal` points from B toward
// A, `feature_first` is A's triangle and `feature_second` B's. `normal` is
// always taken from the smaller body's surface, `normal_alt` from the bigger
// one's.

#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"

namespace quarrix::physics {

// The feature_first of the stacking contact.
inline constexpr std::int32_t kStackingFeature = -33;

// Appends the contacts of A against B to `list` (callers pass an empty one)
// and returns whether the list holds any. With first_only it stops at the
// first record.
bool CollectPairContacts(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                         const CollisionShape& shape_b, bool first_only, std::vector<ContactPoint>& list);

// The first contact of A against B in its single-contact form; `contact` is
// left as it was when there is none.
bool FindPairContact(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, ContactPoint& contact);

// The length of the vector of max(|min|, |max|) per axis of the local
// bounds: the bigger body of a pair is queried in its own frame.
float ShapeBoxSize(const CollisionShape& shape);

}  // namespace quarrix::physics
