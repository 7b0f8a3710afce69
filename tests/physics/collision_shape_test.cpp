/*
 * Tests of BuildCollisionMesh: bounds and radius, fan triangulation of polygons, dropping of
 * triangles with bad indices, the point-only fallback, and the layout of the triangle tree.
 * ExpectConsistentTree checks the tree's rules on any shape: children stored after their parent,
 * at most 8 triangles per leaf, each triangle in exactly one leaf. Strip builds separate triangles
 * with known positions along x, so the split of the tree can be checked node by node.
 */
#include "physics/collision_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace quarrix::physics {
namespace {

using Polygons = std::vector<std::vector<std::uint32_t>>;

// n separate triangles spread along x.
CollisionShape Strip(std::uint32_t n) {
    // Triangle k covers x from 2k to 2k + 1, so 9 triangles span x from 0 to 17.
    std::vector<Vec3> vertices;
    Polygons polygons;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(k) * 2.0f;
        vertices.insert(vertices.end(), {{x, 0.0f, 0.0f}, {x + 1.0f, 0.0f, 0.0f}, {x, 1.0f, 0.0f}});
        polygons.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    return BuildCollisionMesh(std::move(vertices), polygons, "strip");
}

// Every triangle lies in exactly one leaf, and every node's box holds its triangles.
void ExpectConsistentTree(const CollisionShape& shape) {
    std::multiset<std::uint32_t> seen;
    for (const BvhNode& node : shape.bvh_nodes) {
        // left ≥ 0 marks an inner node; its children lie after it, left before right.
        if (node.left >= 0) {
            EXPECT_GT(node.left, &node - shape.bvh_nodes.data());
            EXPECT_GT(node.right, node.left);
            continue;
        }
        EXPECT_LE(node.count, 8u);
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const std::uint32_t t = shape.triangle_order[k];
            seen.insert(t);
            const TriangleBox box = TriangleBounds(shape, t);
            // The leaf box must hold the triangle's box, checked here on min x and max y.
            EXPECT_LE(node.min.x, box.min.x);
            EXPECT_GE(node.max.y, box.max.y);
        }
    }
    EXPECT_EQ(seen.size(), shape.triangles.size());
    // Equal multiset and set sizes together mean no triangle is listed twice and none is missing.
    EXPECT_EQ(std::set<std::uint32_t>(seen.begin(), seen.end()).size(), shape.triangles.size());
}

TEST(CollisionShape, BoundsRadiusAndFanTriangles) {
    CollisionShape shape = BuildCollisionMesh({{1, 2, 2}, {-3, 0, 0}, {0, -1, 4}, {0, 0, 0}}, {{0, 1, 2, 3}}, "quad");
    EXPECT_EQ(shape.vertex_count, 4u);
    EXPECT_EQ(shape.min, (Vec3{-3, -1, 0}));
    EXPECT_EQ(shape.max, (Vec3{1, 2, 4}));
    // The radius is measured from the origin: (0, -1, 4) gives √17, beyond the 3 of (1, 2, 2) and
    // (-3, 0, 0).
    EXPECT_EQ(shape.radius, static_cast<float>(std::sqrt(17.0)));
    ASSERT_EQ(shape.triangles.size(), 2u);
    // The quad fans from its first vertex.
    EXPECT_EQ(shape.triangles[0], (TriangleIndices{0, 1, 2}));
    EXPECT_EQ(shape.triangles[1], (TriangleIndices{0, 2, 3}));
    // The point list is left empty when there are triangles, and there is no BSP tree without a
    // shape file.
    EXPECT_TRUE(shape.points.empty());
    EXPECT_TRUE(shape.bsp_nodes.empty());
    EXPECT_EQ(shape.name, "quad");
}

TEST(CollisionShape, InvalidIndicesDropOnlyTheirTriangles) {
    // Index 4 equals the vertex count: the fan triangles (0, 3, 4) and (0, 4, 1) go.
    CollisionShape shape =
        BuildCollisionMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4, 1}}, "broken");
    ASSERT_EQ(shape.triangles.size(), 2u);
    EXPECT_EQ(shape.triangles[1], (TriangleIndices{0, 2, 3}));
}

TEST(CollisionShape, PolygonsWithoutTrianglesGiveAPointShape) {
    // A two-index and a one-index polygon form no triangle, so every vertex becomes a point.
    CollisionShape shape = BuildCollisionMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1}}, "points");
    EXPECT_TRUE(shape.triangles.empty());
    EXPECT_TRUE(shape.bvh_nodes.empty());
    EXPECT_EQ(shape.points, shape.vertices);
    CollisionShape empty = BuildCollisionMesh({}, {}, "");
    // No vertices: radius and bounds stay at zero.
    EXPECT_EQ(empty.radius, 0.0f);
    EXPECT_EQ(empty.min, Vec3{});
}

TEST(CollisionShape, TreeShapes) {
    const CollisionShape one = Strip(1);
    // One triangle gives a single leaf as the root, marked by left = -1.
    ASSERT_EQ(one.bvh_nodes.size(), 1u);
    EXPECT_EQ(one.bvh_nodes[0].first, 0u);
    EXPECT_EQ(one.bvh_nodes[0].count, 1u);
    EXPECT_EQ(one.bvh_nodes[0].left, -1);

    const CollisionShape nine = Strip(9);
    // Nine triangles exceed a leaf's 8, so the root splits them 4 and 5, the smaller half on the
    // left.
    ASSERT_EQ(nine.bvh_nodes.size(), 3u);
    EXPECT_EQ(nine.bvh_nodes[0].left, 1);
    EXPECT_EQ(nine.bvh_nodes[0].right, 2);
    EXPECT_EQ(nine.bvh_nodes[1].count, 4u);
    EXPECT_EQ(nine.bvh_nodes[2].first, 4u);
    EXPECT_EQ(nine.bvh_nodes[2].count, 5u);
    // Split along x at the median: the left leaf holds the four leftmost.
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_LT(nine.triangle_order[k], 4u);
    EXPECT_EQ(nine.bvh_nodes[0].min, (Vec3{0, 0, 0}));
    EXPECT_EQ(nine.bvh_nodes[0].max, (Vec3{17, 1, 0}));
    ExpectConsistentTree(nine);
    // 1000 triangles make a tree several levels deep.
    ExpectConsistentTree(Strip(1000));
}

TEST(CollisionShape, EqualCentresStillGiveOneTree) {
    // Every triangle has the same centre: the split falls back to index order.
    std::vector<Vec3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Twenty copies of one triangle: 20 splits 10/10, each 10 splits 5/5, giving leaves 2, 3, 5
    // and 6 in depth-first order, filled in index order.
    Polygons polygons(20, {0, 1, 2});
    const CollisionShape a = BuildCollisionMesh(vertices, polygons, "a");
    ExpectConsistentTree(a);
    for (std::uint32_t k = 0; k < 20; ++k) {
        const std::uint32_t leaf = k < 10 ? (k < 5 ? 2u : 3u) : (k < 15 ? 5u : 6u);
        const BvhNode& node = a.bvh_nodes[leaf];
        EXPECT_TRUE(std::find(a.triangle_order.begin() + node.first, a.triangle_order.begin() + node.first + node.count,
                              k) != a.triangle_order.begin() + node.first + node.count)
            << k;
    }
}

}  // namespace
}  // namespace quarrix::physics
