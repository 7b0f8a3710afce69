#pragma once
// Segment casts: the first thing a straight segment from a start point to an
// end point touches. World::CastSegment (in world.h) casts through the
// terrain with its border tiles and the solid bodies of a world;
// CastSegmentAgainstMesh tests one posed mesh alone.
//
// Ties keep the earlier candidate: terrain before bodies, bodies in
// ascending id order, triangles in the order they are tested.

#include <cstdint>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"

namespace quarrix::physics {

// The nearest hit of a cast; the defaults are the "no hit" result. There is
// no triangle or feature field: callers that look for one (the effects and
// the mods' form of this record name it) have the body and the point.
struct SegmentHit {
    bool hit = false;
    std::uint64_t body = 0;  // 0 for a terrain hit
    Vec3 point;
    Vec3 normal{0.0f, 0.0f, 1.0f};  // unit, facing the start of the segment
    float fraction = 1.0f;          // point = start + fraction·(end - start)

    friend bool operator==(const SegmentHit&, const SegmentHit&) = default;
};

// The nearest hit of the segment against the posed mesh, in triangle order;
// the body id is copied into a hit.
SegmentHit CastSegmentAgainstMesh(const Vec3& start, const Vec3& end, const BodyState& state,
                                  const CollisionShape& shape, std::uint64_t body_id);

// Triangle i of the shape in the world: vertices M·v + position, normal M·n
// normalised (a zero normal stays zero), offset -(normal·p0) formed in double.
TrianglePlane TransformTriangle(const BodyState& state, const CollisionShape& shape, std::uint32_t i);

}  // namespace quarrix::physics
