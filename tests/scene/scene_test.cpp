/*
 * Builds Scenes from small fixture worlds and from the demo data, then checks the triangles that
 * come out. The map's cells become triangle pairs, eight border tiles of 33 x 33 samples ring the
 * map, and a 64-triangle sky box is kept in its own list. Shapes add fanned triangles or model
 * instances that share one geometry. The checks depend on triangle order: map triangles first in
 * cell order, then each border tile's 2048 triangles. Further tests cover the far-plane formula
 * and in-place terrain rebuilds, which leave the border alone unless a map-edge height changes.
 */
#include "scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "data/demo_data_folder.h"
#include "data/world_assets.h"
#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

using UV = std::array<float, 2>;

// 33 x 33 samples give 32 x 32 cells of two triangles: 2048 per tile, 16384 for all eight.
constexpr std::uint64_t kBorderTriangles = 8 * 32 * 32 * 2;  // eight tiles of 33 x 33 samples

// Float fields are compared exactly, and the corner index is streamed into each failure.
void ExpectTriangle(const SceneTriangle& t, const std::array<Vec3f, 3>& positions, const std::array<UV, 3>& uvs) {
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.positions[i].x, positions[i].x) << i;
        EXPECT_EQ(t.positions[i].y, positions[i].y) << i;
        EXPECT_EQ(t.positions[i].z, positions[i].z) << i;
        EXPECT_EQ(t.uvs[i], uvs[i]) << i;
    }
}

std::size_t TerrainComposites(const Scene& scene) {
    std::size_t count = 0;
    // rfind(prefix, 0) can match only at position 0, making this a starts-with test; the bool adds
    // 0 or 1.
    for (const auto& [name, bitmap] : scene.composite_textures.ByName()) count += name.rfind("@terrain/", 0) == 0;
    return count;
}

// A shape of one quad (two triangles), one two-corner face and one triangle.
assets::Shape QuadShape() {
    assets::Shape shape;
    shape.name = "quad";
    shape.texture_names = {"ventpannel", "plain"};
    shape.primary_mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 1}};
    // Corners are {vertex, u, v}. Face 0 (texture 0, four corners) fans into two triangles, face 1
    // has only two corners and gives none, and face 2 gives one, for 3 triangles in all.
    shape.primary_mesh.faces = {
        {0, {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}},
        {1, {{0, 0, 0}, {1, 1, 0}}},
        {1, {{0, 0, 0}, {2, 1, 1}, {3, 0, 1}}},
    };
    return shape;
}

TEST(SceneTest, TwoByTwoLandGivesTwoMapTrianglesAndEightBorderTiles) {
    // Heights 1 to 4 in row order on a land 100 across each way, so the corners below are a
    // (0,0,1), b (100,0,2), c (0,100,3) and d (100,100,4).
    const assets::WorldAssets world = test::FlatWorld(2, 2, 100, {1, 2, 3, 4});
    const Scene scene(world, {});
    const Vec3f a{0, 0, 1}, b{100, 0, 2}, c{0, 100, 3}, d{100, 100, 4};
    ASSERT_EQ(scene.terrain_triangle_count, 2 + kBorderTriangles);
    EXPECT_EQ(scene.border_triangle_count, kBorderTriangles);
    EXPECT_EQ(scene.shape_triangle_count, 0u);
    // The only cell, (0, 0), is even and splits along a–d into (a, b, d) and (c, a, d); v runs
    // opposite to y, so a at y 0 has v 1.
    ExpectTriangle(scene.triangles[0], {a, b, d}, {UV{0, 1}, UV{1, 1}, UV{1, 0}});
    ExpectTriangle(scene.triangles[1], {c, a, d}, {UV{0, 0}, UV{0, 1}, UV{1, 0}});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scene.triangles[i].texture, "@terrain/0");
        EXPECT_EQ(scene.triangles[i].terrain, 1);
        // A triangle's lighting_grid is one above its index in lighting_grids: the map's grid 0 is
        // stored as 1, and sky triangles carry 0.
        EXPECT_EQ(scene.triangles[i].lighting_grid, 1);
    }
    EXPECT_EQ(TerrainComposites(scene), 1u);
    EXPECT_TRUE(scene.composite_textures.Contains("@terrain/0"));

    // Border tiles visited column by column from low x, each from low y: grid
    // n + 2 is tile n, its origin a multiple of the extents.
    ASSERT_EQ(scene.lighting_grids.size(), 9u);
    // Origins step by the map's extent of 100 and skip the map itself at (0, 0): three at x −100,
    // two at x 0, three at x 100.
    const std::pair<float, float> origins[] = {{-100, -100}, {-100, 0}, {-100, 100}, {0, -100},
                                               {0, 100},     {100, -100}, {100, 0},  {100, 100}};
    for (std::size_t n = 0; n < 8; ++n) {
        const TerrainLightingGrid& grid = scene.lighting_grids[n + 1];
        EXPECT_EQ(std::make_pair(grid.origin_x, grid.origin_y), origins[n]) << n;
        EXPECT_EQ(grid.width, 33u);
        // 100 / 32 = 3.125: each tile spans the map's extent with 32 cells.
        EXPECT_EQ(grid.cell_x, 100.0f / 32.0f);
        // Tile n's triangles start after the 2 map triangles, at 2 + n × 2048.
        const SceneTriangle& first = scene.triangles[2 + n * 2048];
        EXPECT_EQ(first.lighting_grid, static_cast<std::int32_t>(n + 2));
        EXPECT_EQ(first.texture, "cdtex/dark_marble");
        EXPECT_EQ(first.positions[0].x, origins[n].first);  // cell (0, 0) is even: a first
        EXPECT_EQ(first.positions[0].y, origins[n].second);
        // Heights sit on the tile's own 4096 levels, as its lighting grid's do.
        const auto [lo, hi] = std::minmax_element(grid.heights.begin(), grid.heights.end());
        for (std::size_t t = 2 + n * 2048; t < 2 + (n + 1) * 2048; ++t) {
            for (const Vec3f& p : scene.triangles[t].positions) {
                EXPECT_GE(p.z, *lo);
                EXPECT_LE(p.z, *hi);
            }
        }
    }
    // Bounds: the sky box and the terrain.
    EXPECT_EQ(scene.bounds.min.x, -100.0f);
    // 200 is the map's 100 plus one tile of 100 beyond it.
    EXPECT_EQ(scene.bounds.max.y, 200.0f);
    // Start at −10, the floor the sky walls reach down to, so the expected minimum is the lower of
    // that and every grid height.
    float lowest = -10.0f;
    for (const TerrainLightingGrid& grid : scene.lighting_grids) {
        lowest = std::min(lowest, *std::min_element(grid.heights.begin(), grid.heights.end()));
    }
    EXPECT_EQ(scene.bounds.min.z, lowest);
    // 3990 is the sky ceiling's height.
    EXPECT_EQ(scene.bounds.max.z, 3990.0f);
}

TEST(SceneTest, CellsSplitAlongAlternatingDiagonals) {
    // 3 x 2 land: cell (row 0, column 1) has odd parity.
    assets::WorldAssets world = test::FlatWorld(3, 2, 20, {0, 1, 2, 3, 4, 5}, 0, 2);
    world.land.cell_tags = {0, 1};
    const Scene scene(world, {});
    const Vec3f a{10, 0, 1}, b{20, 0, 2}, c{10, 20, 4}, d{20, 20, 5};
    ASSERT_GE(scene.triangles.size(), 4u);
    // Cell (0, 0) fills triangles 0 and 1. Column 1 makes this cell odd, so it splits along the
    // other diagonal, b–c.
    ExpectTriangle(scene.triangles[2], {c, a, b}, {UV{0, 0}, UV{0, 1}, UV{1, 1}});
    ExpectTriangle(scene.triangles[3], {b, d, c}, {UV{1, 1}, UV{1, 0}, UV{0, 0}});
    // With cell_tags {0, 1} the second cell takes tag 1, so two composites exist.
    EXPECT_EQ(scene.triangles[2].texture, "@terrain/1");
    EXPECT_EQ(TerrainComposites(scene), 2u);
}

TEST(SceneTest, TagsBeyondTheTagMapAreRefused) {
    assets::WorldAssets world = test::FlatWorld(3, 3, 20, {}, 0, 2);
    // Tag 2 is not in the world's tag map; construction throws rather than clamping.
    world.land.cell_tags[3] = 2;
    EXPECT_THROW(Scene(world, {}), std::out_of_range);
}

TEST(SceneTest, SkyBoxTilesAndCorners) {
    const assets::WorldAssets world = test::FlatWorld(2, 2, 400);
    const std::vector<SceneTriangle> sky = BuildSkyTriangles(world);
    // 16 ceiling quads and 16 wall quads, two triangles each. The box spans −400 to 800, one map
    // extent past each side, so ceiling quads are 1200 / 4 = 300 wide.
    ASSERT_EQ(sky.size(), 64u);
    // Ceiling quad e = 0, j = 0: tile 29; e = 3, j = 3 (the sixteenth): tile 20.
    EXPECT_EQ(sky[0].texture, "aurora029");
    EXPECT_EQ(sky[1].texture, "aurora029");
    EXPECT_EQ(sky[30].texture, "aurora020");
    // UVs stop 0.001 short of each edge.
    ExpectTriangle(sky[0], {Vec3f{-400, -400, 3990}, {-400, -100, 3990}, {-100, -100, 3990}},
                   {UV{0.001f, 0.999f}, UV{0.001f, 0.001f}, UV{0.999f, 0.001f}});
    ExpectTriangle(sky[1], {Vec3f{-400, -400, 3990}, {-100, -100, 3990}, {-100, -400, 3990}},
                   {UV{0.001f, 0.999f}, UV{0.999f, 0.001f}, UV{0.999f, 0.999f}});
    // Triangles 0–31 form the ceiling and 32–63 the walls; each group uses 16 distinct tiles,
    // 017–032 above and 001–016 around.
    std::set<std::string> ceiling, walls;
    for (std::size_t i = 0; i < 32; ++i) ceiling.insert(sky[i].texture);
    for (std::size_t i = 32; i < 64; ++i) walls.insert(sky[i].texture);
    EXPECT_EQ(ceiling.size(), 16u);
    EXPECT_EQ(*ceiling.begin(), "aurora017");
    EXPECT_EQ(*ceiling.rbegin(), "aurora032");
    EXPECT_EQ(walls.size(), 16u);
    EXPECT_EQ(*walls.begin(), "aurora001");
    EXPECT_EQ(*walls.rbegin(), "aurora016");

    // The first wall quads: east (tile 8, turned once), west (16, three
    // times), south (12), north (4, twice).
    EXPECT_EQ(sky[32].texture, "aurora008");
    // The east wall stands at x 800 and runs from −10 up to the 3990 ceiling.
    ExpectTriangle(sky[32], {Vec3f{800, -400, -10}, {800, -400, 3990}, {800, -100, 3990}},
                   {UV{0.999f, 0.999f}, UV{0.001f, 0.999f}, UV{0.001f, 0.001f}});
    EXPECT_EQ(sky[34].texture, "aurora016");
    ExpectTriangle(sky[34], {Vec3f{-400, 800, -10}, {-400, 800, 3990}, {-400, 500, 3990}},
                   {UV{0.001f, 0.001f}, UV{0.999f, 0.001f}, UV{0.999f, 0.999f}});
    EXPECT_EQ(sky[36].texture, "aurora012");
    EXPECT_EQ(sky[38].texture, "aurora004");
    ExpectTriangle(sky[38], {Vec3f{800, 800, -10}, {800, 800, 3990}, {500, 800, 3990}},
                   {UV{0.999f, 0.001f}, UV{0.999f, 0.999f}, UV{0.001f, 0.999f}});
    for (const SceneTriangle& t : sky) {
        EXPECT_EQ(t.terrain, 0);
        EXPECT_EQ(t.lighting_grid, 0);
    }

    Scene scene(world, {});
    assets::WorldAssets stormy = world;
    stormy.sky_name = "stormsky";
    // RebuildSky takes the name prefix from the new world's sky_name and keeps the three-digit
    // tile number.
    scene.RebuildSky(stormy);
    EXPECT_EQ(scene.sky_triangles.front().texture, "stormsky029");
}

TEST(SceneTest, ShapeTrianglesFanFacesAtThePoseWithTeamTextures) {
    Scene scene;
    const assets::Shape shape = QuadShape();
    // The pose moves the shape by (10, 20, 30) with no rotation, and team −1 keeps the base
    // texture names.
    scene.AddShapeTriangles(shape, {10, 20, 30, 0, 0, 0}, -1);
    ASSERT_EQ(scene.triangles.size(), 3u);  // the two-corner face gives none
    // Face 0 fans from its first corner: (0, 1, 2), then (0, 2, 3).
    ExpectTriangle(scene.triangles[0], {Vec3f{10, 20, 30}, {12, 20, 30}, {12, 23, 30}},
                   {UV{0, 0}, UV{1, 0}, UV{1, 1}});
    ExpectTriangle(scene.triangles[1], {Vec3f{10, 20, 30}, {12, 23, 30}, {10, 23, 31}},
                   {UV{0, 0}, UV{1, 1}, UV{0, 1}});
    EXPECT_EQ(scene.triangles[0].texture, "ventpannel");
    EXPECT_EQ(scene.triangles[2].texture, "plain");
    EXPECT_EQ(scene.triangles[0].terrain, 0);

    // Team 0 appends G, team 1 appends R, and team 2 keeps the base name.
    const std::pair<std::int32_t, std::string> teams[] = {{0, "ventpannelG"}, {1, "ventpannelR"}, {2, "ventpannel"}};
    for (const auto& [team, name] : teams) {
        Scene teamScene;
        teamScene.AddShapeTriangles(shape, {}, team);
        EXPECT_EQ(teamScene.triangles[0].texture, name) << team;
    }

    assets::Shape broken = shape;
    // A vertex index of 9 past the four vertices, and later a texture index of 5 past the two
    // names, each throw out_of_range.
    broken.primary_mesh.faces[0].corners[2].vertex_index = 9;
    EXPECT_THROW(scene.AddShapeTriangles(broken, {}, -1), std::out_of_range);
    broken = shape;
    broken.primary_mesh.faces[2].texture_index = 5;
    EXPECT_THROW(scene.AddShapeTriangles(broken, {}, -1), std::out_of_range);
}

TEST(SceneTest, ModelInstancesShareTheShapesGeometry) {
    Scene scene;
    assets::Shape shape = QuadShape();
    // The pose splits into position (1, 2, 3) and rotation (0.1, 0.2, 0.3). The first call gives
    // team 2, unit 1 and fogged 0, and the second call's last argument true gives fogged 1.
    scene.AddModelInstance(shape, {1, 2, 3, 0.1f, 0.2f, 0.3f}, 2, true, false);
    scene.AddModelInstance(shape, {}, -1, false, true);
    ASSERT_EQ(scene.instances.size(), 2u);
    // Both instances point at one geometry, which the non-const shape passed in also holds
    // afterwards.
    EXPECT_EQ(scene.instances[0].geometry, scene.instances[1].geometry);
    EXPECT_EQ(scene.instances[0].geometry, shape.geometry);

    const ModelInstance& first = scene.instances[0];
    EXPECT_EQ(first.position.z, 3.0f);
    EXPECT_EQ(first.rotation.y, 0.2f);
    EXPECT_EQ(first.team, 2);
    EXPECT_EQ(first.unit, 1);
    EXPECT_EQ(first.fogged, 0);
    EXPECT_EQ(first.camouflage, (std::array<float, 4>{}));
    EXPECT_EQ(first.tint, 0u);
    EXPECT_EQ(scene.instances[1].fogged, 1);

    const ModelGeometry& geometry = *first.geometry;
    // Geometry counts fanned triangles, 3 here, yet keeps all three faces, the two-corner one
    // included; its bounds come from the vertices.
    EXPECT_EQ(geometry.triangle_count, 3u);
    EXPECT_EQ(geometry.materials, shape.texture_names);
    EXPECT_EQ(geometry.faces.size(), 3u);
    EXPECT_EQ(geometry.bounds.min.x, 0.0f);
    EXPECT_EQ(geometry.bounds.max.y, 3.0f);
    EXPECT_EQ(geometry.bounds.max.z, 1.0f);
    EXPECT_EQ(geometry.simplified_built, 0);
}

TEST(SceneTest, FarPlaneFollowsTheDistanceAndTheVisibility) {
    Scene scene;
    const Camera camera;
    struct Row {
        float distance, fraction, expected;
    };
    // Every row fits 100 + (d − 100) × f, with f clamped to [0, 1] and no result below 100. For
    // example, 1000 at 0.5 gives 100 + 900 × 0.5 = 550, and a fraction of 2 acts as 1.
    const Row rows[] = {{50, 0, 100},      {50, 1, 100},      {1000, 0.5f, 550}, {1000, 1, 1000},
                        {1000, 2, 1000},   {1000, -1, 100},   {1000, 0, 100},    {0, 1, 100}};
    for (const Row& row : rows) {
        EXPECT_EQ(scene.FarPlaneDistance(camera, row.distance, row.fraction), row.expected)
            << row.distance << " " << row.fraction;
    }
    // Measured from the eye to the farthest corner of the bounds, plus 1.
    scene.bounds = {{-300, -400, 0}, {0, 0, 0}};
    const Camera atOrigin = Camera::LookAt({0, 0, 0}, {1, 0, 0}, 640, 480);
    // The farthest corner, (−300, −400, 0), is 500 from the eye, so d is 501; at half the
    // fraction, 100 + 401 × 0.5 = 300.5.
    EXPECT_EQ(scene.FarPlaneDistance(atOrigin, 0, 1), 501.0f);
    EXPECT_EQ(scene.FarPlaneDistance(atOrigin, 0, 0.5f), 300.5f);
}

TEST(SceneTest, TerrainRebuildFollowsEditsInPlace) {
    assets::WorldAssets world = test::FlatWorld(5, 5, 40, {}, 0, 2);
    Scene scene(world, {});
    // 5 x 5 samples give 4 x 4 cells, so 32 map triangles, and the border starts at index 32.
    const std::size_t map = 2 * 4 * 4;
    ASSERT_EQ(scene.terrain_triangle_count, map + kBorderTriangles);
    scene.triangles[map].texture = "marker";  // shows whether the border was rebuilt
    // Vertex (2, 2) is index 12 in row order.
    const std::int32_t flatBrightness = scene.lighting_grids[0].brightness[2 * 5 + 2];

    // Interior height and one tag: the cells around vertex (2, 2) change, the
    // border stays.
    world.land.heights[2 * 5 + 2] = 7.0f;
    world.land.cell_tags[0] = 1;
    // Cell 0's two triangles take tag 1's composite. Triangle 10 is the first of cell 5 (row 1,
    // column 1), an even cell whose third corner d is vertex (2, 2), now at height 7.
    scene.RebuildTerrain(world);
    EXPECT_EQ(scene.triangles[0].texture, "@terrain/1");
    EXPECT_EQ(scene.triangles[1].texture, "@terrain/1");
    EXPECT_TRUE(scene.composite_textures.Contains("@terrain/1"));
    EXPECT_EQ(scene.triangles[2 * 5].positions[2].z, 7.0f);  // cell (1, 1), corner d
    EXPECT_EQ(scene.triangles[map].texture, "marker");
    EXPECT_EQ(scene.bounds.max.z, 3990.0f);
    EXPECT_NE(scene.lighting_grids[0].brightness[2 * 5 + 2], flatBrightness);

    // A height on the map's edge rebuilds the border.
    world.land.heights[4] = -20.0f;
    scene.RebuildTerrain(world);
    EXPECT_EQ(scene.triangles[map].texture, "cdtex/dark_marble");
    EXPECT_EQ(scene.terrain_triangle_count, map + kBorderTriangles);
    EXPECT_EQ(scene.triangles.size(), map + kBorderTriangles);
    EXPECT_EQ(scene.lighting_grids.size(), 9u);
    EXPECT_LE(scene.bounds.min.z, -20.0f);
}

// The demo map as the game and the offline viewer build it.
TEST(DemoSceneTest, TheDemoMapBuildsIntoACompleteScene) {
    assets::WorldAssets world = assets::LoadWorldAssets(assets::test::DemoDataFolder(), "melee", "tank_2", 1, {});
    // The vehicle is placed at (1280, 1280) on the land's height there, half of the 2560 extent
    // the bounds below show.
    const Scene scene(world, {1280, 1280, world.land.HeightAt(1280, 1280), 0, 0, 0});
    // 128 x 128 cells, two triangles each.
    const std::uint64_t map = 2ull * 128 * 128;
    EXPECT_EQ(scene.terrain_triangle_count, map + kBorderTriangles);
    EXPECT_EQ(scene.border_triangle_count, kBorderTriangles);
    std::uint64_t vehicle = 0;
    for (const assets::ShapeFace& face : world.shape.primary_mesh.faces) {
        // The same fan rule as the scene: a face with n ≥ 3 corners gives n − 2 triangles, others
        // none.
        if (face.corners.size() >= 3) vehicle += face.corners.size() - 2;
    }
    EXPECT_GT(vehicle, 0u);
    EXPECT_EQ(scene.shape_triangle_count, vehicle);
    // The sky's 64 triangles are kept in their own list and are not part of this total.
    EXPECT_EQ(scene.triangles.size(), scene.terrain_triangle_count + vehicle);
    EXPECT_EQ(scene.sky_triangles.size(), 64u);
    EXPECT_EQ(scene.lighting_grids.size(), 9u);

    // One composite per tag in use, every one drawable, and every texture a
    // triangle names is held by the world or the scene.
    const std::set<std::int32_t> used(world.land.cell_tags.begin(), world.land.cell_tags.end());
    EXPECT_EQ(TerrainComposites(scene), used.size());
    for (const auto& [name, bitmap] : scene.composite_textures.ByName()) {
        EXPECT_FALSE(bitmap.levels.empty()) << name;
        // Terrain composites must carry one indexed level per level; other composites need only
        // levels.
        if (name.rfind("@terrain/", 0) != 0) continue;
        EXPECT_EQ(bitmap.index_levels.size(), bitmap.levels.size()) << name;
    }
    std::set<std::string> missing;
    // A texture name counts as found if the world's library or the scene's composites hold it.
    for (const auto* list : {&scene.triangles, &scene.sky_triangles}) {
        for (const SceneTriangle& t : *list) {
            if (!world.bitmaps.Contains(t.texture) && !scene.composite_textures.Contains(t.texture)) {
                missing.insert(t.texture);
            }
        }
    }
    EXPECT_THAT(missing, testing::IsEmpty());
    // The bounds reach one extent of 2560 past the map on each side, from −2560 to 5120.
    EXPECT_EQ(scene.bounds.min.x, -2560.0f);
    EXPECT_EQ(scene.bounds.max.x, 5120.0f);
    EXPECT_EQ(scene.bounds.max.z, 3990.0f);
}

}  // namespace
}  // namespace quarrix::client
