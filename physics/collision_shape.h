#pragma once
// The collision geometry of one model: a triangle mesh in the model's local
// frame with its bounds, a bounding-volume tree over the triangles and, for
// shapes read from the older game's shape files, that file's BSP tree of
// coplanar polygon groups. A shape whose polygons gave no triangle is a set
// of points. Bodies hold their shape by value.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "physics/vector_math.h"

namespace quarrix::physics {

struct BvhNode {
    Vec3 min;  // box of all vertices of the node's triangles
    Vec3 max;
    std::int32_t left = -1;  // child node indices, -1 in a leaf
    std::int32_t right = -1;
    std::uint32_t first = 0;  // a leaf's run in triangle_order
    std::uint32_t count = 0;  // 0 in an inner node
};

struct TriangleBox {
    Vec3 min;
    Vec3 max;
};

// Bounds on the reach box the pair walk forms for one triangle of a BSP node
// when it sends the node's triangles down another shape's tree; they hold for
// every pose of the shape (see physics/walk_reach.h). Formed in the shape's
// frame against the node's plane: h is the larger distance of p1 and p2 from
// the plane through p0 along the node's normal, g0 the distance of p0 from
// the node's plane, E the longer edge from p0, D the distance of p0 from the
// plane's first corner, L the shortest edge. Each is rounded outward.
struct WalkReachBound {
    double along = 0.0;   // 1.001·(h + g0)
    double spread = 0.0;  // 1.001·(E + D)
    double slack = -1.0;  // 0.999·L - 4·h; not above 0: no bound
    double drift = 0.0;   // 4·E + 2·L
};

struct BspNode {
    std::vector<std::uint32_t> triangles;  // all in the node's plane
    std::int32_t back = -1;                // child on the negative side, -1 for none
    std::int32_t front = -1;               // child on the non-negative side
    float radius = 0.0f;                   // |half_extents|
    Vec3 half_extents;                     // of the box over the node's triangles and both children
    Vec3 centre;
    // One box per entry of `triangles`, filled by FillTrianglePlanes: where
    // the pair walk can find a crossing with that triangle, taken with the
    // plane of the node (see CrossingBox), before the rounding margin of a
    // query. A node whose list does not match has every triangle tried.
    std::vector<TriangleBox> crossing_boxes;
    // The box over the crossing boxes of this node and of every node below
    // it, filled by FillTrianglePlanes: a small triangle whose reach is apart
    // from it is recorded nowhere in that part of the tree. Unbounded until
    // then, and when any of those nodes has no boxes, a box with a NaN or a
    // plane that is not finite.
    TriangleBox subtree_box{{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()},
                            {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()}};
    // Filled by FillTrianglePlanes for the pair walk: one bound per entry of
    // `triangles` (none for a triangle index out of range), the largest
    // along, spread and drift and least slack over them, and the centre and
    // half extents of the box of their vertices. A node whose list does not
    // match has no bounds.
    std::vector<WalkReachBound> walk_bounds;
    WalkReachBound walk_bound_all;
    std::array<double, 3> walk_centre{};
    std::array<double, 3> walk_half{};
};

using TriangleIndices = std::array<std::uint32_t, 3>;

// A box in the shape's frame that holds every point where a terrain test of
// the shape can find a crossing, before the rounding margin of a query (see
// TerrainReachOf), with the counts of vertices, triangles and BSP nodes it
// was formed for. A shape whose counts no longer match, or whose inside tests
// are not bounded, is tested against every cell.
struct TerrainReach {
    TriangleBox box;
    float largest = 0.0f;  // the largest absolute coordinate of the box
    // How far the regions where a node triangle can be crossed stray from
    // the triangle's corners (in the sum of the coordinates' distances).
    float spill = 0.0f;
    std::size_t vertex_count = 0;
    std::size_t triangle_count = 0;
    std::size_t node_count = 0;
    bool bounded = false;
};

// The plane of a triangle in the shape's local frame: unit normal (zero for a
// degenerate triangle) and offset, as ShapeTriangle forms them.
struct LocalTrianglePlane {
    Vec3 normal;
    float offset = 0.0f;
};

// What lets a pose of the shape tell, without forming a triangle, that the
// triangle's crossing box in the world is bounded (see PoseTriangles): per
// triangle, the largest error of the world coordinates of its corners under
// which that holds for every pose whose matrix is close to a rotation (-1
// where it is not shown), and the largest distance of a vertex from the
// origin, rounded up. Formed for a count of vertices and triangles; a shape
// whose counts no longer match has every triangle checked at each pose.
struct BoundedCrossingLimits {
    std::vector<float> rounding;
    float vertex_reach = 0.0f;
    std::size_t vertex_count = 0;
};

struct CollisionShape {
    std::vector<Vec3> vertices;
    std::vector<TriangleIndices> triangles;     // fan triangles of the polygons, in polygon order
    std::vector<BvhNode> bvh_nodes;             // node 0 is the root; empty without triangles
    std::vector<std::uint32_t> triangle_order;  // permuted so each leaf covers a contiguous run
    std::vector<BspNode> bsp_nodes;             // depth first, node 0 the root; only from shape files
    std::vector<Vec3> points;                   // the vertices, when the polygons gave no triangle
    std::uint64_t vertex_count = 0;
    float radius = 0.0f;  // largest distance of a vertex from the local origin
    Vec3 min;             // local bounds of the vertices
    Vec3 max;
    std::string name;
    // One plane per triangle, filled by BuildCollisionMesh so that the
    // queries need not form them again; a shape whose list does not match its
    // triangles (one assembled by hand) has them formed on every use. Code
    // that changes the vertices or triangles afterwards calls
    // FillTrianglePlanes again.
    std::vector<LocalTrianglePlane> triangle_planes;
    // Filled by FillTrianglePlanes too.
    TerrainReach terrain_reach;
    // The largest absolute coordinate of a vertex (0 without vertices),
    // infinity when one is not finite or before FillTrianglePlanes: the pair
    // walk bounds the coordinates of the moved vertices by it.
    double vertex_extent = std::numeric_limits<double>::infinity();
    // Filled by FillTrianglePlanes too.
    BoundedCrossingLimits bounded_crossing;

    // The stored radius when it is above 0, else the largest vertex distance
    // from the local origin (0 without vertices).
    float BoundingRadius() const;
};

// Fan-triangulates the polygons (vertex index lists), dropping triangles with
// an index out of range, and builds the bounds, radius, points and tree.
CollisionShape BuildCollisionMesh(std::vector<Vec3> vertices, const std::vector<std::vector<std::uint32_t>>& polygons,
                                  std::string name);

// Forms the planes of all triangles into triangle_planes, the crossing
// boxes of the BSP nodes' triangles, the terrain reach and the limits of
// bounded_crossing.
void FillTrianglePlanes(CollisionShape& shape);

// Appends the tree node for triangle_order[start .. start+count) and its
// subtree; returns the node's index. Leaves hold at most 8 triangles.
std::int32_t BuildTriangleBvh(CollisionShape& shape, std::uint32_t start, std::uint32_t count);

TriangleBox TriangleBounds(const CollisionShape& shape, std::uint32_t triangle);

// Orders triangles by the centre of their bounds along one axis (0 x, 1 y,
// 2 z); equal centres by triangle index, so the tree does not depend on the
// standard library's partitioning.
struct TriangleCentreLess {
    const CollisionShape* shape;
    int axis;
    bool operator()(std::uint32_t a, std::uint32_t b) const;
};

}  // namespace quarrix::physics
