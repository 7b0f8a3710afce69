#pragma once
// Contact tests for a body that moved far within one sweep interval (its
// centre moved at least MotionThreshold): a test at the end pose alone could
// miss an obstacle the body passed through. Two checks combine: an oriented
// box standing for the body at its end pose, tested against the obstacle's
// triangles, and the segment along which the body's origin moved, cast
// against the obstacle. The obstacle is a body with a BSP tree or the
// terrain. The BSP segment cast also serves the vehicle forces' rays.

#include <array>
#include <cstdint>
#include <optional>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/terrain.h"

namespace quarrix::physics {

// A box in the frame of the obstacle being tested. Corner k takes the signs
// (s0, s1, s2) of the table below; face k's plane gives normal·p + offset > 0
// outside it.
//
//   corner: 0 (-,+,-)  1 (-,-,-)  2 (-,-,+)  3 (-,+,+)
//           4 (+,+,-)  5 (+,-,-)  6 (+,-,+)  7 (+,+,+)
//   face:   0 +a0  1 -a0  2 +a1  3 -a1  4 +a2  5 -a2
struct OrientedBox {
    std::array<Vec3, 3> half_axes;  // e_k = unit axis k × half extent k
    std::array<Vec3, 8> corners;
    std::array<Vec3, 6> face_normals;
    std::array<float, 6> face_offsets;

    OrientedBox(const Vec3& centre, const std::array<Vec3, 3>& axes, const Vec3& half_extents);

    // Bit k set when p lies on or outside face k (its value has no sign bit).
    std::uint32_t Classify(const Vec3& p) const;
    // The unit axes a0, a1, a2.
    std::array<Vec3, 3> Axes() const { return {face_normals[0], face_normals[2], face_normals[4]}; }
};

// Where a box edge passes through the triangle (the face reported for that
// edge), else where a triangle edge passes through a box face. The triangle
// vertices' classification is handed back in vertex_masks when no box edge
// crosses.
bool BoxTriangleCrossing(const OrientedBox& box, const TrianglePlane& triangle, float plane_offset, Vec3& point,
                         int& face, std::array<std::uint32_t, 3>& vertex_masks);

// A triangle given relative to the centre of a box centred on the origin
// (box_axes its unit axes): false at once when the box lies wholly on one
// side of the triangle's plane; otherwise the crossing, with the triangle's
// unit normal n = (p1 - p0) × (p2 - p1) normalised.
bool TriangleBoxContact(const OrientedBox& box, const std::array<Vec3, 3>& box_axes, const Vec3& p0, const Vec3& p1,
                        const Vec3& p2, Vec3& point, Vec3& normal);

// The box of a body at `centre`, built around the origin, against the tile's
// cells under the rectangle (rows outer, columns inner); terrain vertices are
// taken relative to the centre. The contact's point is in the world.
bool BoxTileContact(const OrientedBox& box, const Vec3& centre, const Terrain& tile, float xmin, float ymin, float xmax,
                    float ymax, ContactPoint& contact);

// A box against a shape's BSP tree (both in the shape's frame). The whole
// tree is visited, back child before front; a triangle that does not cross
// but has a vertex inside the box leaves it in contained_vertex (a later one
// replaces an earlier one).
struct BoxBspQuery {
    const CollisionShape* shape = nullptr;
    OrientedBox box;
    std::optional<Vec3> contained_vertex;
};
bool BoxBspContact(BoxBspQuery& query, std::int32_t node, Vec3& point, int& face, Vec3& normal, std::int32_t depth);

// The nearest point where the segment p-q meets a triangle of the BSP tree
// (shape's local frame).
bool SegmentBspHit(const CollisionShape& shape, std::int32_t node, const Vec3& p, const Vec3& q, Vec3& point,
                   Vec3& normal, std::int32_t depth);
// The same in the world frame for a posed shape; false without a BSP tree.
bool SegmentShapeHit(const BodyState& state, const CollisionShape& shape, const Vec3& start, const Vec3& end,
                     Vec3& point, Vec3& normal);

// Where a segment meets the terrain, in the form of a surface sample.
struct SegmentTerrainHit {
    Vec3 point;
    Vec3 normal{0.0f, 0.0f, 1.0f};  // unit, pointing up
    std::int64_t cell_x = 0;
    std::int64_t cell_y = 0;
    int triangle_in_cell = 0;  // 0 or 1
    std::uint32_t triangle_id = 0;
};
bool SegmentCellHit(const Terrain& tile, const Vec3& start, const Vec3& end, std::int64_t cx, std::int64_t cy,
                    SegmentTerrainHit& hit);
// Walks the tile's cells along the segment from the start cell toward the end
// cell and reports the first hit.
bool SegmentTileHit(const Vec3& start, const Vec3& end, const Terrain& tile, SegmentTerrainHit& hit);

// The result of SweptMeshContact, all in the world frame.
struct SweptContact {
    Vec3 first;   // the obstacle's surface normal
    Vec3 second;  // the moving body's surface normal
    Vec3 point;
};

// A body that moved from moving_start_position to its end pose, against a
// resting body with a BSP tree. When the bounding spheres overlap at the end
// pose: the moving body's box against the resting tree, or, when a resting
// vertex lies inside the box, that vertex with the direction of travel as
// normal. Otherwise, or when that finds nothing, the path segment cast
// against the resting mesh; its contact point is put one bounding radius
// ahead of the end position.
bool SweptMeshContact(const BodyState& resting_state, const CollisionShape& resting_shape, float resting_radius,
                      const BodyState& moving_end_state, const CollisionShape& moving_shape, float moving_radius,
                      const Vec3& moving_start_position, SweptContact& result);

// The same against the terrain: the body's box at its end pose against every
// tile it overlaps, then the path segment across the tiles from the start
// tile to the end tile. Writes the single-contact form.
bool SweptTerrainContact(const BodyState& end_state, const Vec3& start_position, const CollisionShape& shape,
                         const Terrain& terrain, ContactPoint& contact);

}  // namespace quarrix::physics
