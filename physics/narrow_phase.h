#pragma once
// The records every narrow-phase query exchanges and the small geometric
// tests they are built from. Pure functions: no state, no events.
//
// Sign rules kept as the server has them: PointInTriangle, BspNodeStraddles
// and the clamping of MovingSphereContact compare sign bits, so -0.0 counts
// as negative there; SegmentCrossesTriangle and PointInTriangleXY compare
// values, so 0 of either sign is non-negative.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/terrain.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

// One contact. The first object is the body being queried; `normal` points
// from the second object toward the first. The defaults are the cleared
// contact a query leaves in place when it finds nothing. The single-contact
// form of the first-contact queries is the part up to feature_second.
struct ContactPoint {
    Vec3 point;                            // world coordinates
    Vec3 normal{0.0f, 0.0f, 1.0f};         // the direction the first object is pushed
    Vec3 normal_alt{0.0f, 0.0f, 1.0f};     // the same direction taken from the other surface
    Vec3 normal_first{0.0f, 0.0f, -1.0f};  // outward normal of the first body's surface
    std::int32_t feature_first = -1;       // triangle of the first body; -33 for the stacking contact
    std::int32_t feature_second = -1;      // triangle of the second body, or a terrain triangle id
    std::int32_t crossing_kind = -1;       // which of a query's two crossing tests found it
    std::int32_t crossing_index = -1;      // start vertex of the crossing edge (0, 2 or 1), or the point number
    std::int32_t list_index = -1;          // position in the list that holds it

    friend bool operator==(const ContactPoint&, const ContactPoint&) = default;
};

// One triangle with its plane: normal·p + offset = 0 on the plane.
struct TrianglePlane {
    Vec3 p0, p1, p2;
    Vec3 normal;              // unit; zero for a degenerate triangle
    std::uint32_t index = 0;  // triangle of its shape, or 0/1 within a terrain cell
    float offset = 0.0f;
    bool has_offset = false;  // without it, signed distances are normal·(p - p0)

    friend bool operator==(const TrianglePlane&, const TrianglePlane&) = default;
};

using TerrainCellPair = std::pair<TrianglePlane, TrianglePlane>;  // index 0, then index 1

// Triangle i of the shape in its local frame.
TrianglePlane ShapeTriangle(const CollisionShape& shape, std::uint32_t i);
// The same for three given vertices: normal = (p1 - p0) × (p2 - p0), each
// component formed in double and rounded to float, normalised unless zero;
// offset -(normal·p0).
TrianglePlane MakeTrianglePlane(const Vec3& p0, const Vec3& p1, const Vec3& p2, std::uint32_t index);

// The four corners of terrain cell (i, j): x0 = origin_x + i·dx, x1 = x0 + dx
// (likewise y) and the heights H(i, j) of the terrain.
struct TerrainCellCorners {
    Vec3 c00, c10, c01, c11;
};
TerrainCellCorners CellCorners(const Terrain& terrain, std::uint64_t i, std::uint64_t j);

// The two triangles of a terrain cell in the world frame, normals up. The
// cell indices are clamped to the grid. The split follows the terrain's
// checkerboard, but for cells of equal parity Terrain::Sample numbers the
// two triangles the other way round.
TerrainCellPair TerrainCellTriangles(const Terrain& terrain, std::int64_t cx, std::int64_t cy);

// The same two triangles in the body's frame, Mᵀ·(p - position), built
// incrementally from the image of grid point (first_cx, first_cy) so that a
// sweep over many cells needs one matrix product. Normals are not turned up.
TerrainCellPair TerrainCellTrianglesLocal(const BodyState& state, const Terrain& terrain, std::int64_t first_cx,
                                          std::int64_t first_cy, std::int64_t cx, std::int64_t cy);

// The four corners of a terrain cell in the body's frame, as
// TerrainCellTrianglesLocal forms them, and which way the cell is split.
struct LocalCellCorners {
    Vec3 c00, c10, c01, c11;
    bool even = true;  // (i + j) even: the triangles (c00, c01, c11) and (c10, c00, c11)
};
// The cell's two triangles from its corners.
TerrainCellPair LocalCellTriangles(const LocalCellCorners& corners);

// TerrainCellTrianglesLocal for every cell of a rectangle, rows (y) outer
// and columns (x) inner, both ascending from the first cell: the image of the
// first grid point and the two steps are formed once, and each cell's base
// point is reached from the one before by the same additions, so every cell
// has the same bits.
class LocalCellWalk {
public:
    LocalCellWalk(const BodyState& state, const Terrain& terrain, std::int64_t first_cx, std::int64_t first_cy);
    // Cell (cx, cy): cy never falls, and within a row cx never falls.
    TerrainCellPair Cell(std::int64_t cx, std::int64_t cy);
    // Only the corners of cell (cx, cy), on the same terms.
    LocalCellCorners Corners(std::int64_t cx, std::int64_t cy);

    // What every corner is formed from: the image of the first grid point,
    // the two steps, and the height of grid point (i, j) as the corners take
    // it. A corner at height h is base + Mᵀ·(0, 0, h), each sum in float.
    const Vec3& FirstBase() const { return first_base_; }
    const Vec3& StepX() const { return step_x_; }
    const Vec3& StepY() const { return step_y_; }
    float Height(std::uint64_t i, std::uint64_t j) const { return valid_ ? terrain_.ValidHeightAt(i, j) : 0.0f; }

private:
    const Mat3& orientation_;
    const Terrain& terrain_;
    bool valid_;
    Vec3 step_x_, step_y_;
    Vec3 first_base_;
    std::int64_t first_cx_;
    std::int64_t row_ = 0, column_ = 0;
    Vec3 row_base_, base_;  // of cell (first_cx_, row_) and of (column_, row_)
};

// Signed distance of p from the triangle's plane: normal·p + offset formed in
// double when the offset is valid, else normal·(p - p0); rounded to float.
float SignedDistance(const TrianglePlane& tri, const Vec3& p);
// The same for a plane with an offset, given by its normal and offset alone.
inline float PlaneDistance(const LocalTrianglePlane& plane, const Vec3& p) {
    return static_cast<float>(static_cast<double>(plane.normal.x) * p.x + static_cast<double>(plane.normal.y) * p.y +
                              static_cast<double>(plane.normal.z) * p.z + plane.offset);
}
// Where the segment a-b passes through the triangle (the inside test in the
// xy plane when xy_only); empty when it does not.
std::optional<Vec3> SegmentCrossesTriangle(const Vec3& a, const Vec3& b, const TrianglePlane& tri, bool xy_only);
bool PointInTriangle(const Vec3& p, const TrianglePlane& tri);    // edges with value -0.0 are outside
bool PointInTriangleXY(const Vec3& p, const TrianglePlane& tri);  // edges count as inside
// The first point where an edge of t2, then of t1, passes through the other.
std::optional<Vec3> TrianglesCross(const TrianglePlane& t1, const TrianglePlane& t2);
struct EdgeCrossing {
    Vec3 point;
    std::int32_t edge_start;  // 0, 2 or 1 for the edges p0-p1, p2-p0, p1-p2
};
// The first edge of `edges` (p0-p1, p2-p0, p1-p2) that passes through `target`
// (3-D inside test).
std::optional<EdgeCrossing> FirstEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target);
struct Bounds {
    Vec3 min;
    Vec3 max;
};
// Whether two boxes may share a point, touching included; a box with a NaN
// always may.
inline bool BoundsMayMeet(const Bounds& a, const Bounds& b) {
    return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y || a.min.z > b.max.z ||
             b.min.z > a.max.z);
}
// A box that holds every point where an edge of the triangle crosses another
// triangle, or an edge of another triangle crosses this one, as the crossing
// tests compute them, when the crossing points lie on the triangle's plane
// (normal·p + offset = 0, or through p0 without an offset) and the inside test
// looks along its normal; `margin` covers the rounding (see the source).
// Unbounded when an edge may run along the normal; a triangle with a zero
// normal gets its corners' box.
// `beyond`, when given, receives how far the box reaches past the corners'
// box before the margin, 1.001·(h + g0) (0 for a zero normal), or infinity
// for an unbounded box.
Bounds CrossingBox(const TrianglePlane& t, double margin, double* beyond = nullptr);
// SegmentCrossesTriangle (3-D inside test) with the ends' distances from the
// triangle's plane given (as SignedDistance forms them), for a caller that
// knows every point the inside test accepts near the plane lies within
// `reach`: a crossing point outside it is not put to the inside test.
std::optional<Vec3> SegmentCrossesTriangleWithin(const Vec3& a, const Vec3& b, float da, float db,
                                                 const TrianglePlane& tri, const Bounds& reach);
// Whether FirstEdgeCrossing finds a crossing, for a caller that knows every
// point the inside test accepts near the target's plane lies within `reach`:
// points outside it are not put to the inside test. A NaN point is.
bool AnyEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target, const Bounds& reach);
// The same; `clear` tells whether every corner of `edges` lies further than
// `clearance` from the target's plane, all on one side (as the distances
// computed here say).
bool AnyEdgeCrossing(const TrianglePlane& edges, const TrianglePlane& target, const Bounds& reach, double clearance,
                     bool& clear);
// Whether an edge of `t` crosses `a` or an edge of `a` crosses `t`
// (AnyEdgeCrossing both ways, with a's reach and t's), for a caller that
// knows the corners of either triangle lying further than `clearance` from
// the other's plane, all on one side, leave no crossing either way: such a
// pair is passed over as soon as the distances show it.
bool AnyPairCrossing(const TrianglePlane& a, const Bounds& reach_a, const TrianglePlane& t, const Bounds& reach_t,
                     double clearance);
// Adds 1 to `counter` when the ray from p along +x hits triangle i of the shape.
void CountRayCrossing(const CollisionShape& shape, std::uint32_t i, const Vec3& p, int& counter);
// Whether the triangle's plane passes through the BSP node's box.
bool BspNodeStraddles(const BspNode& node, const TrianglePlane& tri);

struct SphereContactResult {
    Vec3 normal;           // from the first sphere toward the second
    Vec3 normal_opposite;  // -normal
    Vec3 point;            // the middle of the overlap
};
std::optional<SphereContactResult> SphereContact(const Vec3& c1, float r1, const Vec3& c2, float r2);
// The spheres at their closest approach along two straight moves.
std::optional<SphereContactResult> MovingSphereContact(const Vec3& start1, const Vec3& end1, float r1,
                                                       const Vec3& start2, const Vec3& end2, float r2);

// The box over the eight corners of the shape's local bounds under the pose.
Bounds ShapeWorldBounds(const BodyState& state, const CollisionShape& shape);
// Touching boxes overlap; a shape without vertices overlaps nothing.
bool ShapeBoundsOverlap(const BodyState& a, const CollisionShape& shape_a, const BodyState& b,
                        const CollisionShape& shape_b);
struct HeightRange {
    float lowest;
    float highest;
};
HeightRange ShapeHeightRange(const BodyState& state, const CollisionShape& shape);
// Aᵀ·B with A's entries rounded to float first: B's frame in A's frame.
Mat3 RelativeRotation(const Mat3& a, const Mat3& b);
std::vector<Vec3> ShapeWorldVertices(const BodyState& state, const CollisionShape& shape);
// v/|v| with the length in double; a zero vector is returned unchanged.
Vec3 NormalizeOrKeep(const Vec3& v);
// (0.8·smallest extent)²: a centre that moved at least this squared distance
// during a sweep interval moved far.
float MotionThreshold(const CollisionShape& shape);
// Half the first BSP node's box when there is a tree, else half the bounds.
Vec3 ShapeHalfExtents(const CollisionShape& shape);

}  // namespace quarrix::physics
