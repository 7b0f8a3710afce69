// The environment operations of the Direct3D 11 backend: frame tint, the
// painted sky, the skybox, the atmosphere, environment lighting and the
// argument and order checks of shadows and scene lighting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_test_support.h"
#include "renderer/sky_cube.h"

namespace ge::renderer {
namespace {

using test::InitD3d11;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d11;

// RGBA word of a colour with channels 0..1, rounded to nearest.
std::uint32_t Rgba(const ColorRgb& c) {
    // Checks the environment operations of a Direct3D 11 backend, either by drawing and reading
    // back or by checking which arguments are refused and with what error text. The painted sky
    // and environment lighting need EnvironmentSettings passed to InitD3d11, and several tests
    // first confirm that a plain StartD3d11 backend refuses them. Painted-sky pixels are compared
    // against SkyColour from sky_cube.h, converted with Rgba, and the narrow camera from Looking
    // keeps each frame close to one sky direction. The scene lighting and shadow calls also
    // require an order: a rendered cascade before cascaded lighting or shadow casters, and hill
    // heights before hill shadows.
    const auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255.0f)); };
    // Red goes to the low byte and alpha is always 0xFF; 0.5 gives lround(127.5) = 128.
    return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | 0xFF000000u;
}

// A 16 x 16 camera looking along forward with a narrow view (about 9 degrees
// across), so that the whole frame shows nearly one sky direction.
SkyCamera Looking(const environment::Vector& right, const environment::Vector& forward, const environment::Vector& up) {
    // A focal of 100 against a half-width of 8 gives 2 · atan(8/100) ≈ 9.1 degrees across.
    SkyCamera camera;
    camera.right = right;
    camera.forward = forward;
    camera.up = up;
    camera.focal = 100.0f;
    camera.center_x = 8.0f;
    camera.center_y = 8.0f;
    // A protected_top equal to the frame height keeps no rows for the interface, so the sky covers
    // the whole frame.
    camera.protected_top = 16.0f;
    return camera;
}

// Right is −y, forward +x and up +z.
const SkyCamera kAlongX = Looking({0, -1, 0}, {1, 0, 0}, {0, 0, 1});

TEST(D3d11Environment, TintScalesAddsAndRefusesInvalidColours) {
    std::unique_ptr<Backend> backend = StartD3d11(8, 8);
    struct Case {
        environment::Vector scale;
        environment::Vector addition;
        std::uint32_t expected;  // from a clear to 0xFF806040 (RGBA 64, 96, 128)
    };
    const Case cases[] = {
        {{1, 1, 1}, {0, 0, 0}, 0xFF806040u},         // nothing to do
        {{0.5f, 0.25f, 1}, {0, 0, 0}, 0xFF801820u},  // blending: 32, 24, 128
        {{0.5f, 1, 1}, {0.25f, 0, 0}, 0xFF806060u},  // blending with addition: 32 + 63.75
        {{3, 1, 1}, {0, 0, 0}, 0xFF8060C0u},         // copy path: 64 x 3 = 192
        {{1, 1, 2.5f}, {0, 0, 0}, 0xFFFF6040u},      // clamped to 255
        {{1, 1, 1}, {-0.125f, 0, 0}, 0xFF806020u},   // negative addition takes the copy path
    };
    for (const Case& c : cases) {
        backend->Clear(0xFF406080u, 1.0f, true, true);  // ARGB: red 0x40, green 0x60, blue 0x80
        ASSERT_TRUE(backend->TintFrame(c.scale, c.addition)) << backend->LastError();
        const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
        // Pixel 0 and pixel 63, the last of the 8 × 8 frame, show that the tint covers the whole
        // frame.
        EXPECT_TRUE(PixelNear(pixels[0], c.expected, 1)) << c.scale.x << " " << c.addition.x;
        EXPECT_TRUE(PixelNear(pixels[63], c.expected, 1)) << c.scale.x << " " << c.addition.x;
    }
    // A NaN in the scale is refused.
    EXPECT_TRUE(
        Refused(backend->TintFrame({NAN, 1, 1}, {0, 0, 0}), *backend, "invalid frame color scale (0x80070057)"));
}

TEST(D3d11Environment, PaintedSkyFollowsTheCallersHorizonAndKeepsTheInterface) {
    std::unique_ptr<Backend> plain = StartD3d11(16, 16);
    // Without procedural_sky in its settings, a backend refuses to paint the sky.
    EXPECT_TRUE(
        Refused(plain->DrawEnvironmentSky(kAlongX, {1, 0, 0}), *plain, "sky camera / disabled sky (0x80070057)"));

    EnvironmentSettings settings;
    settings.procedural_sky = true;
    settings.cloud_cover = 0.0f;
    std::unique_ptr<D3d11Backend> backend = InitD3d11(16, 16, 1, 0, &settings);
    const auto expected_at = [&](const SkyCamera& camera, const ColorRgb& horizon) {
        // The CPU reference is the SkyColour of the camera's forward direction under the same
        // settings and horizon.
        return Rgba(SkyColour(camera.forward, settings, horizon));
    };
    // The cube holds one texel per 0.9 degrees and is filtered linearly; the
    // gradient is steepest at the horizon, where a pixel may differ from the
    // colour of its exact direction by a few steps.
    constexpr int kCubeTolerance = 12;

    // Looking along the horizon shows the caller's colour; a new colour repaints.
    std::vector<std::uint32_t> red_sky;
    for (const ColorRgb horizon : {ColorRgb{1.0f, 0.0f, 0.0f}, ColorRgb{0.0f, 0.5f, 1.0f}}) {
        ASSERT_TRUE(backend->DrawEnvironmentSky(kAlongX, {horizon.r, horizon.g, horizon.b})) << backend->LastError();
        const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
        EXPECT_TRUE(PixelNear(pixels[8 * 16 + 8], expected_at(kAlongX, horizon), kCubeTolerance));
        // The first pass keeps the red-horizon frame for the retained-rectangle check below.
        if (red_sky.empty()) red_sky = pixels;
    }
    // Looking up shows the gradient toward the zenith.
    const SkyCamera up = Looking({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    ASSERT_TRUE(backend->DrawEnvironmentSky(up, {0.0f, 0.5f, 1.0f})) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[8 * 16 + 8], expected_at(up, {0.0f, 0.5f, 1.0f}), kCubeTolerance));

    // The retained rectangle starts at protected_top: 0 keeps the whole frame.
    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    SkyCamera kept = kAlongX;
    kept.protected_top = 0.0f;
    ASSERT_TRUE(backend->DrawEnvironmentSky(kept, {1.0f, 0.0f, 0.0f})) << backend->LastError();
    // All 256 pixels stay green.
    EXPECT_EQ(ReadOrFail(*backend), std::vector<std::uint32_t>(256, 0xFF00FF00u));
    kept.protected_top = 8.0f;  // rows 8..15 keep the interface
    ASSERT_TRUE(backend->DrawEnvironmentSky(kept, {1.0f, 0.0f, 0.0f})) << backend->LastError();
    const std::vector<std::uint32_t> half = ReadOrFail(*backend);
    for (std::uint32_t row = 0; row < 16; ++row) {
        // Rows 0..7 match the red sky drawn earlier with the same camera and horizon, and rows
        // 8..15 keep the green.
        EXPECT_EQ(half[row * 16 + 3], row < 8 ? red_sky[row * 16 + 3] : 0xFF00FF00u) << row;
    }

    // A sky that ignores the caller paints the settings' horizon.
    settings.sky_follows_caller = false;
    std::unique_ptr<D3d11Backend> fixed = InitD3d11(16, 16, 1, 0, &settings);
    ASSERT_TRUE(fixed->DrawEnvironmentSky(kAlongX, {1.0f, 0.0f, 0.0f})) << fixed->LastError();
    // The green horizon of this call is ignored, and the expected colour comes from
    // settings.horizon_color.
    ASSERT_TRUE(fixed->DrawEnvironmentSky(kAlongX, {0.0f, 1.0f, 0.0f})) << fixed->LastError();
    EXPECT_TRUE(
        PixelNear(ReadOrFail(*fixed)[8 * 16 + 8], expected_at(kAlongX, settings.horizon_color), kCubeTolerance));
}

TEST(D3d11Environment, SkyboxShowsTheFaceAheadUntilRemoved) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    // DrawSkybox is refused before any skybox has been created.
    EXPECT_TRUE(Refused(backend->DrawSkybox(kAlongX, false), *backend, "skybox camera / no skybox (0x80070057)"));
    // One texel per face, in the order +x, -x, +y, -y, +z, -z.
    const std::uint32_t colours[6] = {0xFF0000FFu, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFFFF00u, 0xFFFF0000u, 0xFFFF00FFu};
    SkyboxFaces faces;
    for (int face = 0; face < 6; ++face) faces[face] = {ImageLevel{1, 1, {colours[face]}}};
    ASSERT_TRUE(backend->CreateSkybox(faces)) << backend->LastError();

    struct Case {
        SkyCamera camera;
        std::uint32_t face;
    };
    // Each camera looks along one axis in face order, so each case checks the face with its own
    // index.
    const Case cases[] = {
        {kAlongX, 0},
        {Looking({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), 1},
        {Looking({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 2},
        {Looking({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), 3},
        {Looking({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), 4},
        {Looking({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), 5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(backend->DrawSkybox(c.camera, false)) << backend->LastError();
        const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
        EXPECT_EQ(pixels[0], colours[c.face]) << c.face;
        // Both a corner and the centre are checked; the 9-degree view stays within one face.
        EXPECT_EQ(pixels[8 * 16 + 8], colours[c.face]) << c.face;
    }

    // Face 3 is now 2 × 2 while the others stay 1 × 1, and the set is refused.
    faces[3] = {ImageLevel{2, 2, std::vector<std::uint32_t>(4)}};
    EXPECT_TRUE(Refused(backend->CreateSkybox(faces), *backend, "skybox mip dimensions (0x80070057)"));
    ASSERT_TRUE(backend->DrawSkybox(kAlongX, true)) << backend->LastError();  // the refusal kept the old one
    // An empty set of faces is accepted and removes the skybox, so the next draw is refused again.
    ASSERT_TRUE(backend->CreateSkybox(SkyboxFaces{})) << backend->LastError();
    EXPECT_TRUE(Refused(backend->DrawSkybox(kAlongX, false), *backend, "skybox camera / no skybox (0x80070057)"));
}

TEST(D3d11Environment, AtmosphereModesAndTimesThatDrawAlike) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 12);
    WorldCamera camera;
    // The rows are orthonormal, since 0.8² + 0.6² = 1: a tilt about the x axis.
    camera.camera = {{{1, 0, 0, 0}, {0, 0.8f, 0.6f, 0}, {0, -0.6f, 0.8f, 0}}};
    camera.focal = 12.0f;
    camera.center_x = 8.0f;
    camera.center_y = 6.0f;
    // Clearing to black before every draw means equal pictures reflect equal atmosphere output.
    const auto picture = [&](double time, std::uint32_t mode) {
        backend->Clear(0xFF000000u, 1.0f, true, true);
        EXPECT_TRUE(backend->DrawAtmosphere(camera, 0xFF6080A0u, time, mode)) << backend->LastError();
        return ReadOrFail(*backend);
    };
    EXPECT_EQ(picture(0.0, 5), picture(0.0, 2));           // modes above 2 are the galaxy
    EXPECT_EQ(picture(-3.0, 1), picture(0.0, 1));          // no time before 0
    // 250000 and 50000 differ by 200000, which is two periods.
    EXPECT_EQ(picture(250000.0, 1), picture(50000.0, 1));  // the wind repeats every 100,000
    // Mode 0 paints something over the black clear.
    EXPECT_NE(picture(0.0, 0), std::vector<std::uint32_t>(16 * 12, 0xFF000000u));
}

TEST(D3d11Environment, LightingNeedsItsSettingsAndChecksItsInput) {
    std::unique_ptr<Backend> plain = StartD3d11(16, 16);
    DynamicLightingInput input;
    // A backend without environment lighting in its settings refuses the update.
    EXPECT_TRUE(Refused(plain->UpdateDynamicLighting(kAlongX, input), *plain,
                        "environment camera / disabled lighting (0x80070057)"));

    EnvironmentSettings settings;
    settings.environment_lighting = true;
    settings.dynamic_lights = true;
    std::unique_ptr<D3d11Backend> backend = InitD3d11(16, 16, 1, 0, &settings);
    SkyCamera bad = kAlongX;
    // A forward of (1, 0, 0.03) is neither unit length nor perpendicular to up (0, 0, 1), and it
    // is refused with the same text.
    bad.forward = {1.0f, 0.0f, 0.03f};
    EXPECT_TRUE(Refused(backend->UpdateDynamicLighting(bad, input), *backend,
                        "environment camera / disabled lighting (0x80070057)"));
    ASSERT_TRUE(backend->UpdateDynamicLighting(kAlongX, input)) << backend->LastError();

    PointLight light;
    light.outer_radius = 10.0f;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 1.0f;
    // Exactly kMaxLights lights are accepted, and one more is refused.
    input.lights.assign(DynamicLightingInput::kMaxLights, light);
    EXPECT_TRUE(backend->UpdateDynamicLighting(kAlongX, input)) << backend->LastError();
    input.lights.push_back(light);
    EXPECT_TRUE(Refused(backend->UpdateDynamicLighting(kAlongX, input), *backend, "dynamic light bounds (0x80070057)"));
    input.lights.clear();

    input.terrain_key = 7;
    input.normal_width = 1;
    // A width of 1 is refused, while a width of 2 at the same height is accepted; the texel count
    // matches width × height in both cases.
    input.normal_height = 2048;
    input.normal_extent = {100.0f, 100.0f};
    input.normal_texels.assign(2048, 0xFF8080FFu);
    EXPECT_TRUE(
        Refused(backend->UpdateDynamicLighting(kAlongX, input), *backend, "terrain normal field bounds (0x80070057)"));
    input.normal_width = 2;
    input.normal_texels.assign(2 * 2048, 0xFF8080FFu);
    EXPECT_TRUE(backend->UpdateDynamicLighting(kAlongX, input)) << backend->LastError();
    input.normal_texels.clear();  // the same key without texels removes the field
    EXPECT_TRUE(backend->UpdateDynamicLighting(kAlongX, input)) << backend->LastError();
}

TEST(D3d11Environment, SunlightMultipliesEachChannelOfALitDraw) {
    EnvironmentSettings settings;
    settings.environment_lighting = true;
    std::unique_ptr<D3d11Backend> backend = InitD3d11(8, 8, 1, 0, &settings);
    // The lighting is updated first, and the draw then applies the sunlight.
    ASSERT_TRUE(backend->UpdateDynamicLighting(kAlongX, DynamicLightingInput{})) << backend->LastError();
    DrawState state;
    state.sunlight = {0.5f, 0.25f, 2.0f};
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFF808080u);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, state, kPrimitiveTriangles)) << backend->LastError();
    // Grey 128 (0x80) lit by (0.5, 0.25, 2): 64, 32 and 256 clamped to 255.
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[4 * 8 + 4], 0xFFFF2040u, 1));
}

TEST(D3d11Environment, SceneLightingIsCheckedInOrder) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    SceneLightingDesc lighting;
    lighting.to_light = {0.0f, 0.0f, 1.0f};
    lighting.hill_softness = 1.0f;
    lighting.fade_start = 100.0f;
    lighting.fade_end = 200.0f;
    // Null is accepted even before any lighting has been set.
    EXPECT_TRUE(backend->SetSceneLighting(nullptr)) << backend->LastError();
    EXPECT_TRUE(backend->SetSceneLighting(&lighting)) << backend->LastError();

    SceneLightingDesc equal_fade = lighting;
    equal_fade.fade_start = equal_fade.fade_end;
    EXPECT_TRUE(Refused(backend->SetSceneLighting(&equal_fade), *backend, "scene lighting bounds (0x80070057)"));
    SceneLightingDesc cascaded = lighting;
    // A cascade count is refused while no cascade has been rendered, and hill shadows are refused
    // for handle 1, which has no heights yet.
    cascaded.cascade_count = 1;
    EXPECT_TRUE(
        Refused(backend->SetSceneLighting(&cascaded), *backend, "scene shadow cascade before casters (0x80070057)"));
    SceneLightingDesc hills = lighting;
    hills.hills = true;
    hills.hill_lightmap = 1;
    EXPECT_TRUE(
        Refused(backend->SetSceneLighting(&hills), *backend, "scene hill shadows before their heights (0x80070057)"));

    // These sizes are refused, while 256 here and 512 in the next test are accepted.
    for (const std::uint32_t size : {128u, 384u, 1000u, 8192u}) {
        EXPECT_TRUE(Refused(backend->RenderShadowCascade(0, size, kIdentityRows), *backend,
                            "scene shadow map size (0x80070057)"))
            << size;
    }
    // Cascade index 2 is refused with the size text, even at an accepted size.
    EXPECT_TRUE(
        Refused(backend->RenderShadowCascade(2, 256, kIdentityRows), *backend, "scene shadow map size (0x80070057)"));
    ASSERT_TRUE(backend->RenderShadowCascade(0, 256, kIdentityRows)) << backend->LastError();
    ASSERT_TRUE(backend->RenderShadowCascade(0, 256, kIdentityRows)) << backend->LastError();  // cleared again
    // Now that cascade 0 has been rendered, a cascade count of 1 is accepted.
    EXPECT_TRUE(backend->SetSceneLighting(&cascaded)) << backend->LastError();

    LightmapDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.texels = {1, 2, 3, 4};
    const std::uint64_t lightmap = backend->CreateLightmap(desc);
    // A handle of 0 means the creation failed.
    ASSERT_NE(lightmap, 0u) << backend->LastError();
    EXPECT_TRUE(
        Refused(backend->SetShadowLightmap(lightmap, {1, 2, 3}), *backend, "shadow lightmap dimensions (0x80070057)"));
    EXPECT_TRUE(backend->SetShadowLightmap(lightmap, {0, 0, 0, 0})) << backend->LastError();
    EXPECT_TRUE(backend->SetShadowLightmap(lightmap, {5, 6, 7, 8})) << backend->LastError();
    // Once heights exist for the lightmap, hill shadows that name it are accepted.
    ASSERT_TRUE(backend->CreateHillHeights(lightmap, 2, 2, std::vector<float>(8, 1.0f))) << backend->LastError();
    hills.hill_lightmap = lightmap;
    EXPECT_TRUE(backend->SetSceneLighting(&hills)) << backend->LastError();
    // Null is accepted again after lighting was set.
    EXPECT_TRUE(backend->SetSceneLighting(nullptr)) << backend->LastError();
}

TEST(D3d11Environment, ShadowCastersNeedACascadeAndAWholeRange) {
    SKIP_WITHOUT_GEOMETRY_PROGRAMS();  // static meshes are projected by geometry programs
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    // Six default vertices are enough for the range checks.
    const std::uint64_t mesh = backend->CreateStaticMesh(std::vector<Vertex>(6), {});
    ASSERT_NE(mesh, 0u) << backend->LastError();
    EXPECT_TRUE(
        Refused(backend->SetShadowCasters(mesh, 0, 3, kIdentityRows), *backend, "invalid shadow caster (0x80070057)"));
    ASSERT_TRUE(backend->RenderShadowCascade(1, 512, kIdentityRows)) << backend->LastError();
    // Start 6 with count 0, an empty range at the end, is accepted, as is the whole range 0..6;
    // start 3 with count 6 runs past the end and an unknown handle is refused.
    EXPECT_TRUE(backend->SetShadowCasters(mesh, 6, 0, kIdentityRows)) << backend->LastError();
    EXPECT_TRUE(backend->SetShadowCasters(mesh, 0, 6, kIdentityRows)) << backend->LastError();
    EXPECT_TRUE(
        Refused(backend->SetShadowCasters(mesh, 3, 6, kIdentityRows), *backend, "invalid shadow caster (0x80070057)"));
    EXPECT_TRUE(Refused(backend->SetShadowCasters(mesh + 1, 0, 3, kIdentityRows), *backend,
                        "invalid shadow caster (0x80070057)"));
}

}  // namespace
}  // namespace ge::renderer
