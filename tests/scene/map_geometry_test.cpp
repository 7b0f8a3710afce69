#include "scene/map_geometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/static_geometry.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A 5 x 5 land over 40 x 40 (cells of 10) with 11 one-layer recipes and a
// mesh "block" of three faces: a floor, a wall facing x and a wall facing y.
assets::WorldAssets GeometryWorld() {
    assets::WorldAssets world = test::FlatWorld(5, 5, 40, {}, 0, 11);
    GeometryMesh block;
    block.name = "block";
    block.vertices = {{0, 0, 0}, {20, 0, 0}, {0, 30, 0}, {5, 0, 0}, {5, 10, 0}, {5, 0, 20}, {0, 5, 0}, {10, 5, 0},
                      {0, 5, 20}};
    block.faces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    block.paint_recipes = {3, kUnpaintedFace, 10};
    world.static_geometry.meshes.push_back(block);
    world.static_geometry.instances.push_back({7, "block", 100, 200, 30, 0, 0, 0, 1});
    world.static_geometry.instances.push_back({8, "block", -50, 10, 0, 0, 0, 0, 2});
    return world;
}

void ExpectCorner(const assets::ShapeCorner& corner, std::uint16_t vertex, float u, float v) {
    EXPECT_EQ(corner.vertex_index, vertex);
    EXPECT_EQ(corner.u, u);
    EXPECT_EQ(corner.v, v);
}

TEST(MapGeometryTest, FacesAreTexturedByMaterialAndProjectedOnTheirPlane) {
    const assets::WorldAssets world = GeometryWorld();
    const assets::Shape shape = BuildMapGeometryShape(world, "block", 2.0, 10.0f, 10.0f);
    EXPECT_EQ(shape.name, "map_block");
    // First use order: recipe 3, unpainted, recipe 10.
    EXPECT_EQ(shape.texture_names,
              (std::vector<std::string>{"@map_geometry/recipe/3", "@map_geometry", "@map_geometry/recipe/10"}));
    EXPECT_EQ(shape.primary_mesh.vertices[1].x, 40.0f);  // scaled by 2
    const auto& faces = shape.primary_mesh.faces;
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].texture_index, 0);
    EXPECT_EQ(faces[1].texture_index, 1);
    EXPECT_EQ(faces[2].texture_index, 2);
    // Floor: u = x / 10, v = 1 - y / 10.
    ExpectCorner(faces[0].corners[0], 0, 0.0f, 1.0f);
    ExpectCorner(faces[0].corners[1], 1, 4.0f, 1.0f);
    ExpectCorner(faces[0].corners[2], 2, 0.0f, -5.0f);
    // Normal along x: u from y, v from z.
    ExpectCorner(faces[1].corners[1], 4, 2.0f, 1.0f);
    ExpectCorner(faces[1].corners[2], 5, 0.0f, -3.0f);
    // Normal along y: u from x, v from z.
    ExpectCorner(faces[2].corners[1], 7, 2.0f, 1.0f);
    ExpectCorner(faces[2].corners[2], 8, 0.0f, -3.0f);

    // Unpainted meshes have one texture; a tie between z and y goes to the floor.
    assets::WorldAssets plain = world;
    plain.static_geometry.meshes[0].paint_recipes.clear();
    plain.static_geometry.meshes[0].vertices[2] = {0, 10, 10};  // n = (0, -200, 200)
    const assets::Shape unpainted = BuildMapGeometryShape(plain, "block", 1.0, 10.0f, 10.0f);
    EXPECT_EQ(unpainted.texture_names, std::vector<std::string>{"@map_geometry"});
    ExpectCorner(unpainted.primary_mesh.faces[0].corners[2], 2, 0.0f, 0.0f);  // from x and y
}

TEST(MapGeometryTest, BrokenMeshesAreRefused) {
    assets::WorldAssets world = GeometryWorld();
    EXPECT_THAT([&] { BuildMapGeometryShape(world, "tower", 1, 10, 10); },
                ThrowsMessage<std::runtime_error>(StrEq("Unknown map mesh: tower")));
    for (const auto& [x, y] : {std::pair{0.0f, 10.0f}, {10.0f, -1.0f}, {10.0f, INFINITY}}) {
        EXPECT_THAT([&] { BuildMapGeometryShape(world, "block", 1, x, y); },
                    ThrowsMessage<std::runtime_error>(StrEq("Invalid map material spacing")));
    }
    world.static_geometry.meshes[0].paint_recipes.pop_back();
    EXPECT_THAT([&] { BuildMapGeometryShape(world, "block", 1, 10, 10); },
                ThrowsMessage<std::runtime_error>(StrEq("Invalid map material count")));
    world.static_geometry.meshes[0].paint_recipes.clear();
    world.static_geometry.meshes[0].faces[1][2] = 9;
    EXPECT_THROW(BuildMapGeometryShape(world, "block", 1, 10, 10), std::out_of_range);

    // Corner indices are 16-bit: 65,536 vertices still fit, 65,537 would wrap.
    world.static_geometry.meshes[0].faces[1][2] = 5;
    world.static_geometry.meshes[0].vertices.resize(65536, {1, 1, 1});
    world.static_geometry.meshes[0].faces.push_back({0, 1, 65535});
    EXPECT_EQ(BuildMapGeometryShape(world, "block", 1, 10, 10).primary_mesh.faces[3].corners[2].vertex_index, 65535);
    world.static_geometry.meshes[0].vertices.emplace_back(std::array<double, 3>{2, 2, 2});
    EXPECT_THAT([&] { BuildMapGeometryShape(world, "block", 1, 10, 10); },
                ThrowsMessage<std::runtime_error>(StrEq("Map mesh has too many vertices: block")));
}

TEST(MapGeometryTest, SpacingFallsBackTo64) {
    assets::LandGrid land = test::FlatWorld(5, 9, 40).land;
    EXPECT_EQ(MapGridSpacing(land), std::make_pair(10.0f, 5.0f));
    land.width = 1;
    land.extent_z = 0;
    EXPECT_EQ(MapGridSpacing(land), std::make_pair(64.0f, 64.0f));
}

TEST(MapGeometryTest, ScenesShareTheWorldsRenderCache) {
    const assets::WorldAssets world = GeometryWorld();
    const Scene first(world, {});
    ASSERT_TRUE(world.render_cache_geometries);
    EXPECT_EQ(world.render_cache_key, SerializeStaticGeometry(world.static_geometry) + "\n5 5 40 40");
    const auto cache = world.render_cache_geometries;
    ASSERT_EQ(first.map_geometry_instances.size(), 2u);
    const ModelInstance& placed = first.map_geometry_instances[1];
    EXPECT_EQ(placed.geometry, (*cache)[1]);
    EXPECT_EQ(placed.position.x, -50.0f);
    EXPECT_EQ(placed.team, -1);
    EXPECT_EQ(placed.unit, 0);
    EXPECT_EQ(placed.fogged, 1);
    EXPECT_EQ(placed.geometry->positions[1].x, 40.0f);  // instance scale 2
    // The recipes its faces use, as composites of the scene.
    EXPECT_TRUE(first.composite_textures.Contains("@map_geometry/recipe/3"));
    EXPECT_TRUE(first.composite_textures.Contains("@map_geometry/recipe/10"));
    // Bounds widened by the instances: the first spans up to y = 200 + 30.
    EXPECT_EQ(first.bounds.max.z, 3990.0f);
    EXPECT_EQ(first.bounds.min.x, -50.0f);

    const Scene second(world, {});
    EXPECT_EQ(world.render_cache_geometries, cache);  // no shape was built
    EXPECT_EQ(second.map_geometry_instances[0].geometry, first.map_geometry_instances[0].geometry);
}

TEST(MapGeometryTest, CompositesFollowThePaint) {
    assets::WorldAssets world = GeometryWorld();
    Scene scene(world, {});
    const std::uint64_t before = scene.composite_textures.GenerationId();

    // Unchanged geometry keeps the library and its id.
    scene.BuildMapGeometry(world);
    EXPECT_EQ(scene.composite_textures.GenerationId(), before);

    // The last face painted with recipe 10 goes: its composite leaves, under a new id.
    world.static_geometry.meshes[0].paint_recipes[2] = kUnpaintedFace;
    scene.BuildMapGeometry(world);
    EXPECT_FALSE(scene.composite_textures.Contains("@map_geometry/recipe/10"));
    EXPECT_TRUE(scene.composite_textures.Contains("@map_geometry/recipe/3"));
    EXPECT_TRUE(scene.composite_textures.Contains("@terrain/0"));
    EXPECT_NE(scene.composite_textures.GenerationId(), before);

    // Without geometry: no instances, the key of the empty text, no recipe composites.
    assets::WorldAssets empty = world;
    empty.static_geometry = {};
    scene.BuildMapGeometry(empty);
    EXPECT_TRUE(scene.map_geometry_instances.empty());
    EXPECT_EQ(empty.render_cache_key, SerializeStaticGeometry({}) + "\n5 5 40 40");
    EXPECT_EQ(empty.render_cache_geometries->size(), 0u);
    EXPECT_FALSE(scene.composite_textures.Contains("@map_geometry/recipe/3"));
}

TEST(MapGeometryTest, FailuresKeepTheCacheAndTheScene) {
    assets::WorldAssets world = GeometryWorld();
    Scene scene(world, {});
    const auto cache = world.render_cache_geometries;
    const std::string key = world.render_cache_key;

    // A recipe beyond the land's 11.
    world.static_geometry.meshes[0].paint_recipes[0] = 11;
    EXPECT_THAT([&] { scene.BuildMapGeometry(world); },
                ThrowsMessage<std::runtime_error>(StrEq("Map geometry references missing terrain recipe 11")));
    EXPECT_TRUE(scene.composite_textures.Contains("@map_geometry/recipe/3"));
    EXPECT_EQ(scene.map_geometry_instances.size(), 2u);

    // A mesh the instances name vanishes: the rebuild fails, the old cache stays.
    world = GeometryWorld();
    world.render_cache_key = key;
    world.render_cache_geometries = cache;
    world.static_geometry.meshes[0].name = "tower";
    EXPECT_THROW(scene.BuildMapGeometry(world), std::runtime_error);
    EXPECT_EQ(world.render_cache_geometries, cache);
    EXPECT_EQ(world.render_cache_key, key);

    // A cache of the wrong length under the right key.
    world = GeometryWorld();
    world.render_cache_key = key;
    world.render_cache_geometries = std::make_shared<std::vector<std::shared_ptr<const ModelGeometry>>>();
    EXPECT_THAT([&] { scene.BuildMapGeometry(world); },
                ThrowsMessage<std::runtime_error>(StrEq("Map render cache does not match geometry instances")));
}

}  // namespace
}  // namespace quarrix::client
