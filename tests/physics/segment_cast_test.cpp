#include "physics/segment_cast.h"

#include <gtest/gtest.h>

#include "physics/contact_fixtures.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::FlatTerrain;
using testing::Posed;

// A map of 3 × 3 samples, cells of 10, flat at 0, with its border tiles.
World FlatWorld() {
    Terrain map = FlatTerrain(3, 3, 10.0f, 0.0f, "cast");
    map.GenerateBorderTiles();
    return World(VehicleDefaults{}, std::move(map));
}

// A box of side 2 at (5, 3) whose top is at `top`.
void AddBlock(World& world, std::uint64_t id, float top, std::int32_t unit_kind = 5, bool solid = true) {
    BodyDescription d;
    d.id = id;
    d.state = Posed({5, 3, 0});
    d.state.unit_kind = unit_kind;
    d.shape = BoxShape({-1, -1, top - 2}, {1, 1, top});
    d.solid = solid;
    d.vehicle_kind = kPassiveBody;
    ASSERT_TRUE(world.AddBody(std::move(d)));
}

TEST(SegmentCast, TerrainHitsAndTheirNormals) {
    World world = FlatWorld();
    const SegmentHit none = world.CastSegment({5, 3, 10}, {5, 3, 10}, 0, 0);
    EXPECT_EQ(none, SegmentHit{});
    EXPECT_EQ(none.fraction, 1.0f);
    EXPECT_EQ(none.normal, (Vec3{0, 0, 1}));

    const SegmentHit down = world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0);
    EXPECT_TRUE(down.hit);
    EXPECT_EQ(down.body, 0u);
    EXPECT_EQ(down.point, (Vec3{5, 3, 0}));
    EXPECT_EQ(down.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(down.fraction, 0.5f);
    const SegmentHit up = world.CastSegment({5, 3, -10}, {5, 3, 10}, 0, 0);
    EXPECT_TRUE(up.hit);
    EXPECT_EQ(up.normal, (Vec3{0, 0, -1}));

    // Ending exactly on the surface does not cross it; just below does.
    EXPECT_FALSE(world.CastSegment({5, 3, 10}, {5, 3, 0}, 0, 0).hit);
    const SegmentHit below = world.CastSegment({5, 3, 10}, {5, 3, -0.001f}, 0, 0);
    EXPECT_TRUE(below.hit);
    EXPECT_LT(below.fraction, 1.0f);
    EXPECT_GT(below.fraction, 0.999f);
    // Into a border tile, and beyond the 3 × 3 tiles.
    EXPECT_TRUE(world.CastSegment({-5, 3, 2000}, {-5, 3, -2000}, 0, 0).hit);
    EXPECT_FALSE(world.CastSegment({500, 3, 10}, {500, 3, -10}, 0, 0).hit);
}

TEST(SegmentCast, TiesKeepTheEarlierCandidate) {
    {
        // A body whose top lies in the ground's plane: the terrain comes first.
        World world = FlatWorld();
        AddBlock(world, 4, 0.0f);
        const SegmentHit hit = world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0);
        EXPECT_EQ(hit.body, 0u);
        EXPECT_EQ(hit.fraction, 0.5f);
    }
    {
        // Its top 0.4 higher: the body is hit first.
        World world = FlatWorld();
        AddBlock(world, 4, 0.4f);
        const SegmentHit hit = world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0);
        EXPECT_EQ(hit.body, 4u);
        EXPECT_LT(hit.fraction, 0.5f);
        EXPECT_EQ(hit.normal, (Vec3{0, 0, 1}));
    }
    {
        // Two bodies hit at the same fraction: the lower id.
        World world = FlatWorld();
        AddBlock(world, 9, 0.4f);
        AddBlock(world, 3, 0.4f);
        EXPECT_EQ(world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0).body, 3u);
    }
}

TEST(SegmentCast, ATieBetweenTwoTerrainTrianglesKeepsTheFirstTested) {
    // Cell (0, 0) of a 3 × 3 map with cells of 2 is split along its diagonal
    // from (0, 0) to (2, 2); the triangle (c00, c01, c11) is tested first.
    // One corner off the diagonal is raised by 1, so one triangle is flat
    // and the other has the normal (∓2, ±2, 4)/√24. The segment falls from
    // (1, 1, 1) to (1, 1, -1) through the diagonal, where both planes are
    // at height 0: every distance is a power-of-two multiple of 1/√24 or an
    // integer, so both crossings are exactly (1, 1, 0) at fraction 0.5.
    struct Case {
        const char* raised;
        std::size_t sample;  // index i·3 + j of the raised sample
    };
    for (const Case& c : {Case{"c10: the second triangle tilts", 3}, Case{"c01: the first triangle tilts", 1}}) {
        SCOPED_TRACE(c.raised);
        std::vector<float> heights(9, 0.0f);
        heights[c.sample] = 1.0f;
        const Terrain map(3, 3, 2.0f, 2.0f, std::move(heights), "tie");
        const Vec3 start{1, 1, 1}, end{1, 1, -1};
        const TerrainCellPair cell = TerrainCellTriangles(map, 0, 0);
        const auto first = SegmentCrossesTriangle(start, end, cell.first, true);
        const auto second = SegmentCrossesTriangle(start, end, cell.second, true);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(second.has_value());
        ASSERT_EQ(*first, (Vec3{1, 1, 0}));
        ASSERT_EQ(*second, *first);
        ASSERT_NE(cell.first.normal, cell.second.normal);

        World world(VehicleDefaults{}, Terrain(map));
        const SegmentHit hit = world.CastSegment(start, end, 0, 0);
        EXPECT_TRUE(hit.hit);
        EXPECT_EQ(hit.point, (Vec3{1, 1, 0}));
        EXPECT_EQ(hit.fraction, 0.5f);
        EXPECT_EQ(hit.normal, cell.first.normal);
    }
}

TEST(SegmentCast, SkippedAndExcludedBodiesArePassedThrough) {
    World world = FlatWorld();
    AddBlock(world, 3, 0.4f, 5);
    AddBlock(world, 7, 0.6f, 2);
    AddBlock(world, 8, 0.8f, 5, false);  // not solid
    const Vec3 from{5, 3, 10}, to{5, 3, -10};
    EXPECT_EQ(world.CastSegment(from, to, 0, 0).body, 7u);
    EXPECT_EQ(world.CastSegment(from, to, 7, 0).body, 3u);
    EXPECT_EQ(world.CastSegment(from, to, 0, 7).body, 3u);
    EXPECT_EQ(world.CastSegment(from, to, 0, 0, 2).body, 3u);  // unit kind 2 excluded
    const SegmentHit terrain = world.CastSegment(from, to, 3, 7);
    EXPECT_TRUE(terrain.hit);
    EXPECT_EQ(terrain.body, 0u);
}

TEST(SegmentCast, BodiesWithoutAUsableTreeUseTheirTriangleList) {
    // A matrix that is not a rotation makes the world values unusable: the
    // cast transforms every triangle instead of walking the tree.
    World world = FlatWorld();
    AddBlock(world, 4, 0.4f);
    const SegmentHit with_tree = world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0);
    world.FindBody(4)->state.orientation.m22 = 2.0;
    const SegmentHit listed = world.CastSegment({5, 3, 10}, {5, 3, -10}, 0, 0);
    EXPECT_FALSE(world.FindBody(4)->shape_cache.proper_rotation);
    EXPECT_TRUE(world.FindBody(4)->shape_cache.segment_triangles_built);
    EXPECT_EQ(listed.body, 4u);
    EXPECT_NEAR(listed.point.z, 0.8f, 1e-6f);  // the top at 2 × 0.4
    EXPECT_LT(with_tree.point.z, listed.point.z);
}

TEST(SegmentCast, AgainstOneMesh) {
    const CollisionShape box = BoxShape({-1, -1, -1}, {1, 1, 1});
    const SegmentHit hit = CastSegmentAgainstMesh({-5, 0.25f, 0.5f}, {5, 0.25f, 0.5f}, Posed({}), box, 42);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.body, 42u);
    EXPECT_EQ(hit.point, (Vec3{-1, 0.25f, 0.5f}));
    EXPECT_EQ(hit.normal, (Vec3{-1, 0, 0}));
    EXPECT_EQ(hit.fraction, 0.4f);
    EXPECT_EQ(CastSegmentAgainstMesh({-5, 3, 0}, {5, 3, 0}, Posed({}), box, 42), SegmentHit{});
}

}  // namespace
}  // namespace quarrix::physics
