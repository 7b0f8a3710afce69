#include "physics/narrow_phase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrix::physics {
namespace {

TrianglePlane Flat(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    CollisionShape shape = BuildCollisionMesh({p0, p1, p2}, {{0, 1, 2}}, "t");
    return ShapeTriangle(shape, 0);
}

// The triangle (0,0,0), (4,0,0), (0,4,0), normal +z.
TrianglePlane Floor() {
    return Flat({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
}

TEST(NarrowPhase, ClearedContactIsTheDefault) {
    const ContactPoint c;
    EXPECT_EQ(c.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(c.normal_alt, (Vec3{0, 0, 1}));
    EXPECT_EQ(c.normal_first, (Vec3{0, 0, -1}));
    EXPECT_EQ(c.feature_first, -1);
    EXPECT_EQ(c.feature_second, -1);
}

TEST(NarrowPhase, ShapeTriangle) {
    const TrianglePlane t = Flat({0, 0, 2}, {2, 0, 2}, {0, 2, 2});
    EXPECT_EQ(t.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(t.offset, -2.0f);
    EXPECT_TRUE(t.has_offset);
    const TrianglePlane degenerate = Flat({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(degenerate.normal, Vec3{});
    // Both distances are 0: no crossing, so a degenerate triangle never touches.
    EXPECT_FALSE(SegmentCrossesTriangle({1, 1, -1}, {1, 1, 1}, degenerate, false));
}

TEST(NarrowPhase, SegmentCrossings) {
    const TrianglePlane floor = Floor();
    struct Case {
        Vec3 a, b;
        bool xy_only, hit;
    };
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, -1}, false, true},    {{1, 1, -1}, {1, 1, 1}, false, true},
        {{1, 1, -1}, {1, 1, 0}, false, true},     // ends on the plane from below: crosses
        {{1, 1, 1}, {1, 1, 0}, false, false},     // ends on it from above: both distances non-negative
        {{0, 0, 0}, {3, 0, 0}, false, false},     // lies in the plane
        {{5, 5, 1}, {5, 5, -1}, false, false},    // misses the triangle
        {{1, 1, 1}, {1, 1, 0.5f}, false, false},  // stays above
    };
    for (const Case& c : cases) {
        const auto p = SegmentCrossesTriangle(c.a, c.b, floor, c.xy_only);
        EXPECT_EQ(p.has_value(), c.hit) << c.a.z << " " << c.b.z;
        if (p) {
            EXPECT_EQ(p->z, 0.0f);
        }
    }
    const auto p = SegmentCrossesTriangle({1, 2, 3}, {1, 2, -1}, floor, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Vec3{1, 2, 0}));
}

TEST(NarrowPhase, InsideTestsAndTheSignOfZero) {
    const TrianglePlane floor = Floor();
    EXPECT_TRUE(PointInTriangle({1, 1, 0}, floor));
    EXPECT_FALSE(PointInTriangle({3, 3, 0}, floor));
    // On the edge y = 0 the edge value is +0.0: inside.
    EXPECT_TRUE(PointInTriangle({1, 0, 0}, floor));
    // At this vertex the first edge's value comes out as -0.0: outside.
    const TrianglePlane tilted = Flat({0, 0, 0}, {1, -1, 1}, {0, -1, 0.5f});
    ASSERT_GT(tilted.normal.x, 0.0f);
    ASSERT_LT(tilted.normal.y, 0.0f);
    ASSERT_LT(tilted.normal.z, 0.0f);
    EXPECT_FALSE(PointInTriangle({0, 0, 0}, tilted));
    EXPECT_TRUE(PointInTriangle((Vec3{1, -1, 1} + Vec3{0, -1, 0.5f}) * (1.0f / 3.0f), tilted));
    // The same edge counts as inside for the xy test, and so does a vertex.
    EXPECT_TRUE(PointInTriangleXY({1, 0, 0}, floor));
    EXPECT_TRUE(PointInTriangleXY({4, 0, 7}, floor));
    EXPECT_FALSE(PointInTriangleXY({3, 3, 0}, floor));
    // A triangle wound against its normal is tested the other way round.
    TrianglePlane flipped = floor;
    std::swap(flipped.p1, flipped.p2);
    EXPECT_TRUE(PointInTriangle({1, 1, 0}, flipped));
}

TEST(NarrowPhase, TrianglesCross) {
    const TrianglePlane floor = Floor();
    const TrianglePlane wall = Flat({1, 1, -1}, {1, 1, 1}, {2, 2, 1});
    const auto p = TrianglesCross(floor, wall);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Vec3{1, 1, 0}));  // the wall's first edge p0-p1 passes through the floor
    EXPECT_FALSE(TrianglesCross(floor, Flat({0, 0, 1}, {1, 0, 1}, {0, 1, 1})));
}

TEST(NarrowPhase, CountRayCrossing) {
    // A closed tetrahedron: a point inside is crossed once by the +x ray.
    CollisionShape tetra = BuildCollisionMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}},
                                              {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, "tetra");
    int inside = 0, outside = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        CountRayCrossing(tetra, i, {0.5f, 0.7f, 0.9f}, inside);
        CountRayCrossing(tetra, i, {5, 0.7f, 0.9f}, outside);
    }
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(outside, 0);
}

TEST(NarrowPhase, BspNodeStraddles) {
    BspNode node;
    node.centre = {0, 0, 0};
    node.half_extents = {1, 1, 1};
    node.radius = std::sqrt(3.0f);
    TrianglePlane plane = Floor();  // z = 0
    EXPECT_TRUE(BspNodeStraddles(node, plane));
    plane.offset = -1.5f;  // z = 1.5: within the radius but above the box
    EXPECT_FALSE(BspNodeStraddles(node, plane));
    plane.offset = -5.0f;  // beyond the radius
    EXPECT_FALSE(BspNodeStraddles(node, plane));
    plane.offset = -1.0f;  // touching the top face: the corner value is 0, g is -1
    EXPECT_TRUE(BspNodeStraddles(node, plane));
}

TEST(NarrowPhase, SphereContacts) {
    const auto c = SphereContact({0, 0, 0}, 1.0f, {1.5f, 0, 0}, 1.0f);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->normal, (Vec3{1, 0, 0}));
    EXPECT_EQ(c->normal_opposite, (Vec3{-1, 0, 0}));
    EXPECT_EQ(c->point, (Vec3{0.75f, 0, 0}));
    EXPECT_FALSE(SphereContact({0, 0, 0}, 1.0f, {2.5f, 0, 0}, 1.0f));
    EXPECT_TRUE(SphereContact({0, 0, 0}, 1.0f, {2.0f, 0, 0}, 1.0f));  // touching
    const auto same = SphereContact({1, 2, 3}, 1.0f, {1, 2, 3}, 2.0f);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->normal, (Vec3{1, 0, 0}));
    EXPECT_EQ(same->point, (Vec3{2.5f, 2, 3}));

    // Two crossing moves meet in the middle, though both ends are apart.
    const auto moving = MovingSphereContact({-10, 0, 0}, {10, 0, 0}, 1.0f, {0, -10, 0.5f}, {0, 10, 0.5f}, 1.0f);
    ASSERT_TRUE(moving);
    EXPECT_NEAR(moving->point.z, 0.25f, 1e-6f);
    // Parallel moves: the spheres are taken at the ends.
    EXPECT_FALSE(MovingSphereContact({0, 0, 0}, {10, 0, 0}, 1.0f, {0, 5, 0}, {10, 5, 0}, 1.0f));
    // Closest approach beyond the end of a move: clamped to it.
    EXPECT_FALSE(MovingSphereContact({-10, 0, 0}, {-5, 0, 0}, 1.0f, {0, -10, 0}, {0, 10, 0}, 1.0f));
}

TEST(NarrowPhase, TerrainCellTriangles) {
    // Heights H(i, j) = i + 10·j on a 3 × 3 grid of cell size 2.
    std::vector<float> heights;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) heights.push_back(static_cast<float>(i + 10 * j));
    }
    Terrain terrain(3, 3, 2.0f, 2.0f, std::move(heights), "cells");
    const auto [a0, a1] = TerrainCellTriangles(terrain, 0, 0);  // even cell: split (x0,y0)-(x1,y1)
    EXPECT_EQ(a0.p1, (Vec3{0, 2, 10}));
    EXPECT_EQ(a0.p2, (Vec3{2, 2, 11}));
    EXPECT_EQ(a1.p0, (Vec3{2, 0, 1}));
    EXPECT_EQ(a1.index, 1u);
    EXPECT_GT(a0.normal.z, 0.0f);
    EXPECT_GT(a1.normal.z, 0.0f);
    EXPECT_FALSE(a0.has_offset);
    const auto [b0, b1] = TerrainCellTriangles(terrain, 1, 0);  // odd cell: split (x1,y0)-(x0,y1)
    EXPECT_EQ(b0.p2, (Vec3{4, 0, 2}));
    EXPECT_EQ(b1.p0, (Vec3{4, 2, 12}));
    const auto [c0, c1] = TerrainCellTriangles(terrain, 9, -3);  // clamped to cell (1, 0)
    EXPECT_EQ(c0, b0);
    EXPECT_EQ(c1, b1);

    // In a body's frame: a body turned upside down sees the same triangles
    // mirrored, and the normals are not turned up.
    BodyState upside_down;
    upside_down.position = {1, 1, 20};
    upside_down.orientation = EulerToMatrix({3.14159265f, 0, 0});
    const auto [l0, l1] = TerrainCellTrianglesLocal(upside_down, terrain, 0, 0, 1, 0);
    for (const auto& [local, world] : {std::pair{l0, b0}, std::pair{l1, b1}}) {
        const Vec3 expected = upside_down.orientation.TransformTransposed(world.p0 - upside_down.position);
        EXPECT_NEAR(local.p0.x, expected.x, 1e-4f);
        EXPECT_NEAR(local.p0.y, expected.y, 1e-4f);
        EXPECT_NEAR(local.p0.z, expected.z, 1e-4f);
        EXPECT_LT(local.normal.z, 0.0f);
        EXPECT_TRUE(local.has_offset);
        EXPECT_NEAR(Dot(local.normal, local.p2) + local.offset, 0.0f, 1e-4f);
    }
}

TEST(NarrowPhase, ShapeBoundsAndHelpers) {
    CollisionShape box = BuildCollisionMesh({{-1, -2, -3}, {1, 2, 3}, {1, -2, 3}}, {{0, 1, 2}}, "box");
    BodyState state;
    state.position = {10, 0, 0};
    state.orientation = EulerToMatrix({0, 0, 1.5707964f});  // x becomes y
    const Bounds b = ShapeWorldBounds(state, box);
    EXPECT_NEAR(b.min.x, 8.0f, 1e-5f);
    EXPECT_NEAR(b.max.y, 1.0f, 1e-5f);
    EXPECT_EQ(ShapeHeightRange(state, box).lowest, b.min.z);
    BodyState near_state;
    near_state.position = {12, 0, 0};  // touching: 10 + 2 meets 12 - 1... within
    EXPECT_TRUE(ShapeBoundsOverlap(state, box, near_state, box));
    near_state.position = {13.5f, 0, 0};
    EXPECT_FALSE(ShapeBoundsOverlap(state, box, near_state, box));
    EXPECT_FALSE(ShapeBoundsOverlap(state, box, state, CollisionShape{}));

    EXPECT_EQ(ShapeWorldVertices(BodyState{}, box), box.vertices);
    EXPECT_EQ(MotionThreshold(box), (0.8f * 2.0f) * (0.8f * 2.0f));
    EXPECT_EQ(ShapeHalfExtents(box), (Vec3{1, 2, 3}));
    EXPECT_EQ(NormalizeOrKeep({0, 3, 4}), (Vec3{0, 0.6f, 0.8f}));
    EXPECT_EQ(NormalizeOrKeep({}), Vec3{});
    const Mat3 a = EulerToMatrix({0.2f, 0.1f, 0.5f});
    const Mat3 r = RelativeRotation(a, a);
    EXPECT_NEAR(r.m00, 1.0, 1e-6);
    EXPECT_NEAR(r.m01, 0.0, 1e-6);
}

}  // namespace
}  // namespace quarrix::physics
