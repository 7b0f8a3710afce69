#include "physics/fast_move_contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::BspBox;
using testing::BspShape;
using testing::FlatTerrain;
using testing::Posed;

const std::array<Vec3, 3> kAxes = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

// A square wall in the plane x = 0 from -h to h in y and z, one BSP node,
// normal +x; triangle 0 covers the half with z <= y.
CollisionShape Wall(float h) {
    return BspShape({{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}}, {{0, 1, 2, 3}}, "wall");
}

TEST(FastMoveContacts, OrientedBoxCornersAndFaces) {
    const OrientedBox box({1, 2, 3}, kAxes, {1, 2, 3});
    EXPECT_EQ(box.corners[0], (Vec3{0, 4, 0}));
    EXPECT_EQ(box.corners[1], (Vec3{0, 0, 0}));
    EXPECT_EQ(box.corners[6], (Vec3{2, 0, 6}));
    EXPECT_EQ(box.corners[7], (Vec3{2, 4, 6}));
    EXPECT_EQ(box.Classify({1, 2, 3}), 0u);
    EXPECT_EQ(box.Classify({5, 2, 3}), 1u);          // beyond +a0 only
    EXPECT_EQ(box.Classify({2, 2, 3}), 1u);          // on face 0 counts as outside
    EXPECT_EQ(box.Classify({-1, -1, 7}), 0b11010u);  // beyond -a0, -a1 and +a2
}

TEST(FastMoveContacts, BoxAgainstALargeHorizontalTriangle) {
    // The box from -1 to 1 against a triangle covering it in the plane z = h.
    struct Case {
        float h;
        bool touches;
        Vec3 point;  // on the box edge from corner 3 down to corner 0 (face 2)
    };
    const Case cases[] = {
        {0.5f, true, {-1, 1, 0.5f}}, {1.0f, true, {-1, 1, 1}},  // a corner on the plane: distance 0 against -2
        {1.0001f, false, {}},                                   // wholly below the plane
        {-1.0f, false, {}},                                     // the plane on the bottom face: wholly on one side
        {-3.0f, false, {}},
    };
    const OrientedBox box({}, kAxes, {1, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        Vec3 point, normal;
        const bool touches =
            TriangleBoxContact(box, kAxes, {-10, -10, c.h}, {10, -10, c.h}, {0, 10, c.h}, point, normal);
        EXPECT_EQ(touches, c.touches);
        if (touches) {
            EXPECT_EQ(point, c.point);
            EXPECT_EQ(normal, (Vec3{0, 0, 1}));
        }
    }
}

TEST(FastMoveContacts, BoxEndPoseAgainstTheTerrain) {
    // A cube of side 2 ending at (5, 2.5, 0.5), half a unit into flat ground:
    // its edge from corner 3 down to corner 0 meets the ground at (4, 3.5) in
    // the lower triangle of cell (0, 0).
    const Terrain ground = FlatTerrain(3, 3, 10.0f, 0.0f);
    const CollisionShape cube = BoxShape({-1, -1, -1}, {1, 1, 1});
    ContactPoint contact;
    ASSERT_TRUE(SweptTerrainContact(Posed({5, 2.5f, 0.5f}), {5, 2.5f, 3}, cube, ground, contact));
    EXPECT_EQ(contact.point, (Vec3{4, 3.5f, 0}));
    EXPECT_EQ(contact.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(contact.normal_alt, (Vec3{0, 0, 1}));
    EXPECT_EQ(contact.normal_first, (Vec3{0, 0, -1}));
    EXPECT_EQ(contact.feature_first, -1);
    EXPECT_EQ(contact.feature_second, 1);
    // Clear of the ground at both ends and along the way: nothing.
    ContactPoint none;
    EXPECT_FALSE(SweptTerrainContact(Posed({5, 2.5f, 1.5f}), {5, 2.5f, 3}, cube, ground, none));
    EXPECT_EQ(none, ContactPoint{});
}

TEST(FastMoveContacts, SegmentWalksTheCellsToTheHit) {
    // Flat ground at 2 on cells of 1: the segment's line leaves cell (0, 0)
    // through x = 1, then cell (1, 0) through y = 1, and meets the ground at
    // (1.4, 1.1) in the second triangle of cell (1, 1).
    const Terrain ground = FlatTerrain(5, 5, 1.0f, 2.0f);
    SegmentTerrainHit hit;
    ASSERT_TRUE(SegmentTileHit({0.5f, 0.5f, 5}, {3.5f, 2.5f, -5}, ground, hit));
    EXPECT_EQ(hit.point, (Vec3{1.4f, 1.1f, 2}));
    EXPECT_EQ(hit.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(hit.cell_x, 1);
    EXPECT_EQ(hit.cell_y, 1);
    EXPECT_EQ(hit.triangle_in_cell, 1);
    EXPECT_EQ(hit.triangle_id, 11u);
    // In the ground's plane (denominator 0) or wholly above it: no hit.
    EXPECT_FALSE(SegmentTileHit({0.5f, 0.5f, 2}, {3.5f, 2.5f, 2}, ground, hit));
    EXPECT_FALSE(SegmentTileHit({0.5f, 0.5f, 5}, {3.5f, 2.5f, 3}, ground, hit));
    EXPECT_FALSE(SegmentTileHit({0.5f, 0.5f, 5}, {3.5f, 2.5f, -5}, FlatTerrain(1, 5, 1.0f, 2.0f), hit));
}

TEST(FastMoveContacts, SegmentAcrossATileBorder) {
    // The map sits at -100, its border tile of slot 3 (x from -20 to 0, cells
    // of 0.625) flat at -20. A fast body ends far below the tile; its path,
    // tested over the map first and then the tile, meets the tile at
    // (-4, 10.1) in the lower triangle of the odd cell (25, 16).
    Terrain map = FlatTerrain(3, 3, 10.0f, -100.0f, "pit");
    map.GenerateBorderTiles();
    map.tiles[3].heights.assign(33 * 33, -20.0f);
    const CollisionShape cube = BoxShape({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    const Vec3 start{10, 10.1f, 50};
    const Vec3 end{-10, 10.1f, -50};
    ContactPoint contact;
    ASSERT_TRUE(SweptTerrainContact(Posed(end), start, cube, map, contact));
    // The point is put one bounding radius ahead of the end along the path.
    const Vec3 travel = end - start;
    const float length = std::sqrt(travel.x * travel.x + travel.y * travel.y + travel.z * travel.z);
    EXPECT_EQ(contact.point, end + travel * (cube.radius / length));
    EXPECT_EQ(contact.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(contact.normal_first, (Vec3{0, 0, -1}));
    EXPECT_EQ(contact.feature_second, 2 * (25 * 32 + 16) + 8 + 2048 * 3);
}

TEST(FastMoveContacts, ThinWallCaughtByThePathSegment) {
    // A small cube moving 20 along x in one interval ends clear of a thin
    // wall it passed through; the segment along its path finds the wall.
    const CollisionShape wall = Wall(5);
    const CollisionShape cube = BspBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    const BodyState wall_state = Posed({});
    SweptContact result;
    ASSERT_TRUE(SweptMeshContact(wall_state, wall, wall.radius, Posed({10, 1, 0.5f}), cube, cube.radius, {-10, 1, 0.5f},
                                 result));
    EXPECT_EQ(result.first, (Vec3{1, 0, 0}));
    EXPECT_EQ(result.second, (Vec3{-1, 0, 0}));
    EXPECT_EQ(result.point, (Vec3{10 + 20 * (cube.radius / 20), 1, 0.5f}));
    // A path that passes beside the wall finds nothing.
    EXPECT_FALSE(SweptMeshContact(wall_state, wall, wall.radius, Posed({10, 6, 0.5f}), cube, cube.radius,
                                  {-10, 6, 0.5f}, result));

    // The segment itself, in the wall's frame and in the world.
    Vec3 point, normal;
    ASSERT_TRUE(SegmentBspHit(wall, 0, {-10, 1, 0.5f}, {10, 1, 0.5f}, point, normal, 0));
    EXPECT_EQ(point, (Vec3{0, 1, 0.5f}));
    EXPECT_EQ(normal, (Vec3{1, 0, 0}));
    ASSERT_TRUE(SegmentShapeHit(Posed({100, 0, 0}), wall, {90, 1, 0.5f}, {110, 1, 0.5f}, point, normal));
    EXPECT_EQ(point, (Vec3{100, 1, 0.5f}));
    EXPECT_FALSE(SegmentShapeHit(Posed({}), BoxShape({-1, -1, -1}, {1, 1, 1}), {-10, 0, 0}, {10, 0, 0}, point,
                                 normal));  // no BSP tree
}

TEST(FastMoveContacts, EndPoseBoxAgainstTheWall) {
    // A cube of side 2 ending across the wall: its edge from corner 0 to
    // corner 4 passes through the wall at (0, 2, -0.5), reported as face 1.
    const CollisionShape wall = Wall(5);
    const CollisionShape cube = BspBox({-1, -1, -1}, {1, 1, 1});
    SweptContact result;
    ASSERT_TRUE(SweptMeshContact(Posed({}), wall, wall.radius, Posed({0.5f, 1, 0.5f}), cube, cube.radius,
                                 {-10, 1, 0.5f}, result));
    EXPECT_EQ(result.first, (Vec3{1, 0, 0}));
    EXPECT_EQ(result.second, (Vec3{-1, 0, 0}));
    EXPECT_EQ(result.point, (Vec3{0, 2, -0.5f}));
}

TEST(FastMoveContacts, ContainedTriangleGivesAVertexAndTheDirectionOfTravel) {
    // A small wall wholly inside the end-pose box of a big cube: no edge
    // crosses, so the contact is the wall's first vertex, with the moving
    // body's direction of travel as normal. The vertex is put into the world
    // with the transposed matrix of the resting body (a quarter turn about z).
    const CollisionShape wall = Wall(0.125f);
    const CollisionShape cube = BspBox({-2, -2, -2}, {2, 2, 2});
    BodyState resting = Posed({0, 0, 0});
    resting.orientation = Mat3{0, -1, 0, 1, 0, 0, 0, 0, 1};
    BodyState moving = Posed({0.5f, 0, 0});
    moving.velocity = {3, 0, 0};
    SweptContact result;
    ASSERT_TRUE(SweptMeshContact(resting, wall, wall.radius, moving, cube, cube.radius, {-1, 0, 0}, result));
    EXPECT_EQ(result.second, (Vec3{1, 0, 0}));
    EXPECT_EQ(result.first, (Vec3{-1, 0, 0}));
    EXPECT_EQ(result.point, (Vec3{-0.125f, 0, -0.125f}));  // the matrix itself gives (0.125, 0, -0.125)
}

}  // namespace
}  // namespace quarrix::physics

namespace quarrix::physics {
namespace {

TEST(FastMoveContacts, DeepBspTreesAreWalkedOnlyToADepthLimit) {
    // 3000 small walls across the x axis, each its own node, chained through
    // their back children. The walks stop 1024 levels down instead of
    // recursing 3000 deep.
    std::vector<Vec3> vertices;
    std::vector<std::vector<std::uint32_t>> polygons;
    for (std::uint32_t k = 0; k < 3000; ++k) {
        const float x = 0.25f * static_cast<float>(k);
        vertices.insert(vertices.end(), {{x, -1, -1}, {x, 1, -1}, {x, 0, 1}});
        polygons.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    const CollisionShape chain = BspShape(vertices, polygons, "chain");
    ASSERT_EQ(chain.bsp_nodes.size(), 3000u);
    Vec3 point, normal;
    EXPECT_TRUE(SegmentShapeHit(Posed({}), chain, {-1, 0, 0}, {800, 0, 0}, point, normal));
    EXPECT_LE(point.x, 0.25f * 1024);
    SweptContact swept;
    EXPECT_TRUE(SweptMeshContact(Posed({}), chain, chain.radius, Posed({5.1f, 0, 0}),
                                 BspBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), 0.87f, {4, 0, 0}, swept));
}

}  // namespace
}  // namespace quarrix::physics
