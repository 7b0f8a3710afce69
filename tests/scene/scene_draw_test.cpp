/*
 * Drives SceneRenderer::Draw against a RecordingBackend and checks which backend calls a frame
 * makes, in what order and with what render state, rather than any pixels. Each test builds the
 * same small world through the fixture, calls Upload, and then draws one or more frames with
 * different SceneDrawOptions. Between draws it clears the recorded calls, so each assertion sees
 * only one frame. Renderer fields such as shadows, skybox and dynamic_lights are set directly
 * before a draw. Failures are injected through Fail, so a test can check what a throwing draw
 * leaves in the renderer and the backend.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "scene/scene_renderer.h"
#include "scene_fixtures.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

using quarrix::test::RecordingBackend;
using testing::ElementsAre;
namespace rec = quarrix::test;

// The call names with runs of the same name folded into one.
std::vector<std::string_view> Folded(const RecordingBackend& backend) {
    // Each name is compared only with the last one kept, so A A B A folds to A B A: repeats with
    // another call between them stay separate.
    std::vector<std::string_view> names;
    for (std::string_view name : backend.CallNames()) {
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// A 3 x 3 land (no scatter), seen from outside its south-west corner.
class SceneDrawTest : public testing::Test {
protected:
    SceneDrawTest() {
        // Nine heights of 2.0 make a 3 x 3 sample grid across 20 units, flat at height 2; the
        // camera below is outside the land at (-30, -30, 40) and looks at (10, 10, 0), inside it.
        world_ = test::FlatWorld(3, 3, 20, std::vector<float>(9, 2.0f));
        world_.bitmaps.Insert("cdtex/dark_marble", test::UniformBitmap(3, 30, world_.palette));
        // The box shape below names this texture in its texture_names.
        world_.bitmaps.Insert("panel", test::UniformBitmap(2, 40, world_.palette));
        scene_ = Scene(world_, {});
        camera_ = Camera::LookAt({-30, -30, 40}, {10, 10, 0}, 640, 480);
        shape_.name = "box";
        shape_.texture_names = {"panel"};
        shape_.primary_mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 2}};
        // The box has one four-corner face; the draw counts it as two triangles per box, which the
        // model_triangles check further down relies on.
        shape_.primary_mesh.faces = {{0, {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}}};
    }
    // Upload records calls of its own, so they are cleared here and a test's assertions see only
    // the draw that follows.
    void Upload() {
        renderer_.Upload(world_, scene_, true, false);
        backend_.ClearCalls();
    }

    RecordingBackend backend_;
    assets::WorldAssets world_;
    Scene scene_;
    Camera camera_;
    assets::Shape shape_;
    // Declared last, so it is built after the backend it points at and destroyed before it.
    SceneRenderer renderer_{&backend_};
};

TEST_F(SceneDrawTest, TerrainMeshesOrClippedTerrainTriangles) {
    Upload();
    SceneDrawOptions options;  // terrain_path 3, model_path 2, fog, clear, colour bias
    const SceneDrawStats meshes = renderer_.Draw(world_, scene_, camera_, true, options);
    // Lightmaps to the frame's lights, clear, sky triangles, terrain mesh parts.
    EXPECT_THAT(Folded(backend_),
                ElementsAre("UpdateLightmap", "Clear", "DrawPrimitives", "SetWorldCamera", "DrawStaticMesh"));
    // The Folded list hides how many updates were made, so the count is checked separately.
    EXPECT_EQ(backend_.CountOf<rec::UpdateLightmapCall>(), 9u);
    const auto clear = backend_.CallsOf<rec::ClearCall>();
    EXPECT_EQ(clear[0]->color, 0xFF6E8B9Bu);
    EXPECT_GT(meshes.terrain_chunks, 0u);
    // Every static mesh draw in this frame is a part of the one terrain mesh, with the same fog
    // and cut-out state.
    for (const rec::DrawStaticMeshCall* draw : backend_.CallsOf<rec::DrawStaticMeshCall>()) {
        EXPECT_EQ(draw->static_mesh, renderer_.terrain_mesh);
        EXPECT_EQ(draw->state.fog_mode, ge::renderer::kFogLinearDepth);
        EXPECT_EQ(draw->state.fog_end, 0.4f);
        EXPECT_EQ(draw->state.fog_color, world_.fog_color);
        EXPECT_EQ(draw->state.discard_transparent, 1);  // cut-out plants show the ground behind them
    }
    // This draw succeeded and cleared lighting_dirty, so the clipped draw below updates no
    // lightmaps.
    EXPECT_EQ(renderer_.lighting_dirty, 0);
    EXPECT_EQ(renderer_.applied_lighting.size(), 0u);

    // The same frame through the clipper: no terrain mesh draws, every terrain
    // triangle clipped on the CPU, lit through its lightmap.
    backend_.ClearCalls();
    options.terrain_path = 0;
    const SceneDrawStats clipped = renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(backend_.CountOf<rec::DrawStaticMeshCall>(), 0u);
    EXPECT_EQ(backend_.CountOf<rec::UpdateLightmapCall>(), 0u);  // nothing changed
    EXPECT_EQ(clipped.terrain_chunks, 0u);
    // Only a lower bound is required here; the two paths are not expected to count the same
    // triangles.
    EXPECT_GT(clipped.triangles, meshes.triangles / 2);
    bool lit = false;
    for (const rec::DrawPrimitivesCall* draw : backend_.CallsOf<rec::DrawPrimitivesCall>()) {
        // One primitive draw that carries the first lightmap is enough to show the clipped terrain
        // was lit.
        lit = lit || draw->state.lightmap == renderer_.lightmaps[0];
        EXPECT_EQ(draw->state.discard_transparent, draw->state.depth_write);  // the world pass only
    }
    EXPECT_TRUE(lit);

    // Path 1 prepares and counts the same but submits nothing in the world pass.
    backend_.ClearCalls();
    options.terrain_path = 1;
    const SceneDrawStats counted = renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(counted.triangles, clipped.triangles);
    EXPECT_EQ(counted.rejected_triangles, clipped.rejected_triangles);
    std::size_t world = 0;
    // depth_write is summed as 0 or 1 per draw. The clipped check above ties it to the world pass,
    // so a sum of zero means no world-pass draws at all.
    for (const rec::DrawPrimitivesCall* draw : backend_.CallsOf<rec::DrawPrimitivesCall>()) world += draw->state.depth_write;
    EXPECT_EQ(world, 0u);
}

TEST_F(SceneDrawTest, TerrainOnlyLeavesOutSkyInstancesAndTint) {
    Upload();
    // The model instance exists, but terrain_only must keep it out of the frame.
    scene_.AddModelInstance(shape_, {10, 10, 2, 0, 0, 0}, -1, false, true);
    SceneDrawOptions options;
    options.terrain_only = true;
    // Night sky, dynamic sky and shadows are all turned on here, to show that terrain_only
    // overrides every one of them.
    options.dynamic_sky = options.sky_night = true;
    options.shadows = true;
    renderer_.shadows = 2;
    const SceneDrawStats stats = renderer_.Draw(world_, scene_, camera_, false, options);
    EXPECT_EQ(stats.model_instances, 0u);
    EXPECT_EQ(backend_.CountOf<rec::TintFrameCall>(), 0u);
    EXPECT_EQ(backend_.CountOf<rec::SetSceneLightingCall>(), 0u);
    EXPECT_EQ(backend_.CountOf<rec::DrawAtmosphereCall>(), 0u);
    for (const rec::DrawPrimitivesCall* draw : backend_.CallsOf<rec::DrawPrimitivesCall>()) {
        EXPECT_EQ(draw->state.depth_write, 1);  // no sky pass
    }
}

TEST_F(SceneDrawTest, NightSkiesTintTheFrame) {
    Upload();
    SceneDrawOptions options;
    options.dynamic_sky = true;
    options.sky_night = true;
    renderer_.Draw(world_, scene_, camera_, true, options);
    ASSERT_EQ(backend_.CountOf<rec::TintFrameCall>(), 1u);
    const rec::TintFrameCall& tint = *backend_.CallsOf<rec::TintFrameCall>()[0];
    // These scale and addition values come from the night sky, not from the world's colour bias,
    // which is still all ones in this part of the test.
    EXPECT_EQ(tint.scale, (ge::renderer::environment::Vector{0.7f, 0.78f, 0.94f}));
    EXPECT_EQ(tint.addition, (ge::renderer::environment::Vector{0, 0, 0}));
    // The atmosphere draws the sky: night mode, the night base colour.
    const auto atmosphere = backend_.CallsOf<rec::DrawAtmosphereCall>();
    ASSERT_EQ(atmosphere.size(), 1u);
    EXPECT_EQ(atmosphere[0]->mode, ge::renderer::kAtmosphereNight);

    // The colour bias alone, without the dynamic sky.
    backend_.ClearCalls();
    // With the dynamic sky off, the colour bias passes straight through as the tint scale.
    world_.color_bias = {1.0f, 0.5f, 2.0f};
    options.dynamic_sky = false;
    renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(backend_.CallsOf<rec::TintFrameCall>()[0]->scale, (ge::renderer::environment::Vector{1.0f, 0.5f, 2.0f}));
    // A bias of all ones means no tint at all, so the next frame makes no TintFrame call.
    world_.color_bias = {1.0f, 1.0f, 1.0f};
    backend_.ClearCalls();
    renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(backend_.CountOf<rec::TintFrameCall>(), 0u);
}

TEST_F(SceneDrawTest, WithoutAtmosphereTheSkyIsAGradient) {
    backend_.SetCapabilities({false, false, false, false});  // as Direct3D 9Ex
    Upload();
    SceneDrawOptions options;
    options.dynamic_sky = true;
    options.shadows = true;
    renderer_.shadows = 3;
    renderer_.skybox = 1;
    const SceneDrawStats stats = renderer_.Draw(world_, scene_, camera_, true, options);
    const auto draws = backend_.CallsOf<rec::DrawPrimitivesCall>();
    ASSERT_FALSE(draws.empty());
    // 49152 vertices is 3 x 16384 triangles, which matches the triangle lower bound below. The
    // first primitive draw is this untextured gradient, drawn with depth testing off.
    EXPECT_EQ(draws[0]->count, 49152u);
    EXPECT_EQ(draws[0]->texture_key, 0u);
    EXPECT_EQ(draws[0]->state.depth_enable, 0);
    EXPECT_GE(stats.triangles, 16384u);
    EXPECT_EQ(backend_.CountOf<rec::SetSceneLightingCall>(), 0u);  // no shadow capability
    // Even with skybox set to 1, no skybox is created under these capabilities.
    EXPECT_EQ(backend_.CountOf<rec::CreateSkyboxCall>(), 0u);
}

TEST_F(SceneDrawTest, ShadowsGiveSceneLightingForTheDrawOnly) {
    Upload();
    scene_.AddModelInstance(shape_, {10, 10, 2, 0, 0, 0}, -1, false, true);
    scene_.AddModelInstance(shape_, {12, 10, 700, 0, 0, 0}, -1, false, true);  // hovering: no caster
    renderer_.shadows = 2;
    SceneDrawOptions options;
    options.shadows = true;
    const SceneDrawStats stats = renderer_.Draw(world_, scene_, camera_, true, options);
    const auto lighting = backend_.CallsOf<rec::SetSceneLightingCall>();
    // Two calls: the lighting is switched on before the scene, and off, as an empty optional,
    // after it.
    ASSERT_EQ(lighting.size(), 2u);
    ASSERT_TRUE(lighting[0]->lighting.has_value());
    EXPECT_FALSE(lighting[1]->lighting.has_value());  // off again at the end
    const ge::renderer::SceneLightingDesc& desc = *lighting[0]->lighting;
    EXPECT_EQ(desc.cascade_count, 2u);
    // fade_start is three quarters of fade_end in both parts of this test: 300 of 400 here, and
    // 187.5 of 250 with the 250 far plane below.
    EXPECT_EQ(desc.fade_start, 300.0f);
    EXPECT_EQ(desc.fade_end, 400.0f);
    EXPECT_EQ(desc.unit_shadow_keep, 0.6f);
    EXPECT_EQ(stats.shadow_casters, 2u);  // the grounded box in both cascades
    const auto cascades = backend_.CallsOf<rec::RenderShadowCascadeCall>();
    ASSERT_EQ(cascades.size(), 2u);
    // The first cascade's map is twice the size of the second's.
    EXPECT_EQ(cascades[0]->map_size, 2048u);
    EXPECT_EQ(cascades[1]->map_size, 1024u);
    // Shadow layers went with the lightmaps.
    EXPECT_EQ(backend_.CountOf<rec::SetShadowLightmapCall>(), 9u);

    // Setting 1: blobs, the hovering box too; a near far plane shortens the fade.
    backend_.ClearCalls();
    renderer_.shadows = 1;
    Camera close = camera_;
    close.far_plane = 250.0f;
    renderer_.Draw(world_, scene_, close, true, options);
    const ge::renderer::SceneLightingDesc& blobs = *backend_.CallsOf<rec::SetSceneLightingCall>()[0]->lighting;
    EXPECT_EQ(blobs.cascade_count, 0u);
    // Blobs are not limited to casters: both boxes get one, the hovering box as well.
    EXPECT_EQ(blobs.blobs.size(), 2u);
    EXPECT_EQ(blobs.fade_start, 187.5f);
    EXPECT_EQ(blobs.fade_end, 250.0f);

    // At most 64 valid lights, in order.
    backend_.ClearCalls();
    // 70 copies, with the first made invalid by its inner_radius of 20, leave 69 valid lights; the
    // list still stops at 64.
    renderer_.dynamic_lights.assign(70, SceneLight{{5, 5, 5}, 0.1f, 0, 10});
    renderer_.dynamic_lights[0].inner_radius = 20;  // invalid, skipped
    renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(backend_.CallsOf<rec::SetSceneLightingCall>()[0]->lighting->lights.size(), 64u);
}

TEST_F(SceneDrawTest, WithoutObjectsUnitsAndShapeTrianglesStayOut) {
    Upload();
    scene_.AddModelInstance(shape_, {10, 10, 2, 0, 0, 0}, -1, true, true);   // the own vehicle
    scene_.AddModelInstance(shape_, {14, 10, 2, 0, 0, 0}, -1, false, true);  // map geometry
    scene_.AddShapeTriangles(shape_, {5, 5, 2, 0, 0, 0}, -1);
    // Set by hand, so the shape triangles add exactly 2 to model_triangles.
    scene_.shape_triangle_count = 2;
    SceneDrawOptions options;
    // With the fourth Draw argument false, the instance added with the own-vehicle flag is
    // rejected and counted in models_rejected, yet both instances still count in model_instances.
    const SceneDrawStats without = renderer_.Draw(world_, scene_, camera_, false, options);
    EXPECT_EQ(without.model_instances, 2u);
    EXPECT_EQ(without.models_rejected, 1u);
    const SceneDrawStats with = renderer_.Draw(world_, scene_, camera_, true, options);
    EXPECT_EQ(with.models_rejected, 0u);
    EXPECT_EQ(with.model_triangles, 2u + 2u + 2u);  // shape triangles, then both boxes
    EXPECT_GT(with.triangles, without.triangles);
}

TEST_F(SceneDrawTest, FailuresLeaveTheDirtyFlagsAndSwitchLightingOff) {
    Upload();
    // The failure message is only compared as text.
    backend_.Fail<rec::UpdateLightmapCall>("UpdateLightmap (DX9 -2005530516)");
    EXPECT_THAT([&] { renderer_.Draw(world_, scene_, camera_, true, SceneDrawOptions{}); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("UpdateLightmap (DX9 -2005530516)")));
    // The throw leaves lighting_dirty at 1, so the next good draw makes all 9 lightmap updates
    // again.
    EXPECT_EQ(renderer_.lighting_dirty, 1);
    backend_.ClearFailures();
    backend_.ClearCalls();
    renderer_.Draw(world_, scene_, camera_, true, SceneDrawOptions{});
    EXPECT_EQ(backend_.CountOf<rec::UpdateLightmapCall>(), 9u);
    EXPECT_EQ(renderer_.lighting_dirty, 0);

    // A draw failing after the scene lighting was given switches it off.
    renderer_.shadows = 2;
    SceneDrawOptions options;
    options.shadows = true;
    backend_.ClearCalls();
    // The shadows setting above turns the scene lighting on before the static mesh draw fails.
    backend_.Fail<rec::DrawStaticMeshCall>("DrawStaticMesh (0x80070057)");
    EXPECT_THROW(renderer_.Draw(world_, scene_, camera_, true, options), std::runtime_error);
    const auto lighting = backend_.CallsOf<rec::SetSceneLightingCall>();
    // Even though the draw threw, the switch-off call was still made after the switch-on.
    ASSERT_EQ(lighting.size(), 2u);
    EXPECT_FALSE(lighting[1]->lighting.has_value());
}

TEST_F(SceneDrawTest, AnEmptySceneOnlyClearsAndTints) {
    // No Upload was made; the empty Scene is drawn with nothing on the backend.
    const Scene empty;
    world_.color_bias = {2.0f, 1.0f, 1.0f};
    renderer_.Draw(world_, empty, camera_, true, SceneDrawOptions{});
    // The full call list is compared unfolded, so there are no lightmap updates, sky, terrain or
    // lighting calls: only the clear, and a tint because the bias (2, 1, 1) is not all ones.
    EXPECT_THAT(backend_.CallNames(), ElementsAre("Clear", "TintFrame"));
}

}  // namespace
}  // namespace quarrix::client
