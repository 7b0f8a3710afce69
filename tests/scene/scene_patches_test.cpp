/*
 * Checks how SceneRenderer splits the terrain into patch meshes keyed by PatchKey (lighting grid,
 * x, y). It also checks that UpdateAfterEdit rebuilds only the patches an edit touched, that Draw
 * draws patch meshes in place of the terrain mesh, and that RenderToImage draws through a sibling
 * backend and then restores the renderer. PatchWorld builds the shared 33 x 33 map. PatchVertices
 * and RebuiltPatches compare patch contents and mesh handles before and after an operation, using
 * the CreateStaticMeshCall the recording backend kept for each handle. The fixture turns
 * edit_patches on; tests that need patches call Upload first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "scene/scene_renderer.h"
#include "scene_fixtures.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

using quarrix::test::RecordingBackend;
namespace rec = quarrix::test;
namespace gr = ge::renderer;

// 33 x 33 samples 10 apart: 32 x 32 cells, so the map (lighting grid 1) has
// 2 x 2 patches of 16 x 16 cells, each 160 units wide. Tag 0 everywhere.
assets::WorldAssets PatchWorld() {
    // No heights are given, so the land is flat at 0; 320 units over 32 cells makes each cell 10
    // units wide. The two tags are renamed so that tag 0 draws grass and tag 1 rock.
    assets::WorldAssets world = test::FlatWorld(33, 33, 320, {}, 0, 2);
    world.land.terrain_tags[0].layers[0].texture = "grass";
    world.land.terrain_tags[1].layers[0].texture = "rock";
    world.bitmaps.Insert("grass", test::UniformBitmap(4, 10, world.palette));
    world.bitmaps.Insert("rock", test::UniformBitmap(4, 20, world.palette));
    world.bitmaps.Insert("cdtex/dark_marble", test::UniformBitmap(3, 30, world.palette));
    return world;
}

using VertexTuple = std::tuple<float, float, float, std::uint32_t, float, float>;

// Every patch's vertices, as what its mesh was created with, in a sortable form.
std::map<PatchKey, std::vector<VertexTuple>> PatchVertices(const SceneRenderer& renderer,
                                                           const RecordingBackend& backend) {
    // Later creations overwrite earlier ones in the map, so a reused handle maps to its latest
    // mesh.
    std::map<std::uint64_t, const rec::CreateStaticMeshCall*> byHandle;
    for (const auto* call : backend.CallsOf<rec::CreateStaticMeshCall>()) byHandle[call->handle] = call;
    std::map<PatchKey, std::vector<VertexTuple>> result;
    for (const auto& [key, patch] : renderer.patches) {
        std::vector<VertexTuple>& list = result[key];
        // at() throws std::out_of_range if the call that created a patch's mesh was cleared from
        // the record, so this must run before ClearCalls.
        for (const gr::Vertex& v : byHandle.at(patch.mesh)->vertices) list.emplace_back(v.x, v.y, v.z, v.specular, v.u, v.v);
        // Sorting makes the comparison independent of the order a patch's vertices were emitted
        // in.
        std::sort(list.begin(), list.end());
    }
    return result;
}

// A patch counts as rebuilt when its mesh handle changed. at() throws for a key missing from
// before, so an edit must keep the same set of patch keys.
std::set<PatchKey> RebuiltPatches(const std::map<PatchKey, std::uint64_t>& before, const SceneRenderer& renderer) {
    std::set<PatchKey> rebuilt;
    for (const auto& [key, patch] : renderer.patches) {
        if (before.at(key) != patch.mesh) rebuilt.insert(key);
    }
    return rebuilt;
}

class ScenePatchesTest : public testing::Test {
protected:
    // world_ is declared before scene_, so scene_ is built from the finished world.
    ScenePatchesTest() : world_(PatchWorld()), scene_(world_, {}) { renderer_.edit_patches = 1; }

    std::map<PatchKey, std::uint64_t> MeshHandles() const {
        std::map<PatchKey, std::uint64_t> handles;
        for (const auto& [key, patch] : renderer_.patches) handles[key] = patch.mesh;
        return handles;
    }

    RecordingBackend backend_;
    assets::WorldAssets world_;
    Scene scene_;
    // Declared last, so it is destroyed first and its release calls reach a backend that still
    // exists.
    SceneRenderer renderer_{&backend_};
};

TEST_F(ScenePatchesTest, AFullUploadSplitsTheTerrainIntoPatchesOfTheirOwnGrid) {
    renderer_.Upload(world_, scene_, true, false);

    // Every terrain triangle lies in exactly one patch, of its own grid.
    std::vector<int> seen(scene_.terrain_triangle_count, 0);
    for (const auto& [key, patch] : renderer_.patches) {
        ASSERT_NE(patch.mesh, 0u);
        EXPECT_TRUE(std::is_sorted(patch.triangles.begin(), patch.triangles.end()));
        for (std::uint32_t i : patch.triangles) {
            // at() also fails the test on a triangle index beyond terrain_triangle_count.
            ++seen.at(i);
            EXPECT_EQ(static_cast<std::uint32_t>(scene_.triangles[i].lighting_grid), key.lighting_grid);
        }
        std::uint32_t covered = 0;
        // Parts must be contiguous from vertex 0, carry the patch's own grid, and together cover
        // three vertices per triangle, with no vertex shared between triangles.
        for (const TerrainMeshPart& part : patch.parts) {
            EXPECT_EQ(part.first_vertex, covered);
            EXPECT_EQ(part.lighting_grid, static_cast<std::int32_t>(key.lighting_grid));
            covered += part.vertex_count;
        }
        EXPECT_EQ(covered, 3 * patch.triangles.size());
    }
    EXPECT_THAT(seen, testing::Each(1));

    // The map's four patches, 16 x 16 cells of two triangles each.
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::size_t>> mapPatches;
    for (const auto& [key, patch] : renderer_.patches) {
        // std::map orders keys by grid, then x, then y. That order gives the list below: 32 cells
        // / 16 = 2 patches each way, and 16 x 16 cells x 2 triangles = 512 triangles per patch.
        if (key.lighting_grid == 1) mapPatches.emplace_back(key.lighting_grid, key.x, key.y, patch.triangles.size());
    }
    EXPECT_THAT(mapPatches, testing::ElementsAre(testing::FieldsAre(1, 0, 0, 512), testing::FieldsAre(1, 0, 1, 512),
                                                 testing::FieldsAre(1, 1, 0, 512), testing::FieldsAre(1, 1, 1, 512)));

    // Together the patches hold the very vertices of the terrain mesh.
    std::vector<VertexTuple> fromPatches;
    for (const auto& [key, list] : PatchVertices(renderer_, backend_)) {
        fromPatches.insert(fromPatches.end(), list.begin(), list.end());
    }
    std::vector<VertexTuple> fromMesh;
    for (const auto* call : backend_.CallsOf<rec::CreateStaticMeshCall>()) {
        // Only the terrain mesh's own creation is taken; patch creations were already gathered
        // above.
        if (call->handle != renderer_.terrain_mesh) continue;
        for (const gr::Vertex& v : call->vertices) fromMesh.emplace_back(v.x, v.y, v.z, v.specular, v.u, v.v);
    }
    std::sort(fromPatches.begin(), fromPatches.end());
    std::sort(fromMesh.begin(), fromMesh.end());
    EXPECT_EQ(fromPatches.size(), 3 * scene_.terrain_triangle_count);
    EXPECT_EQ(fromPatches, fromMesh);

    // Patches are released with the renderer, before the lightmaps.
    const std::size_t patchCount = renderer_.patches.size();
    backend_.ClearCalls();
    {
        // The second renderer's upload calls are cleared, so only the releases from its
        // destruction at the closing brace stay recorded.
        SceneRenderer other(&backend_);
        other.edit_patches = 1;
        other.Upload(world_, scene_, true, false);
        backend_.ClearCalls();
    }
    // One release for each patch plus one for the terrain mesh.
    EXPECT_EQ(backend_.CallsOf<rec::ReleaseStaticMeshCall>().size(), patchCount + 1);
    EXPECT_EQ(backend_.CallNames().front(), "ReleaseStaticMesh");
}

TEST_F(ScenePatchesTest, AnEditRebuildsOnlyThePatchesItTouched) {
    struct Case {
        const char* name;
        std::function<void(assets::LandGrid&)> edit;
        std::set<PatchKey> rebuilt;
        std::size_t lightmaps_made;
    };
    // Heights are stored row by row, so sample (column, row) is at row * width + column.
    const auto height = [](std::uint32_t column, std::uint32_t row, float h) {
        return [=](assets::LandGrid& land) { land.heights[std::size_t{row} * land.width + column] = h; };
    };
    // Cells 0 to 15 fall in patch 0 and 16 to 31 in patch 1. Sample (5, 5) touches only cells of
    // patch (1, 0, 0), and sample (16, 16) is the corner of cells in all four patches. Cell index
    // 3 * 32 + 20 lies in column 20, which is x 1, and row 3, which is y 0.
    const Case cases[] = {
        {"nothing", [](assets::LandGrid&) {}, {}, 0},
        {"height inside one patch", height(5, 5, 7.0f), {{1, 0, 0}}, 0},
        {"height at the corner of four patches", height(16, 16, 7.0f), {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}, 0},
        {"texture of cell (row 3, column 20)", [](assets::LandGrid& land) { land.cell_tags[3 * 32 + 20] = 1; },
         {{1, 1, 0}}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's edit changed world_, so both the world and the scene are rebuilt
        // from scratch.
        world_ = PatchWorld();
        scene_ = Scene(world_, {});
        SceneRenderer renderer(&backend_);
        renderer.edit_patches = 1;
        renderer.Upload(world_, scene_, true, false);
        std::map<PatchKey, std::uint64_t> before;
        for (const auto& [key, patch] : renderer.patches) before[key] = patch.mesh;
        const std::uint64_t terrainMesh = renderer.terrain_mesh;
        const std::vector<std::uint32_t> cellsBefore = renderer.lightmap_descriptions[0].cells;
        // The renderer shares backend_ with earlier cases, so only calls recorded after this index
        // belong to the edit.
        const std::size_t start = backend_.Calls().size();
        // The null pointer argument only selects the Call type to collect.
        const auto since = [&]<class Call>(Call*) {
            std::vector<const Call*> found;
            for (std::size_t i = start; i < backend_.Calls().size(); ++i) {
                if (const Call* call = backend_.Calls()[i].As<Call>()) found.push_back(call);
            }
            return found;
        };

        // The order matters: the land is edited first, then the scene's terrain is rebuilt from
        // it, and only then does the renderer update from the rebuilt scene.
        c.edit(world_.land);
        scene_.RebuildTerrain(world_);
        renderer.UpdateAfterEdit(world_, scene_);

        EXPECT_EQ(RebuiltPatches(before, renderer), c.rebuilt);
        // Each rebuilt patch costs exactly one new mesh and one release of its old one.
        EXPECT_EQ(since((rec::CreateStaticMeshCall*)nullptr).size(), c.rebuilt.size());
        EXPECT_EQ(since((rec::ReleaseStaticMeshCall*)nullptr).size(), c.rebuilt.size());
        // An edit only replaces patches; the full terrain mesh keeps its handle.
        EXPECT_EQ(renderer.terrain_mesh, terrainMesh);
        const auto made = since((rec::CreateLightmapCall*)nullptr);
        EXPECT_EQ(made.size(), c.lightmaps_made);
        EXPECT_EQ(since((rec::ReleaseLightmapCall*)nullptr).size(), c.lightmaps_made);
        if (!made.empty()) {
            // One cell of lightmap 1 now names the new material, appended after grass.
            const std::uint64_t grass = renderer.texture_cache.at("@terrain/0").key;
            const std::uint64_t rock = renderer.texture_cache.at("@terrain/1").key;
            // The lightmap's material list keeps grass first and appends rock after it, so index 1
            // in cells refers to rock.
            EXPECT_EQ(made[0]->lightmap.materials, (std::vector<std::uint64_t>{grass, rock}));
            std::vector<std::uint32_t> expected = cellsBefore;
            expected[3 * 32 + 20] = 1;
            EXPECT_EQ(made[0]->lightmap.cells, expected);
            // The new lightmap takes the first slot, and the lighting is marked dirty with nothing
            // applied, so the next frame relights it.
            EXPECT_EQ(renderer.lightmaps[0], made[0]->handle);
            EXPECT_EQ(renderer.lighting_dirty, 1);
            EXPECT_TRUE(renderer.applied_lighting.empty());
        }

        // The patches as edited hold what a fresh renderer builds from the edited scene.
        RecordingBackend freshBackend;
        // The fresh renderer gets its own backend, so its mesh handles do not mix with this case's
        // record.
        SceneRenderer fresh(&freshBackend);
        fresh.edit_patches = 1;
        fresh.Upload(world_, scene_, true, false);
        EXPECT_EQ(PatchVertices(renderer, backend_), PatchVertices(fresh, freshBackend));
        // This runs before renderer goes out of scope, so the releases from destroying it land at
        // the head of the next case's record, ahead of that case's start index.
        backend_.ClearCalls();
    }
}

TEST_F(ScenePatchesTest, WithoutPatchesAnEditUploadsEverythingAgain) {
    // Before any upload: a full one, patches included.
    renderer_.UpdateAfterEdit(world_, scene_);
    EXPECT_NE(renderer_.terrain_mesh, 0u);
    EXPECT_EQ(renderer_.lightmaps.size(), scene_.lighting_grids.size());
    EXPECT_FALSE(renderer_.patches.empty());
    EXPECT_EQ(renderer_.terrain_snapshot.size(), scene_.terrain_triangle_count);

    // Patches switched off: textures, lightmaps and the terrain mesh are made
    // anew, and the patch meshes released.
    const std::size_t patchCount = renderer_.patches.size();
    const std::size_t textures = renderer_.texture_cache.size();
    renderer_.edit_patches = 0;
    backend_.ClearCalls();
    renderer_.UpdateAfterEdit(world_, scene_);
    EXPECT_TRUE(renderer_.patches.empty());
    // Every cached texture is released and made again.
    EXPECT_EQ(backend_.CallsOf<rec::ReleaseTextureCall>().size(), textures);
    EXPECT_EQ(backend_.CallsOf<rec::ReleaseLightmapCall>().size(), scene_.lighting_grids.size());
    EXPECT_EQ(backend_.CallsOf<rec::CreateLightmapCall>().size(), scene_.lighting_grids.size());
    // The old patches and the old terrain mesh are released, and only one new mesh, the terrain
    // mesh, is created.
    EXPECT_EQ(backend_.CallsOf<rec::ReleaseStaticMeshCall>().size(), patchCount + 1);
    EXPECT_EQ(backend_.CallsOf<rec::CreateStaticMeshCall>().size(), 1u);
    // The backend's count of live lightmaps is back where it was: none leaked, none missing.
    EXPECT_EQ(backend_.LightmapCount(), scene_.lighting_grids.size());
}

TEST_F(ScenePatchesTest, AFailedPatchMeshKeepsTheOldOneAndIsRetried) {
    renderer_.Upload(world_, scene_, true, false);
    const std::map<PatchKey, std::uint64_t> before = MeshHandles();
    // Sample (column 5, row 5) of the 33-wide grid touches only cells of patch (1, 0, 0).
    world_.land.heights[5 * 33 + 5] = 3.0f;
    scene_.RebuildTerrain(world_);

    backend_.Fail<rec::CreateStaticMeshCall>("out of video memory");
    EXPECT_THAT([&] { renderer_.UpdateAfterEdit(world_, scene_); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("out of video memory")));
    // The failed rebuild left every old mesh in place and released nothing: live meshes are still
    // the patches plus the terrain mesh.
    EXPECT_EQ(MeshHandles(), before);
    EXPECT_EQ(backend_.StaticMeshCount(), before.size() + 1);

    backend_.ClearFailures();
    renderer_.UpdateAfterEdit(world_, scene_);
    // The edit is still pending after the failure, so the retry rebuilds the same single patch.
    EXPECT_EQ(RebuiltPatches(before, renderer_), (std::set<PatchKey>{{1, 0, 0}}));
    EXPECT_EQ(backend_.StaticMeshCount(), before.size() + 1);
}

TEST_F(ScenePatchesTest, TheDrawDrawsThePatchesInPlaceOfTheTerrainMesh) {
    renderer_.Upload(world_, scene_, true, false);
    std::map<std::uint64_t, PatchKey> patchOf;
    // Maps each mesh handle back to its patch, so each draw can be traced to a key.
    for (const auto& [key, patch] : renderer_.patches) patchOf[patch.mesh] = key;
    backend_.ClearCalls();

    SceneDrawOptions options;
    options.terrain_only = true;
    // Over the map's low corner looking across it: the far border tiles lie behind the far plane.
    Camera camera = Camera::LookAt({-40, -40, 60}, {160, 160, 0}, 640, 480);
    camera.far_plane = 300.0f;
    const SceneDrawStats stats = renderer_.Draw(world_, scene_, camera, false, options);

    const auto draws = backend_.CallsOf<rec::DrawStaticMeshCall>();
    ASSERT_FALSE(draws.empty());
    std::uint32_t triangles = 0;
    std::set<PatchKey> drawn;
    for (const auto* draw : draws) {
        ASSERT_TRUE(patchOf.count(draw->static_mesh)) << "not a patch mesh";
        const PatchKey key = patchOf.at(draw->static_mesh);
        drawn.insert(key);
        // Each draw's count is in vertices, three per triangle.
        triangles += draw->count / 3;
        // Lightmaps are indexed from 0 while lighting grids start at 1, so grid 1 uses
        // lightmaps[0].
        EXPECT_EQ(draw->state.lightmap, renderer_.lightmaps.at(key.lighting_grid - 1));
    }
    EXPECT_EQ(stats.triangles, triangles);
    EXPECT_EQ(stats.terrain_chunks, draws.size());
    EXPECT_EQ(stats.rejected_triangles, 0u);  // culled patch parts are not counted
    EXPECT_TRUE(drawn.count({1, 0, 0}));
    // The patch under the camera is drawn, while at least one patch lies beyond the 300 far plane
    // and is culled.
    EXPECT_LT(drawn.size(), renderer_.patches.size());
}

TEST_F(ScenePatchesTest, TheMapImageIsDrawnOffScreenAndLeavesTheRendererAsItWas) {
    renderer_.Upload(world_, scene_, true, false);
    // Every switch is set away from the values the image uses, and both dirty flags are cleared,
    // so the checks at the end can see that each was restored and re-marked.
    renderer_.texture_filter = 2;
    renderer_.SetShadingSwitches(false, true, true, 8);
    renderer_.SetLightingEnabled(false);
    renderer_.dynamic_lights.push_back(SceneLight{});
    renderer_.dynamic_lights[0].position = {100, 100, 10};
    renderer_.dynamic_lights[0].inner_radius = 10;
    renderer_.dynamic_lights[0].outer_radius = 50;
    renderer_.dynamic_lights[0].intensity = 1.0f;
    renderer_.lighting_dirty = 0;
    renderer_.shades_dirty = 0;
    const std::vector<SceneLight> lights = renderer_.dynamic_lights;
    backend_.ClearCalls();

    const Camera camera = Camera::LookAt({160, 150, 500}, {160, 160, 0}, 640, 480);
    const std::vector<std::uint32_t> pixels = renderer_.RenderToImage(world_, scene_, camera, 2, 0);
    // The first number, 2, doubles both sides of the 640 x 480 camera: 1280 x 960 pixels.
    EXPECT_EQ(pixels.size(), 1280u * 960u);

    // The sibling made, its targets borrowed and given back, the picture read.
    const auto calls = backend_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().Name(), "CreateCompatible");
    EXPECT_EQ(backend_.CallsOf<rec::CreateCompatibleCall>()[0]->logical_width, 1280u);
    // Two exchanges: one lends the renderer's targets to the sibling, and the last call of the
    // render gives them back.
    EXPECT_EQ(backend_.CallsOf<rec::ExchangeTargetsCall>().size(), 2u);
    EXPECT_EQ(calls.back().Name(), "ExchangeTargets");
    for (const rec::RecordedCall& call : calls) {
        if (call.Name() != "CreateCompatible") {
            EXPECT_EQ(call.backend_id, 0u) << call.Name();
        }
    }
    const auto clears = backend_.CallsOf<rec::ClearCall>();
    ASSERT_EQ(clears.size(), 1u);
    // The image is cleared to opaque black, not to the scene's own clear colour.
    EXPECT_EQ(clears[0]->color, 0xFF000000u);
    EXPECT_THAT(backend_.CallNames(), testing::Contains("ReadFrame"));
    // The renderer's own target keeps its 640 x 480 size.
    EXPECT_EQ(backend_.TargetWidth(), 640u);
    EXPECT_EQ(backend_.LogicalHeight(), 480u);

    // Drawn lit, with static lighting and without the lights, point-free filtering, anisotropy 1.
    const auto updates = backend_.CallsOf<rec::UpdateLightmapCall>();
    ASSERT_EQ(updates.size(), scene_.lighting_grids.size());
    // With the lights left out, the lightmap is filled with the scene's static brightness as it
    // is.
    EXPECT_EQ(updates[0]->texels, scene_.lighting_grids[0].brightness);
    const auto draws = backend_.CallsOf<rec::DrawStaticMeshCall>();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0]->state.anisotropy, 1u);
    EXPECT_EQ(draws[0]->state.min_linear, 1);
    EXPECT_EQ(draws[0]->state.mag_linear, 0);
    EXPECT_EQ(draws[0]->state.fog_mode, gr::kFogOff);
    EXPECT_EQ(draws[0]->state.use_lightmap, 1);
    // Terrain only, no sky, no frame tint.
    EXPECT_THAT(backend_.CallNames(), testing::Not(testing::Contains("DrawPrimitives")));
    EXPECT_THAT(backend_.CallNames(), testing::Not(testing::Contains("TintFrame")));

    // The switches are back, the lighting marked dirty for the next frame.
    EXPECT_EQ(renderer_.texture_filter, 2u);
    EXPECT_EQ(renderer_.static_lighting, 0);
    EXPECT_EQ(renderer_.anisotropy, 8);
    EXPECT_EQ(renderer_.terrain_shading, 0);
    EXPECT_EQ(renderer_.dynamic_lights.size(), lights.size());
    // Both flags are set again, so the next normal frame redoes the lighting that the image
    // changed.
    EXPECT_EQ(renderer_.lighting_dirty, 1);
    EXPECT_EQ(renderer_.shades_dirty, 1);
}

TEST_F(ScenePatchesTest, AFailedMapImageStillGivesTheTargetsBack) {
    renderer_.Upload(world_, scene_, true, false);
    renderer_.texture_filter = 2;
    const Camera camera = Camera::LookAt({160, 150, 500}, {160, 160, 0}, 640, 480);
    // One failure during the read-back and one during the draw, so both points are covered.
    const std::vector<std::function<void()>> failures = {
        [&] { backend_.Fail<rec::ReadFrameCall>("device lost"); },
        [&] { backend_.Fail<rec::DrawStaticMeshCall>("device lost"); },
    };
    for (const auto& fail : failures) {
        fail();
        EXPECT_THAT([&] { renderer_.RenderToImage(world_, scene_, camera, 1, 1); },
                    testing::ThrowsMessage<std::runtime_error>(testing::StrEq("device lost")));
        backend_.ClearFailures();
        // Even after the throw, the targets were lent and given back, and the renderer's settings
        // and target size are unchanged.
        EXPECT_EQ(backend_.CallsOf<rec::ExchangeTargetsCall>().size(), 2u);
        EXPECT_EQ(renderer_.texture_filter, 2u);
        // Nothing set anisotropy in this test, so 0 is the value it was left at.
        EXPECT_EQ(renderer_.anisotropy, 0);
        EXPECT_EQ(backend_.TargetWidth(), 640u);
        backend_.ClearCalls();
    }
    // A first number of 0, and one this large, are both rejected with invalid_argument before any
    // backend call is made, as the empty record below shows.
    EXPECT_THROW(renderer_.RenderToImage(world_, scene_, camera, 0, 1), std::invalid_argument);
    EXPECT_THROW(renderer_.RenderToImage(world_, scene_, camera, 0x8000000u, 1), std::invalid_argument);
    EXPECT_TRUE(backend_.Calls().empty());
}

}  // namespace
}  // namespace quarrix::client
