#include "physics/narrow_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/bit_hash.h"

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
    // The normal is d divided by |d|, component by component: multiplying by
    // the reciprocal 1/|d| would give 0.824163318 for y.
    const auto oblique = SphereContact({0, 0, 0}, 1.0f, {0.25f, 1.5f, 1.0f}, 1.0f);
    ASSERT_TRUE(oblique);
    const float length = std::sqrt(3.3125f);  // |d|² = 0.0625 + 2.25 + 1
    EXPECT_EQ(length, 1.82002747f);
    EXPECT_EQ(oblique->normal, (Vec3{0.25f / length, 1.5f / length, 1.0f / length}));
    EXPECT_EQ(oblique->normal.y, 0.824163377f);
    EXPECT_EQ(oblique->point, oblique->normal * (0.5f * ((length - 1.0f) + 1.0f)));
    const auto same = SphereContact({1, 2, 3}, 1.0f, {1, 2, 3}, 2.0f);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->normal, (Vec3{1, 0, 0}));
    EXPECT_EQ(same->point, (Vec3{2.5f, 2, 3}));

    // Two crossing moves meet in the middle, though both ends are apart.
    const auto moving = MovingSphereContact({-10, 0, 0}, {10, 0, 0}, 1.0f, {0, -10, 0.5f}, {0, 10, 0.5f}, 1.0f);
    ASSERT_TRUE(moving);
    // s = t = 0.5: centres (0, 0, 0) and (0, 0, 0.5), the overlap's middle at 0.25.
    EXPECT_EQ(moving->point, (Vec3{0, 0, 0.25f}));
    EXPECT_EQ(moving->normal, (Vec3{0, 0, 1}));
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

    // In a body's frame: a body turned upside down (half a turn about x, given
    // as an exact matrix) sees the same triangles mirrored, (x, y, z) ->
    // (x - 1, 1 - y, 20 - z), and the normals are not turned up.
    BodyState upside_down;
    upside_down.position = {1, 1, 20};
    upside_down.orientation.m11 = -1.0;
    upside_down.orientation.m22 = -1.0;
    const auto [l0, l1] = TerrainCellTrianglesLocal(upside_down, terrain, 0, 0, 1, 0);
    const auto mirrored = [](const Vec3& w) { return Vec3{w.x - 1, 1 - w.y, 20 - w.z}; };
    for (const auto& [local, world] : {std::pair{l0, b0}, std::pair{l1, b1}}) {
        EXPECT_EQ(local.p0, mirrored(world.p0));
        EXPECT_EQ(local.p1, mirrored(world.p1));
        EXPECT_EQ(local.p2, mirrored(world.p2));
        EXPECT_EQ(local.index, world.index);
        EXPECT_TRUE(local.has_offset);
    }
    // Both triangles of cell (1, 0) have the unnormalised world normal
    // (-2, -20, 4) = (p0 - p1) × (p2 - p0), pointing up; mirrored it is
    // (-2, 20, -4), of length sqrt(420), and points down in the body frame.
    for (const TrianglePlane& local : {l0, l1}) {
        const auto unit = [](double c) { return static_cast<float>(c / std::sqrt(420.0)); };
        EXPECT_EQ(local.normal, (Vec3{unit(-2), unit(20), unit(-4)}));
        const Vec3& n = local.normal;
        const Vec3& p = local.p0;
        EXPECT_EQ(local.offset, -((n.x * p.x + n.y * p.y) + n.z * p.z));
    }
}

// A walk over many cells of a bumpy terrain in the frames of turned bodies
// gives, cell by cell, the bits of a base point formed by the additions the
// cell's own offsets ask for: step y once per row from the first cell, then
// step x once per column.
TEST(NarrowPhase, LocalCellWalkHasTheBitsOfEachCellFormedAlone) {
    std::vector<float> heights(12 * 10);
    testing::Inputs in(0xce11);
    for (float& h : heights) h = in.NextFloat(-3, 9);
    const Terrain terrain(12, 10, 2.5f, 3.0f, heights, "bumps");
    for (int pose = 0; pose < 20; ++pose) {
        BodyState state;
        state.position = {in.NextFloat(-5, 40), in.NextFloat(-5, 40), in.NextFloat(-5, 20)};
        state.euler = {in.NextFloat(-1, 1), in.NextFloat(-1, 1), in.NextFloat(0, 6.3f)};
        state.orientation = EulerToMatrix(state.euler);
        const auto first_x = static_cast<std::int64_t>(in.Next(0, 5));
        const auto first_y = static_cast<std::int64_t>(in.Next(0, 4));
        const Mat3& m = state.orientation;
        const Vec3 first{terrain.origin_x + static_cast<float>(first_x) * terrain.dx,
                         terrain.origin_y + static_cast<float>(first_y) * terrain.dy, 0.0f};
        const Vec3 step_x = m.TransformTransposed({terrain.dx, 0, 0});
        const Vec3 step_y = m.TransformTransposed({0, terrain.dy, 0});
        LocalCellWalk walk(state, terrain, first_x, first_y);
        for (std::int64_t cy = first_y; cy < first_y + 5; ++cy) {
            for (std::int64_t cx = first_x; cx < first_x + 6; ++cx) {
                Vec3 base = m.TransformTransposed(first - state.position);
                for (std::int64_t j = first_y; j < cy; ++j) base += step_y;
                for (std::int64_t i = first_x; i < cx; ++i) base += step_x;
                const auto i = static_cast<std::uint64_t>(cx);
                const auto j = static_cast<std::uint64_t>(cy);
                const Vec3 c00 = base + m.TransformTransposed({0, 0, terrain.HeightAt(i, j)});
                const TerrainCellPair cell = walk.Cell(cx, cy);
                SCOPED_TRACE(::testing::Message() << "pose " << pose << " cell " << cx << ", " << cy);
                // Corner (cx, cy) is the first point of the first triangle.
                ASSERT_EQ(cell.first.p0, c00);
                ASSERT_EQ(cell.first, TerrainCellTrianglesLocal(state, terrain, first_x, first_y, cx, cy).first);
                ASSERT_EQ(cell.second, TerrainCellTrianglesLocal(state, terrain, first_x, first_y, cx, cy).second);
            }
        }
    }
}

TEST(NarrowPhase, ShapeBoundsAndHelpers) {
    CollisionShape box = BuildCollisionMesh({{-1, -2, -3}, {1, 2, 3}, {1, -2, 3}}, {{0, 1, 2}}, "box");
    BodyState state;
    state.position = {10, 0, 0};
    state.orientation.m00 = 0.0, state.orientation.m01 = -1.0;  // an exact quarter turn: x becomes y
    state.orientation.m10 = 1.0, state.orientation.m11 = 0.0;
    const Bounds b = ShapeWorldBounds(state, box);
    EXPECT_EQ(b.min, (Vec3{8, -1, -3}));
    EXPECT_EQ(b.max, (Vec3{12, 1, 3}));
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
    // Aᵀ·B with A's entries rounded to float first, each sum formed in double.
    const Mat3 a = EulerToMatrix({0.2f, 0.1f, 0.5f});
    const Mat3 b2 = EulerToMatrix({-0.3f, 0.4f, 2.5f});
    const Mat3 r = RelativeRotation(a, b2);
    const double af[3][3] = {{static_cast<float>(a.m00), static_cast<float>(a.m01), static_cast<float>(a.m02)},
                             {static_cast<float>(a.m10), static_cast<float>(a.m11), static_cast<float>(a.m12)},
                             {static_cast<float>(a.m20), static_cast<float>(a.m21), static_cast<float>(a.m22)}};
    const double bb[3][3] = {{b2.m00, b2.m01, b2.m02}, {b2.m10, b2.m11, b2.m12}, {b2.m20, b2.m21, b2.m22}};
    const double rr[3][3] = {{r.m00, r.m01, r.m02}, {r.m10, r.m11, r.m12}, {r.m20, r.m21, r.m22}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(rr[i][j], (af[0][i] * bb[0][j] + af[1][i] * bb[1][j]) + af[2][i] * bb[2][j]) << i << j;
        }
    }
}

}  // namespace
}  // namespace quarrix::physics
