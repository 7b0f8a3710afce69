/*
 * Drives SceneRenderer::Upload against a RecordingBackend that records the calls made on it, then
 * checks both the recorded calls and the renderer's public state: its texture cache keyed by name,
 * lightmaps, terrain mesh handle and mesh parts. The fixture builds one world and a Scene from it,
 * and each test makes its own renderer. Most tests upload once with the third argument true and
 * later with it false. They call ClearCalls between steps so each check sees only the latest
 * upload's calls. Failures are injected per call type with Fail and lifted with ClearFailures.
 */
#include "scene/scene_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "scene_fixtures.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

using quarrix::test::RecordingBackend;
namespace rec = quarrix::test;

// A 3 x 3 land whose four cells use tags 0 and 1 (1 is a two-layer recipe),
// with the border texture, a sky tile and a plain texture in the world.
assets::WorldAssets RendererWorld() {
    assets::WorldAssets world = test::FlatWorld(3, 3, 20, {}, 0, 2);
    // Four tags, one for each of the 2 x 2 cells that a 3 x 3 sample grid forms.
    world.land.cell_tags = {0, 1, 1, 0};
    const assets::Palette& palette = world.palette;
    world.land.terrain_tags[0].layers[0].texture = "grass";
    world.land.terrain_tags[1] = {{{"grass", 3, {}}, {"rock", 6, {}}}, 0, 1};
    world.bitmaps.Insert("grass", test::UniformBitmap(4, 10, palette));
    world.bitmaps.Insert("rock", test::UniformBitmap(4, 20, palette));
    world.bitmaps.Insert("1template014", test::UniformBitmap(4, 0xFF, palette));
    world.bitmaps.Insert("cdtex/dark_marble", test::UniformBitmap(3, 30, palette));
    assets::Bitmap plain = test::UniformBitmap(2, 40, palette);
    // With its indexed levels cleared, aurora001 has only the plain kind; it still takes a key,
    // second in name order.
    plain.index_levels.clear();
    world.bitmaps.Insert("aurora001", plain);
    return world;
}

class SceneRendererTest : public testing::Test {
protected:
    // world_ is declared before scene_, so it is initialised first and the Scene is built from a
    // finished world; the Scene's second argument is left default-constructed.
    SceneRendererTest() : world_(RendererWorld()), scene_(world_, {}) {}

    RecordingBackend backend_;
    assets::WorldAssets world_;
    Scene scene_;
};

TEST_F(SceneRendererTest, AFullUploadCreatesTexturesLightmapsAndTheTerrainMesh) {
    SceneRenderer renderer(&backend_);
    EXPECT_TRUE(backend_.Calls().empty());  // construction creates nothing
    renderer.Upload(world_, scene_, true, false);

    // World bitmaps first (by name), then the scene's composites (by name).
    std::vector<std::string> order;
    // Keys run from 1 upward. The first pass sizes order to the largest key and the second writes
    // each name at key − 1, so order lists names by key. A gap in the keys would leave an empty
    // string and fail the match below.
    for (const auto& [name, texture] : renderer.texture_cache) order.resize(std::max(order.size(), texture.key));
    for (const auto& [name, texture] : renderer.texture_cache) order[texture.key - 1] = name;
    // Within each group names compare by byte value, so 1template014 precedes aurora001 and
    // @foliage/shrub precedes @terrain/0.
    EXPECT_THAT(order, testing::ElementsAre("1template014", "aurora001", "cdtex/dark_marble", "grass", "rock",
                                            "@foliage/shrub", "@foliage/tuft", "@scatter/pebble", "@scatter/rock",
                                            "@terrain/0", "@terrain/1"));
    // The border texture has both kinds; lit terrain composites only the indexed one.
    const std::uint64_t marble = renderer.texture_cache.at("cdtex/dark_marble").key;
    const std::uint64_t terrain1 = renderer.texture_cache.at("@terrain/1").key;
    EXPECT_TRUE(backend_.HasTexture(marble));
    EXPECT_TRUE(backend_.HasIndexedTexture(marble));
    EXPECT_FALSE(backend_.HasTexture(terrain1));
    EXPECT_TRUE(backend_.HasIndexedTexture(terrain1));
    EXPECT_FALSE(renderer.texture_cache.at("@terrain/1").rgba);
    EXPECT_FALSE(backend_.HasIndexedTexture(renderer.texture_cache.at("grass").key));
    // Three indexed uploads in all; the border texture and @terrain/1 account for two of them.
    EXPECT_EQ(backend_.CountOf<rec::CreateIndexedTextureCall>(), 3u);
    // Only @terrain/1, the two-layer composite, lands in the clamped set; @terrain/0 does not.
    EXPECT_EQ(renderer.clamped_textures, std::set<std::uint64_t>{terrain1});

    // One lightmap per lighting grid, materials per cell, after the shade table.
    ASSERT_EQ(backend_.CountOf<rec::SetPaletteShadesCall>(), 1u);
    EXPECT_EQ(backend_.CallsOf<rec::SetPaletteShadesCall>()[0]->shade_table,
              BuildPaletteShadeTable(world_.palette, true));
    const auto lightmaps = backend_.CallsOf<rec::CreateLightmapCall>();
    // Nine grids: the map's own grid 0 plus the eight border tiles the Scene builds around it.
    ASSERT_EQ(lightmaps.size(), 9u);
    const std::uint64_t terrain0 = renderer.texture_cache.at("@terrain/0").key;
    const ge::renderer::LightmapDesc& map = lightmaps[0]->lightmap;
    // 3 texels wide, matching the land's 3 samples across.
    EXPECT_EQ(map.width, 3u);
    EXPECT_EQ(map.texels, scene_.lighting_grids[0].brightness);
    EXPECT_EQ(map.materials, (std::vector<std::uint64_t>{terrain0, terrain1}));
    // Each cell is an index into materials, so cells {0, 1, 1, 0} against {terrain0, terrain1}
    // give the two middle cells the two-layer composite.
    EXPECT_EQ(map.cells, (std::vector<std::uint32_t>{0, 1, 1, 0}));
    EXPECT_EQ(lightmaps[1]->lightmap.materials, std::vector<std::uint64_t>{marble});
    // A border tile's 33 x 33 samples make 32 x 32 cells, all index 0, the marble texture.
    EXPECT_EQ(lightmaps[1]->lightmap.cells, std::vector<std::uint32_t>(32 * 32, 0));

    // The terrain as one mesh: every terrain triangle once, lightmap
    // coordinates packed in the specular colour.
    const auto meshes = backend_.CallsOf<rec::CreateStaticMeshCall>();
    ASSERT_EQ(meshes.size(), 1u);
    // The mesh is unindexed, three vertices per triangle, and the count includes the border: here
    // 8 map triangles plus 16384 border ones, so 49176 vertices.
    EXPECT_EQ(meshes[0]->vertices.size(), 3 * scene_.terrain_triangle_count);
    EXPECT_TRUE(meshes[0]->indices.empty());
    EXPECT_EQ(renderer.terrain_mesh, meshes[0]->handle);
    std::uint32_t covered = 0;
    // The parts split that one buffer with nothing left over: their vertex counts add up to the
    // whole.
    for (const TerrainMeshPart& part : renderer.terrain_mesh_parts) covered += part.vertex_count;
    EXPECT_EQ(covered, meshes[0]->vertices.size());
    const ge::renderer::Vertex& corner = meshes[0]->vertices[renderer.terrain_mesh_parts[0].first_vertex];
    EXPECT_EQ(corner.rhw, 1.0f);
    EXPECT_EQ(corner.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(renderer.lighting_dirty, 1);

    // Nothing changed: the next upload creates nothing.
    backend_.ClearCalls();
    // A second upload with the third argument false, and no change in world or scene, must leave
    // the call log empty.
    renderer.Upload(world_, scene_, false, false);
    EXPECT_THAT(backend_.CallNames(), testing::IsEmpty());

    // A lit terrain composite gets its RGBA twin under the same key on request.
    EXPECT_EQ(renderer.TextureKey(world_, scene_, "@terrain/1"), terrain1);
    EXPECT_TRUE(backend_.HasTexture(terrain1));
    EXPECT_EQ(renderer.TextureKey(world_, scene_, "nothing"), 0u);
}

TEST_F(SceneRendererTest, NewBitmapsUploadIncrementallyAndANewLibraryStartsOver) {
    SceneRenderer renderer(&backend_);
    renderer.Upload(world_, scene_, true, false);
    // New keys continue from this count.
    const std::size_t textures = renderer.texture_cache.size();

    // Added later (as shapes load): only those are uploaded, under the next keys.
    world_.bitmaps.Insert("zz_new", test::UniformBitmap(1, 2, world_.palette));
    world_.bitmaps.Insert("aa_new", test::UniformBitmap(1, 3, world_.palette));
    backend_.ClearCalls();
    renderer.Upload(world_, scene_, false, false);
    const auto created = backend_.CallsOf<rec::CreateTextureCall>();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(renderer.texture_cache.at("aa_new").key, textures + 1);
    EXPECT_EQ(renderer.texture_cache.at("zz_new").key, textures + 2);
    // Adding bitmaps leaves the lightmaps untouched.
    EXPECT_EQ(backend_.CountOf<rec::CreateLightmapCall>(), 0u);

    // A replaced library: everything is released and made again from key 1.
    world_.bitmaps = assets::BitmapLibrary(world_.bitmaps);
    backend_.ClearCalls();
    renderer.Upload(world_, scene_, false, false);
    // Every texture from both earlier uploads is released (textures + 2) and keys restart at 1;
    // lightmaps and the terrain mesh are released and made again as well.
    EXPECT_EQ(backend_.CountOf<rec::ReleaseTextureCall>(), textures + 2);
    EXPECT_EQ(renderer.texture_cache.at("1template014").key, 1u);
    EXPECT_EQ(backend_.CountOf<rec::CreateLightmapCall>(), 9u);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseLightmapCall>(), 9u);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseStaticMeshCall>(), 1u);
}

TEST_F(SceneRendererTest, SeamBlendingShapesLightmapsAndMeshGroups) {
    SceneRenderer renderer(&backend_);
    // Set before the first upload, so this renderer starts in the plain form.
    renderer.terrain_seam_blending = 0;
    renderer.Upload(world_, scene_, true, false);
    // With blending off, no lightmap gets a cell or material table.
    for (const rec::CreateLightmapCall* call : backend_.CallsOf<rec::CreateLightmapCall>()) {
        EXPECT_TRUE(call->lightmap.cells.empty());
        EXPECT_TRUE(call->lightmap.materials.empty());
    }
    EXPECT_EQ(renderer.extended_mesh_built, 0);
    EXPECT_TRUE(renderer.lit_runs.empty());
    // Texture first, then grid and chunk (chunks of extent / 8).
    for (std::size_t i = 1; i < renderer.terrain_mesh_parts.size(); ++i) {
        EXPECT_LE(renderer.terrain_mesh_parts[i - 1].texture_key, renderer.terrain_mesh_parts[i].texture_key);
    }

    // Turning it on rebuilds the lightmaps and, as the form changes, the mesh.
    renderer.terrain_seam_blending = 1;
    backend_.ClearCalls();
    renderer.Upload(world_, scene_, false, false);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseLightmapCall>(), 9u);
    EXPECT_EQ(backend_.CountOf<rec::CreateLightmapCall>(), 9u);
    EXPECT_EQ(backend_.CountOf<rec::CreateStaticMeshCall>(), 1u);
    EXPECT_EQ(renderer.extended_mesh_built, 1);
    // Extended: grid first, lit runs per grid and chunk (chunks of extent / 4).
    ASSERT_FALSE(renderer.lit_runs.empty());
    std::set<std::int32_t> grids;
    for (const LitRun& run : renderer.lit_runs) grids.insert(run.lighting_grid);
    // The lit runs reach all 9 lighting grids.
    EXPECT_EQ(grids.size(), 9u);
    // In extended form the parts are ordered by lighting grid rather than by texture.
    for (std::size_t i = 1; i < renderer.terrain_mesh_parts.size(); ++i) {
        EXPECT_LE(renderer.terrain_mesh_parts[i - 1].lighting_grid, renderer.terrain_mesh_parts[i].lighting_grid);
    }

    // A backend without the extended mesh keeps the plain form.
    RecordingBackend plain;
    // With the second capability false the backend lacks the extended mesh. The renderer stays
    // plain but, unlike with blending off, still fills the lightmap cell table.
    plain.SetCapabilities({true, false, true, true});
    SceneRenderer other(&plain);
    other.Upload(world_, scene_, true, false);
    EXPECT_EQ(other.extended_mesh_built, 0);
    EXPECT_FALSE(plain.CallsOf<rec::CreateLightmapCall>()[0]->lightmap.cells.empty());
}

TEST_F(SceneRendererTest, ASceneWithoutTerrainStillGetsLightmaps) {
    // Clearing the triangles and zeroing both counts leaves a scene with no terrain at all, map or
    // border.
    scene_.triangles.clear();
    scene_.terrain_triangle_count = 0;
    scene_.border_triangle_count = 0;
    SceneRenderer renderer(&backend_);
    renderer.Upload(world_, scene_, true, false);
    EXPECT_EQ(backend_.CountOf<rec::CreateStaticMeshCall>(), 0u);
    const auto lightmaps = backend_.CallsOf<rec::CreateLightmapCall>();
    ASSERT_EQ(lightmaps.size(), 9u);
    // The map grid's 2 x 2 cells all hold kNoMaterial.
    EXPECT_EQ(lightmaps[0]->lightmap.cells, std::vector<std::uint32_t>(4, ge::renderer::LightmapDesc::kNoMaterial));
    // Without a mesh to rebuild, later uploads leave the lightmaps alone.
    backend_.ClearCalls();
    renderer.Upload(world_, scene_, false, false);
    EXPECT_THAT(backend_.CallNames(), testing::IsEmpty());
}

TEST_F(SceneRendererTest, RefusedCallsThrowTheBackendsTextAndTheNextUploadRetries) {
    SceneRenderer renderer(&backend_);
    // Only CreateStaticMesh is refused, and the backend's text must come back unchanged as the
    // runtime_error message.
    backend_.Fail<rec::CreateStaticMeshCall>("CreateStaticMesh (DX9 -2005530516)");
    EXPECT_THAT([&] { renderer.Upload(world_, scene_, true, false); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("CreateStaticMesh (DX9 -2005530516)")));
    // The handle stays 0 after the refusal.
    EXPECT_EQ(renderer.terrain_mesh, 0u);
    EXPECT_EQ(renderer.lightmaps.size(), 9u);  // made before the failure, kept for release

    backend_.ClearFailures();
    backend_.ClearCalls();
    // Once failures are cleared, a plain upload retries the mesh, first releasing the 9 lightmaps
    // kept from the failed attempt.
    renderer.Upload(world_, scene_, false, false);
    EXPECT_EQ(backend_.CountOf<rec::CreateStaticMeshCall>(), 1u);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseLightmapCall>(), 9u);
    EXPECT_NE(renderer.terrain_mesh, 0u);

    // This refusal is never cleared in the test, so a full upload that must create textures throws
    // its text.
    backend_.Fail<rec::CreateTextureCall>("CreateTexture (0x8007000e)");
    EXPECT_THAT([&] { renderer.Upload(world_, scene_, true, false); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("CreateTexture (0x8007000e)")));
}

TEST_F(SceneRendererTest, UsedTexturesOnlyUploadsWhatTheSceneNames) {
    Scene preview;
    assets::Shape shape;
    shape.texture_names = {"ventpannel"};
    shape.primary_mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    shape.primary_mesh.faces = {{0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}}};
    // A scene with one model instance whose only material is ventpannel; the world gets that name,
    // its R and G variants and an unrelated bitmap.
    preview.AddModelInstance(shape, {}, -1, false, true);
    for (const char* name : {"ventpannel", "ventpannelR", "ventpannelG", "unused"}) {
        world_.bitmaps.Insert(name, test::UniformBitmap(1, 5, world_.palette));
    }
    SceneRenderer renderer(&backend_);
    // With the fourth argument true, only names the scene uses reach the backend: ventpannel plus
    // both team variants, but not unused.
    renderer.Upload(world_, preview, false, true);
    std::set<std::string> names;
    for (const auto& [name, texture] : renderer.texture_cache) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"ventpannel", "ventpannelG", "ventpannelR"}));
    EXPECT_EQ(renderer.world_bitmaps_uploaded, 0u);

    assets::Shape unknown = shape;
    // Clearing the copied geometry keeps the new instance from sharing the first shape's, whose
    // materials name ventpannel. Its only material is now absent from the world, so the upload
    // throws out_of_range.
    unknown.geometry.reset();
    unknown.texture_names = {"missing"};
    Scene broken;
    broken.AddModelInstance(unknown, {}, -1, false, true);
    EXPECT_THROW(renderer.Upload(world_, broken, false, true), std::out_of_range);
}

TEST_F(SceneRendererTest, DestructionReleasesMeshesAndLightmaps) {
    {
        // The renderer is destroyed at the closing brace after its upload calls were cleared, so
        // the counts below are only what destruction released, and textures are not among them.
        SceneRenderer renderer(&backend_);
        renderer.Upload(world_, scene_, true, false);
        backend_.ClearCalls();
    }
    EXPECT_EQ(backend_.CountOf<rec::ReleaseLightmapCall>(), 9u);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseStaticMeshCall>(), 1u);
    EXPECT_EQ(backend_.CountOf<rec::ReleaseTextureCall>(), 0u);
}

}  // namespace
}  // namespace quarrix::client
