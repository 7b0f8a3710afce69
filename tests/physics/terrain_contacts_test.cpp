#include "physics/terrain_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::BspBox;
using testing::BspQuadY;
using testing::FlatTerrain;
using testing::Posed;

// One vertical triangle in the plane y = 0 (normal -y), given by its corners.
CollisionShape VerticalTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    return BuildCollisionMesh({p0, p1, p2}, {{0, 1, 2}}, "fin");
}

// The flat map of 3 × 3 samples, cells of 10, at height 0.
Terrain FlatMap() {
    return FlatTerrain(3, 3, 10.0f, 0.0f, "flat");
}

TEST(TerrainContacts, TerrainEdgesThroughAMeshTriangleComeFirst) {
    // A fin standing in the even cell (0, 0) at (5, 5): the cell's diagonal
    // passes through it, so each of the cell's two triangles has an edge that
    // crosses the fin at its foot (crossing kind 1).
    const CollisionShape fin = VerticalTriangle({-1, 0, -1}, {1, 0, -1}, {0, 0, 1});
    const std::vector<ContactPoint> list = CollectTileContacts(Posed({5, 5, 0}), fin, FlatMap());
    ASSERT_EQ(list.size(), 2u);
    const std::int32_t edge_start[2] = {2, 1};  // triangle 0's edge p2-p0, triangle 1's edge p1-p2
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(list[k].point, (Vec3{5, 5, 0}));
        EXPECT_EQ(list[k].normal, (Vec3{0, 1, 0}));
        EXPECT_EQ(list[k].normal_first, (Vec3{0, -1, 0}));
        EXPECT_EQ(list[k].normal_alt, (Vec3{0, 0, 1}));
        EXPECT_EQ(list[k].feature_first, 0);
        EXPECT_EQ(list[k].feature_second, k);
        EXPECT_EQ(list[k].crossing_kind, 1);
        EXPECT_EQ(list[k].crossing_index, edge_start[k]);
        EXPECT_EQ(list[k].list_index, k);
    }
}

TEST(TerrainContacts, MeshEdgeThroughATerrainTriangle) {
    // A small fin well inside the lower triangle of cell (0, 0): no terrain
    // edge reaches it, but its edge p2-p0 passes through the ground.
    const CollisionShape fin = VerticalTriangle({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f});
    const BodyState state = Posed({7, 3, 0});
    const std::vector<ContactPoint> list = CollectTileContacts(state, fin, FlatMap());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].point, (Vec3{6.75f, 3, 0}));
    EXPECT_EQ(list[0].feature_second, 1);
    EXPECT_EQ(list[0].crossing_kind, 0);
    EXPECT_EQ(list[0].crossing_index, 2);
    EXPECT_EQ(list[0].list_index, 0);

    // The first-contact form finds the same point and leaves the rest alone.
    ContactPoint first;
    first.list_index = 7;
    ASSERT_TRUE(FindTileContact(state, fin, FlatMap(), first));
    EXPECT_EQ(first.point, list[0].point);
    EXPECT_EQ(first.normal, list[0].normal);
    EXPECT_EQ(first.feature_second, 1);
    EXPECT_EQ(first.crossing_kind, -1);
    EXPECT_EQ(first.list_index, 7);
}

TEST(TerrainContacts, NoContactCases) {
    const CollisionShape fin = VerticalTriangle({-1, 0, -1}, {1, 0, -1}, {0, 0, 1});
    struct Case {
        const char* name;
        Terrain terrain;
        Vec3 position;
    };
    const Case cases[] = {
        {"above the ground", FlatMap(), {5, 5, 1.5f}},
        {"one sample on an axis", FlatTerrain(1, 3, 10.0f, 0.0f), {5, 5, 0}},
        {"cell size 0", FlatTerrain(3, 3, 0.0f, 0.0f), {5, 5, 0}},
        {"samples missing", Terrain(3, 3, 10.0f, 10.0f, std::vector<float>(8, 0.0f), "short"), {5, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CollectTerrainContacts(Posed(c.position), fin, c.terrain).empty());
        ContactPoint contact;
        EXPECT_FALSE(FindTerrainContact(Posed(c.position), fin, c.terrain, contact));
        EXPECT_EQ(contact, ContactPoint{});
    }
    // Beyond the border tiles: the clamped edge cells there are far away.
    Terrain map = FlatMap();
    map.GenerateBorderTiles();
    EXPECT_TRUE(CollectTerrainContacts(Posed({500, 5, 0}), fin, map).empty());
}

TEST(TerrainContacts, TilesAcrossABorderAreConcatenatedInSlotOrder) {
    Terrain map = FlatMap();
    map.GenerateBorderTiles();
    // A box straddling the map's low x edge: the border tile of slot 3 comes
    // first, then the map, with list_index renumbered over both.
    const CollisionShape box = BoxShape({-1, -1, -1}, {1, 1, 1});
    const BodyState state = Posed({0.2f, 10, 0});
    const auto tiles = TilesAroundBody(state, box, map);
    ASSERT_EQ(tiles[0], &map.tiles[3]);
    ASSERT_EQ(tiles[1], &map);
    ASSERT_EQ(tiles[2], nullptr);
    const std::vector<ContactPoint> border = CollectTileContacts(state, box, map.tiles[3]);
    const std::vector<ContactPoint> own = CollectTileContacts(state, box, map);
    ASSERT_FALSE(border.empty());
    ASSERT_FALSE(own.empty());
    const std::vector<ContactPoint> all = CollectTerrainContacts(state, box, map);
    ASSERT_EQ(all.size(), border.size() + own.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        ContactPoint expected = k < border.size() ? border[k] : own[k - border.size()];
        expected.list_index = static_cast<std::int32_t>(k);
        EXPECT_EQ(all[k], expected) << k;
    }
    // The border tile's triangle ids start after the map's 8 and tile 3's 2048·3.
    EXPECT_GE(all.front().feature_second, 8 + 2048 * 3);
    EXPECT_LT(all.back().feature_second, 8);

    // Inside one tile the tile's own list comes back unchanged.
    const BodyState inside = Posed({10, 10, 0});
    EXPECT_EQ(CollectTerrainContacts(inside, box, map), CollectTileContacts(inside, box, map));
}

TEST(TerrainContacts, BspNodeCutInsideANodeTriangleEndsTheNode) {
    // One node: the square in the plane y = 0 from -1 to 1. A small ground
    // triangle crossing that plane cuts it inside the square's triangle 0:
    // one record (crossing kind 1, the first cut point), and the node ends.
    const CollisionShape quad = BspQuadY(1.0f);
    const BodyState state = Posed({20, 30, 5});
    const TrianglePlane ground = MakeTrianglePlane({0, -1, 0}, {1, 1, 0}, {-1, 1, 0}, 0);
    std::vector<ContactPoint> list;
    CollectNodeContacts(state, quad, ground, 77, 0, 0, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].point, (Vec3{20.5f, 30, 5}));
    EXPECT_EQ(list[0].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(list[0].normal_first, (Vec3{0, -1, 0}));
    EXPECT_EQ(list[0].normal_alt, (Vec3{0, 0, 1}));
    EXPECT_EQ(list[0].feature_first, 0);
    EXPECT_EQ(list[0].feature_second, 77);
    EXPECT_EQ(list[0].crossing_kind, 1);
    EXPECT_EQ(list[0].crossing_index, 0);

    ContactPoint first;
    ASSERT_TRUE(FindNodeContact(state, quad, ground, 77, 0, 0, first));
    EXPECT_EQ(first.point, list[0].point);
    // A walk that starts at a node outside the tree, or deeper than the
    // tree, finds nothing.
    EXPECT_FALSE(FindNodeContact(state, quad, ground, 77, 1, 0, first));
    EXPECT_FALSE(FindNodeContact(state, quad, ground, 77, 0, 1, first));
}

TEST(TerrainContacts, BspEdgeCrossingsGiveOneRecordPerNodeTriangle) {
    // The square standing on flat ground at (7, 3): the ground triangles are
    // far bigger than the square, so their cut points miss it, and each of
    // the square's two triangles has an edge through the lower ground
    // triangle of the cell, at the square's centre.
    const CollisionShape quad = BspQuadY(1.0f);
    const std::vector<ContactPoint> list = CollectTileContacts(Posed({7, 3, 0}), quad, FlatMap());
    ASSERT_EQ(list.size(), 2u);
    const std::int32_t edge_start[2] = {2, 0};  // triangle 0: p2-p0; triangle 1: p0-p1
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(list[k].point, (Vec3{7, 3, 0}));
        EXPECT_EQ(list[k].feature_first, k);
        EXPECT_EQ(list[k].feature_second, 1);
        EXPECT_EQ(list[k].crossing_kind, 0);
        EXPECT_EQ(list[k].crossing_index, edge_start[k]);
        EXPECT_EQ(list[k].list_index, k);
    }
}

TEST(TerrainContacts, PointShapesTouchAtOrBelowTheSurface) {
    // The plane z = x over one cell; a shape of three points without
    // triangles. The first point at or below the ground is reported.
    const Terrain slope(2, 2, 10.0f, 10.0f, {0, 0, 10, 10}, "slope");
    const CollisionShape points = BuildCollisionMesh({{2, 8, 3}, {5, 2, 4.5f}, {7, 2, 1}}, {}, "points");
    ASSERT_TRUE(points.triangles.empty());
    ContactPoint contact;
    ASSERT_TRUE(FindTerrainContact(Posed({}), points, slope, contact));
    const float n = static_cast<float>(100.0 / std::sqrt(20000.0));
    EXPECT_EQ(contact.point, (Vec3{5, 2, 5}));
    EXPECT_EQ(contact.normal, (Vec3{-n, 0, n}));
    EXPECT_EQ(contact.normal_alt, (Vec3{-n, 0, n}));
    EXPECT_EQ(contact.normal_first, (Vec3{n, -0.0f, -n}));
    EXPECT_EQ(contact.feature_first, 1);
    EXPECT_EQ(contact.feature_second, 0);  // the lower triangle of the cell
    // Every point above the ground: no contact.
    ContactPoint none;
    EXPECT_FALSE(FindTerrainContact(Posed({0, 0, 10}), points, slope, none));
}

// The reach of a one-node tree: a square in z = 0 and a triangle that the
// node holds though it lies off the square's plane. The inside test looks
// along the triangle's own normal, so on the plane it accepts the triangle's
// corners moved along that normal: for the normal (0, -1, 2)/sqrt(5) a corner
// (x, y, z) lands on (x, y + z/2, 0), so (0, 2, 2) reaches y = 3 and moves by
// |dy| + |dz| = 3. A triangle turned further from the plane, or one without
// area, leaves the shape without a reach.
CollisionShape Roof(const Vec3& tilted_corner) {
    CollisionShape shape =
        BuildCollisionMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1}, tilted_corner},
                           {{0, 1, 2, 3}, {4, 5, 6}}, "roof");
    BspNode node;
    node.triangles = {0, 1, 2};
    node.centre = {1, 1.5f, 1};
    node.half_extents = {2, 2, 2};
    node.radius = Length(node.half_extents);
    shape.bsp_nodes = {node};
    FillTrianglePlanes(shape);
    return shape;
}

TEST(TerrainContacts, TheReachHoldsWhereANodeTriangleCanBeCrossed) {
    struct Case {
        const char* name;
        Vec3 tilted_corner;  // the third corner after (0, 0, 1) and (2, 0, 1)
        bool bounded;
        Vec3 max;
        float spill;
    };
    const Case cases[] = {
        {"on the plane's side", {0, 2, 2}, true, {2, 3, 2}, 3},
        {"too steep to the plane", {0, 2, 5}, false, {}, 0},
        {"without area", {4, 0, 1}, false, {}, 0},
    };
    for (const Case& c : cases) {
        const CollisionShape shape = Roof(c.tilted_corner);
        ASSERT_EQ(shape.triangles.size(), 3u);
        const TerrainReach& reach = shape.terrain_reach;
        EXPECT_EQ(reach.bounded, c.bounded) << c.name;
        if (!c.bounded) continue;
        EXPECT_EQ(reach.box.min.x, 0.0f) << c.name;
        EXPECT_EQ(reach.box.min.y, 0.0f) << c.name;
        EXPECT_EQ(reach.box.min.z, 0.0f) << c.name;
        for (const auto& [got, want] : {std::pair{reach.box.max.x, c.max.x}, std::pair{reach.box.max.y, c.max.y},
                                        std::pair{reach.box.max.z, c.max.z}, std::pair{reach.spill, c.spill}}) {
            EXPECT_GE(got, want) << c.name;
            EXPECT_NEAR(got, want, 1e-5f) << c.name;
        }
    }
}

// The roof over ground that falls toward it, the plane z = (y - 2.5)/2 in the
// body's frame: every vertex lies in front of the ground, but the ground's
// edge along y at x = 0.2 cuts the node's plane at (0.2, 2.5, 0), inside the
// region where the tilted triangle's inside test accepts points. Passing over
// the triangles below the shape must count that region too.
TEST(TerrainContacts, ACrossingBeyondTheVerticesIsFound) {
    const CollisionShape roof = Roof({0, 2, 2});
    CollisionShape everywhere = roof;
    everywhere.terrain_reach.bounded = false;
    std::vector<float> heights;  // x-major: sample (i, j) at i·20 + j
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) heights.push_back(0.5f * (static_cast<float>(j) - 12.5f));
    }
    const Terrain ground(20, 20, 1.0f, 1.0f, heights, "slope");
    const BodyState state = Posed({10.8f, 10.0f, 0.0f});
    ContactPoint passed, tried;
    ASSERT_TRUE(FindTerrainContact(state, everywhere, ground, tried));
    ASSERT_TRUE(FindTerrainContact(state, roof, ground, passed));
    EXPECT_EQ(passed, tried);
    EXPECT_EQ(passed.feature_first, 2);
    EXPECT_EQ(CollectTerrainContacts(state, roof, ground), CollectTerrainContacts(state, everywhere, ground));
}

// A body clear above every corner under its bounding circle skips the cell
// walk as a whole. A thin plate (4 by 4, 0.02 thick) over flat ground of unit
// cells, turned 45 degrees so that its corners point along the axes: at
// (5.5, 5.5) its circle covers cells 2 to 8, grid points 2 to 9, and its +x
// corner reaches x = 8.33 in cell (8, 5). A spike of 1 at grid point (9, 5),
// the last column of the range, lifts that corner's ground to 0.33, above
// the plate at 0.2; likewise (5, 9) for the +y corner and (2, 6) for the -x
// one. Rolled by ±0.35 about x, the plate's low edge dips 2·sin(0.35) = 0.69
// below its centre. Each case is also held against the same shape without a
// reach, list and first contact.
TEST(TerrainContacts, ABodyClearOfEveryCornerUnderItSkipsTheWalk) {
    struct Case {
        const char* name;
        std::uint64_t spike_i, spike_j;  // nothing for (0, 0)
        float z;
        float roll;
        bool touches;
    };
    const Case cases[] = {
        {"level, clear by 0.001", 0, 0, 0.011f, 0.0f, false},
        {"level, sunk by 0.001", 0, 0, 0.009f, 0.0f, true},
        {"level, far above", 0, 0, 3.0f, 0.0f, false},
        {"spike in the last column", 9, 5, 0.2f, 0.0f, true},
        {"spike in the last row", 5, 9, 0.2f, 0.0f, true},
        {"spike in the first column", 2, 6, 0.2f, 0.0f, true},
        {"spike beyond the range", 10, 5, 0.2f, 0.0f, false},
        {"rolled, low edge sunk", 0, 0, 0.6f, 0.35f, true},
        {"rolled, low edge clear", 0, 0, 0.8f, 0.35f, false},
        {"rolled back, low edge sunk", 0, 0, 0.6f, -0.35f, true},
        {"rolled back, low edge clear", 0, 0, 0.8f, -0.35f, false},
    };
    const CollisionShape shapes[] = {BoxShape({-2, -2, -0.01f}, {2, 2, 0.01f}, "plate"),
                                     BspBox({-2, -2, -0.01f}, {2, 2, 0.01f}, "bsp plate")};
    for (const CollisionShape& shape : shapes) {
        ASSERT_TRUE(shape.terrain_reach.bounded) << shape.name;
        CollisionShape everywhere = shape;
        everywhere.terrain_reach.bounded = false;
        for (const Case& c : cases) {
            SCOPED_TRACE(shape.name + ": " + c.name);
            std::vector<float> heights(12 * 12, 0.0f);  // x-major: sample (i, j) at i·12 + j
            if (c.spike_i != 0) heights[c.spike_i * 12 + c.spike_j] = 1.0f;
            const Terrain ground(12, 12, 1.0f, 1.0f, heights, "spiked");
            const BodyState state = Posed({5.5f, 5.5f, c.z}, {c.roll, 0.0f, 0.7853982f});
            ContactPoint skipped, walked;
            const bool found = FindTerrainContact(state, shape, ground, skipped);
            EXPECT_EQ(found, c.touches);
            EXPECT_EQ(found, FindTerrainContact(state, everywhere, ground, walked));
            EXPECT_EQ(skipped, walked);
            const std::vector<ContactPoint> list = CollectTerrainContacts(state, shape, ground);
            EXPECT_EQ(list.empty(), !c.touches);
            EXPECT_EQ(list, CollectTerrainContacts(state, everywhere, ground));
        }
    }
}

}  // namespace
}  // namespace quarrix::physics
