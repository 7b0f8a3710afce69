#pragma once
// Helpers shared by the walks over a shape's two trees.
//
// BSP tree (shapes of the older game's files): a node's plane is the plane of
// the first triangle in its list; its front is the plane's non-negative side,
// decided by sign bits, so -0.0 counts as behind.
//
// Triangle tree (BVH): walked depth first from node 0, left before right.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"

namespace quarrix::physics {

// How deep a walk of a BSP tree goes at most: the tree's node count, and
// never more than 1024 levels, so a degenerate tree in a shape file (a chain
// of thousands of nodes) cannot exhaust the stack of the recursive walks.
// Shapes of the older game stay far below it.
inline constexpr std::int64_t kMaxBspDepth = 1024;

inline std::int64_t BspDepthLimit(std::size_t node_count) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(node_count), kMaxBspDepth);
}

inline bool ValidTriangle(const CollisionShape& shape, std::uint32_t triangle) {
    return triangle < shape.triangles.size();
}

// The node exists and has a plane: its list is not empty and its first
// triangle is one of the shape's. A node without a plane ends a walk.
inline bool BspNodeHasPlane(const CollisionShape& shape, std::int32_t node) {
    if (node < 0 || static_cast<std::size_t>(node) >= shape.bsp_nodes.size()) return false;
    const BspNode& n = shape.bsp_nodes[static_cast<std::size_t>(node)];
    return !n.triangles.empty() && ValidTriangle(shape, n.triangles.front());
}

// The plane of a node that has one (BspNodeHasPlane).
inline TrianglePlane BspNodePlane(const CollisionShape& shape, std::int32_t node) {
    return ShapeTriangle(shape, shape.bsp_nodes[static_cast<std::size_t>(node)].triangles.front());
}

// The normal and offset of BspNodePlane, without forming the triangle.
inline LocalTrianglePlane BspNodeLocalPlane(const CollisionShape& shape, std::int32_t node) {
    const std::uint32_t first = shape.bsp_nodes[static_cast<std::size_t>(node)].triangles.front();
    if (shape.triangle_planes.size() == shape.triangles.size()) return shape.triangle_planes[first];
    const TrianglePlane plane = ShapeTriangle(shape, first);
    return {plane.normal, plane.offset};
}

inline bool SignBitsDiffer(float a, float b) {
    return std::signbit(a) != std::signbit(b);
}

inline bool SignBitsAllEqual(float d0, float d1, float d2) {
    return std::signbit(d0) == std::signbit(d1) && std::signbit(d1) == std::signbit(d2);
}

// The points where a triangle's edges p0-p1, p0-p2 and p1-p2 pass through a
// plane, given the signed distances of its vertices, in that order and only
// for the edges whose two distances differ in sign bit. Each fraction
// d_i/(d_i - d_j) is formed in double and rounded to float.
struct PlaneCut {
    std::array<Vec3, 3> points;
    int count = 0;
};

inline PlaneCut CutByPlane(const Vec3& p0, const Vec3& p1, const Vec3& p2, float d0, float d1, float d2) {
    PlaneCut cut;
    auto add = [&](const Vec3& a, const Vec3& b, float da, float db) {
        if (!SignBitsDiffer(da, db)) return;
        const auto f = static_cast<float>(static_cast<double>(da) / (static_cast<double>(da) - db));
        cut.points[static_cast<std::size_t>(cut.count++)] = a + (b - a) * f;
    };
    add(p0, p1, d0, d1);
    add(p0, p2, d0, d2);
    add(p1, p2, d1, d2);
    return cut;
}

// Walks the triangle tree from node 0 with an explicit stack, entering a node
// only when enter(node) holds; an entered leaf (count above 0) hands its run
// of triangle_order to leaf(triangle) in run order, an entered inner node
// pushes its right child, then its left one. Child indices outside the node
// list and triangle indices outside the triangle list are skipped, and the
// walk never pops more entries than the tree has nodes.
template <typename Enter, typename Leaf>
void WalkTriangleTree(const CollisionShape& shape, Enter&& enter, Leaf&& leaf) {
    const std::size_t count = shape.bvh_nodes.size();
    if (count == 0) return;
    // The stack holds the tree's depth plus one entries at most: a small
    // array serves every tree of a few thousand triangles, a list the rest.
    constexpr std::size_t kInPlace = 64;
    std::array<std::int32_t, kInPlace> in_place;
    std::vector<std::int32_t> spilled;
    std::size_t size = 0;
    auto push = [&](std::int32_t node) {
        if (size < kInPlace) {
            in_place[size] = node;
        } else {
            spilled.push_back(node);
        }
        ++size;
    };
    push(0);
    for (std::size_t pops = 0; size != 0 && pops < count; ++pops) {
        --size;
        std::int32_t index;
        if (size < kInPlace) {
            index = in_place[size];
        } else {
            index = spilled.back();
            spilled.pop_back();
        }
        if (index < 0 || static_cast<std::size_t>(index) >= count) continue;
        const BvhNode& node = shape.bvh_nodes[static_cast<std::size_t>(index)];
        if (!enter(node)) continue;
        if (node.count > 0) {
            for (std::uint64_t k = node.first; k < std::uint64_t{node.first} + node.count; ++k) {
                if (k >= shape.triangle_order.size()) break;
                const std::uint32_t triangle = shape.triangle_order[k];
                if (ValidTriangle(shape, triangle)) leaf(triangle);
            }
            continue;
        }
        push(node.right);
        push(node.left);
    }
}

// The margin that covers single-precision rounding around two points:
// max(1, the absolute coordinates of both)·2^-16 + 0.001.
inline float RoundingMargin(const Vec3& a, const Vec3& b) {
    float m = 1.0f;
    for (const float c : {a.x, a.y, a.z, b.x, b.y, b.z}) m = std::max(m, std::fabs(c));
    return m * 0x1p-16f + 0.001f;
}

// Whether the node's box overlaps the box [low, high], touching included.
inline bool NodeOverlaps(const BvhNode& node, const Vec3& low, const Vec3& high) {
    return node.min.x <= high.x && low.x <= node.max.x && node.min.y <= high.y && low.y <= node.max.y &&
           node.min.z <= high.z && low.z <= node.max.z;
}

}  // namespace quarrix::physics
