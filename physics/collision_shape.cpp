/*
 * Turns a vertex list and polygon index lists into a collision shape, then fills the search data
 * the collision queries read. BuildCollisionMesh fan-triangulates the polygons, takes bounds and
 * radius, and builds the bounding-volume tree by recursive median splits of triangle_order. It
 * then calls FillTrianglePlanes, which forms a plane per triangle, then a crossing box per
 * BSP-node triangle against the node's plane, then the subtree boxes bottom-up, and last the walk,
 * terrain and bounded-crossing data. FillSubtreeBoxes reads the planes and boxes formed before it,
 * so that order is fixed.
 */
#include "physics/collision_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "physics/narrow_phase.h"
#include "physics/pose_triangles.h"
#include "physics/terrain_contacts.h"
#include "physics/walk_reach.h"

namespace quarrix::physics {
namespace {

// A range of at most 8 triangles becomes a leaf. For example, 20 triangles split into 10 and 10,
// and each 10 splits into leaves of 5 and 5.
constexpr std::uint32_t kLeafTriangles = 8;

float Component(const Vec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void Widen(Vec3& low, Vec3& high, const Vec3& p) {
    low = ComponentMin(low, p);
    high = ComponentMax(high, p);
}

Vec3 Centre(const TriangleBox& box) {
    return (box.min + box.max) * 0.5f;
}

}  // namespace

// Precondition: triangle indexes shape.triangles, and its three corners index vertices.
TriangleBox TriangleBounds(const CollisionShape& shape, std::uint32_t triangle) {
    const TriangleIndices& t = shape.triangles[triangle];
    TriangleBox box{shape.vertices[t[0]], shape.vertices[t[0]]};
    Widen(box.min, box.max, shape.vertices[t[1]]);
    Widen(box.min, box.max, shape.vertices[t[2]]);
    return box;
}

bool TriangleCentreLess::operator()(std::uint32_t a, std::uint32_t b) const {
    const float ca = Component(Centre(TriangleBounds(*shape, a)), axis);
    const float cb = Component(Centre(TriangleBounds(*shape, b)), axis);
    if (ca != cb) return ca < cb;
    return a < b;
}

// The node is appended before its children, so a parent's index is below theirs. When bvh_nodes
// starts empty, the root is node 0.
std::int32_t BuildTriangleBvh(CollisionShape& shape, std::uint32_t start, std::uint32_t count) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    BvhNode node;
    // Infinite starting corners let the first Widen set the box. A range is never empty: the top
    // call needs triangles, and splitting more than 8 leaves at least 4 on each side.
    node.min = {kInfinity, kInfinity, kInfinity};
    node.max = {-kInfinity, -kInfinity, -kInfinity};
    // The centres get their own box, so the split axis follows how the centres spread rather than
    // the node's full extent.
    Vec3 centre_min = node.min;
    Vec3 centre_max = node.max;
    for (std::uint32_t k = start; k < start + count; ++k) {
        const std::uint32_t triangle = shape.triangle_order[k];
        const TriangleBox box = TriangleBounds(shape, triangle);
        Widen(node.min, node.max, box.min);
        Widen(node.min, node.max, box.max);
        const Vec3 centre = Centre(box);
        Widen(centre_min, centre_max, centre);
    }
    const auto index = static_cast<std::int32_t>(shape.bvh_nodes.size());
    shape.bvh_nodes.push_back(node);
    if (count <= kLeafTriangles) {
        shape.bvh_nodes[index].first = start;
        shape.bvh_nodes[index].count = count;
        return index;
    }
    const Vec3 extent = centre_max - centre_min;
    int axis = 0;
    // Ties go to x, then y: extents (2,2,1) pick x and (1,2,2) pick y. z is picked only when
    // strictly largest, as in (1,1,3).
    if (extent.y > extent.x && extent.y >= extent.z) {
        axis = 1;
    } else if (extent.z > extent.x && extent.z > extent.y) {
        axis = 2;
    }
    // The right half takes the odd triangle: 9 splits into 4 and 5.
    const std::uint32_t half = count / 2;
    const std::uint32_t mid = start + half;
    auto order = shape.triangle_order.begin();
    // nth_element only partitions the range. The mid-th triangle lands in place, with no larger
    // centre before it and no smaller one after, which is all the two halves need.
    std::nth_element(order + start, order + mid, order + start + count, TriangleCentreLess{&shape, axis});
    const std::int32_t left = BuildTriangleBvh(shape, start, half);
    const std::int32_t right = BuildTriangleBvh(shape, mid, count - half);
    // The node is indexed again here because the recursive push_back calls may have reallocated
    // bvh_nodes, so a reference taken earlier could be stale.
    shape.bvh_nodes[index].left = left;
    shape.bvh_nodes[index].right = right;
    return index;
}

float CollisionShape::BoundingRadius() const {
    if (radius > 0.0f) return radius;
    float largest = 0.0f;
    for (const Vec3& v : vertices) largest = std::max(largest, LengthRoundedFromDouble(v));
    return largest;
}

namespace {

// Each node's subtree_box, children before parents. A node whose child does
// not come after it in the list (not so in any tree read from a file) keeps
// the unbounded box, so a cycle cannot make a bounded one.
void FillSubtreeBoxes(CollisionShape& shape) {
    constexpr float kAll = std::numeric_limits<float>::infinity();
    const TriangleBox unbounded{{-kAll, -kAll, -kAll}, {kAll, kAll, kAll}};
    const auto count = static_cast<std::int64_t>(shape.bsp_nodes.size());
    // Reverse order gives each child, listed after its parent, its box before the parent reads it.
    for (std::int64_t k = count; k-- > 0;) {
        BspNode& node = shape.bsp_nodes[static_cast<std::size_t>(k)];
        node.subtree_box = unbounded;
        if (node.crossing_boxes.empty() || node.crossing_boxes.size() != node.triangles.size()) continue;
        // crossing_boxes is only filled when this index is below the triangle count, so the lookup
        // stays in range.
        const LocalTrianglePlane& plane = shape.triangle_planes[node.triangles.front()];
        // Unit or zero normals; finite ones keep the plane distances of
        // bounded points finite.
        const bool small_normal =
            std::fabs(plane.normal.x) <= 2.0f && std::fabs(plane.normal.y) <= 2.0f && std::fabs(plane.normal.z) <= 2.0f;
        // A NaN component fails the <= 2 test, so a NaN normal also leaves the node unbounded.
        if (!small_normal || !std::isfinite(plane.offset)) continue;
        TriangleBox box{{kAll, kAll, kAll}, {-kAll, -kAll, -kAll}};
        bool bounded = true;
        auto add = [&](const TriangleBox& b) {
            // Once a NaN is seen, bounded stays false and the box is discarded. Infinite but
            // non-NaN corners, such as the unbounded box of an out-of-range triangle, are kept.
            bounded = bounded && !std::isnan(b.min.x) && !std::isnan(b.min.y) && !std::isnan(b.min.z) &&
                      !std::isnan(b.max.x) && !std::isnan(b.max.y) && !std::isnan(b.max.z);
            box = {ComponentMin(box.min, b.min), ComponentMax(box.max, b.max)};
        };
        for (const TriangleBox& b : node.crossing_boxes) add(b);
        for (const std::int32_t child : {node.front, node.back}) {
            if (child < 0) continue;
            if (child <= k || child >= count) {
                bounded = false;
                break;
            }
            add(shape.bsp_nodes[static_cast<std::size_t>(child)].subtree_box);
        }
        if (bounded) node.subtree_box = box;
    }
}

}  // namespace

void FillTrianglePlanes(CollisionShape& shape) {
    shape.triangle_planes.clear();
    shape.triangle_planes.reserve(shape.triangles.size());
    for (const TriangleIndices& t : shape.triangles) {
        const TrianglePlane plane =
            MakeTrianglePlane(shape.vertices[t[0]], shape.vertices[t[1]], shape.vertices[t[2]], 0);
        shape.triangle_planes.push_back({plane.normal, plane.offset});
    }
    // Each node triangle as the pair walk tests it: with the normal of the
    // node's plane, its crossing points on that plane.
    for (BspNode& node : shape.bsp_nodes) {
        node.crossing_boxes.clear();
        // Nodes skipped here keep an empty crossing_boxes list, so FillSubtreeBoxes leaves them
        // unbounded.
        if (node.triangles.empty() || node.triangles.front() >= shape.triangles.size()) continue;
        const TrianglePlane first = ShapeTriangle(shape, node.triangles.front());
        // With a zero normal the inside test may accept any point.
        if (first.normal == Vec3{}) continue;
        node.crossing_boxes.reserve(node.triangles.size());
        for (const std::uint32_t d : node.triangles) {
            constexpr float kAll = std::numeric_limits<float>::infinity();
            TriangleBox box{{-kAll, -kAll, -kAll}, {kAll, kAll, kAll}};
            // An index out of range keeps the unbounded box, so the list still matches triangles
            // entry for entry.
            if (d < shape.triangles.size()) {
                TrianglePlane tri = ShapeTriangle(shape, d);
                // Only the plane is swapped for the node's; the corners stay the triangle's own.
                tri.normal = first.normal;
                tri.offset = first.offset;
                tri.has_offset = first.has_offset;
                const Bounds b = CrossingBox(tri, 0.0);
                box = {b.min, b.max};
            }
            node.crossing_boxes.push_back(box);
        }
    }
    FillSubtreeBoxes(shape);
    FillWalkReachBounds(shape);
    shape.terrain_reach = TerrainReachOf(shape);
    shape.bounded_crossing = BoundedCrossingLimitsOf(shape);
}

CollisionShape BuildCollisionMesh(std::vector<Vec3> vertices, const std::vector<std::vector<std::uint32_t>>& polygons,
                                  std::string name) {
    CollisionShape shape;
    shape.vertices = std::move(vertices);
    shape.vertex_count = shape.vertices.size();
    // Bounds start at the first vertex. With no vertices, min, max and radius keep their defaults.
    if (!shape.vertices.empty()) {
        shape.min = shape.max = shape.vertices.front();
        for (const Vec3& v : shape.vertices) {
            Widen(shape.min, shape.max, v);
            shape.radius = std::max(shape.radius, LengthRoundedFromDouble(v));
        }
    }
    for (const std::vector<std::uint32_t>& polygon : polygons) {
        // Fans from the polygon's first index: {a,b,c,d} gives (a,b,c) and (a,c,d). A polygon of
        // fewer than three indices gives no triangle.
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            const TriangleIndices triangle{polygon[0], polygon[i], polygon[i + 1]};
            // Only a triangle with an out-of-range index is dropped; the polygon's other fan
            // triangles stay.
            if (triangle[0] < shape.vertex_count && triangle[1] < shape.vertex_count &&
                triangle[2] < shape.vertex_count) {
                shape.triangles.push_back(triangle);
            }
        }
    }
    if (shape.triangles.empty()) {
        shape.points = shape.vertices;
    } else {
        const auto count = static_cast<std::uint32_t>(shape.triangles.size());
        shape.triangle_order.resize(count);
        std::iota(shape.triangle_order.begin(), shape.triangle_order.end(), 0u);
        // The returned root index is not kept because bvh_nodes is empty here, so the root is node
        // 0.
        BuildTriangleBvh(shape, 0, count);
    }
    // bsp_nodes is still empty in a shape built here, so the node loops of FillTrianglePlanes do
    // nothing.
    FillTrianglePlanes(shape);
    shape.name = std::move(name);
    return shape;
}

}  // namespace quarrix::physics
