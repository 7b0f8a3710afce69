#pragma once
// Overlap without crossing triangles (one mesh wholly inside the other) and
// the two loops that move a body until it is free again, after an impact, a
// server correction or a spawn left it inside another body or the ground.
// Both loops change only the position of the state they are given.

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/pose_triangles.h"
#include "physics/terrain.h"
#include "physics/world.h"

namespace quarrix::physics {

// The posed meshes cross, or one holds the other's origin (the one with the
// larger bounding radius is asked). False for shapes without vertices. A
// body's cache, when given, keeps its world triangles for the next test at
// the same pose; with both given, A's cache also keeps the answer for the
// same two poses and shapes.
bool ShapesIntersect(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, PoseTriangleCache* cache_a = nullptr,
                     PoseTriangleCache* cache_b = nullptr);

// Whether the world point lies inside B's closed mesh, by the parity of the
// crossings of a ray along +x. Kept as the server has it: the point's offset
// from B's position is not rotated into B's frame, so B's mesh is tested as
// if B were not rotated.
bool OriginInsideShape(const Vec3& point, const BodyState& state_b, const CollisionShape& shape_b);

// The first contact of FindPairContact; when there is none but the shapes
// intersect, a separation contact at the midpoint of the two positions with
// `normal` from B's position toward A's ((0,0,1) when they coincide).
bool FindPairOverlap(const BodyState& state_a, const CollisionShape& shape_a, const BodyState& state_b,
                     const CollisionShape& shape_b, ContactPoint& contact, PoseTriangleCache* cache_a = nullptr,
                     PoseTriangleCache* cache_b = nullptr);

// Moves A away from B along the line between them (the trigger's normal when
// they coincide), turning 10% toward straight up for every step on which A
// also touches the ground, at distances 1, 1.2, 1.44, ... (200 again once
// past 1000), at most 128 steps; the last position tried stays. The body test
// is FindPairOverlap with use_overlap, else FindPairContact. Without a valid
// terrain (or none) the ground is not tested. Nothing happens when B has no
// shape.
void PushOutOfBody(BodyState& state_a, const CollisionShape& shape_a, const TransientBody& body_b,
                   const ContactPoint& trigger, bool use_overlap, const Terrain* terrain);

// Moves A out of the terrain along the direction away from the trigger's
// point, turning 5% toward straight up per step, at the same growing
// distances, at most 128 steps.
void PushOutOfTerrain(BodyState& state_a, const CollisionShape& shape_a, const Terrain& terrain,
                      const ContactPoint& trigger);

}  // namespace quarrix::physics
