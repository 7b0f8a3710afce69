/*
 * Checks the pure builders that turn draw state, surfaces, cameras and lighting descriptions into
 * Direct3D 11 constant records, sampler codes and shadow rows, with no device involved. Each test
 * fills inputs by hand and compares the records exactly or as float-equal. Two surfaces are
 * shared: a plain 640 × 480 surface and a mode 1 surface whose target is 640 × 360. Worked numbers
 * in the comments trace how widescreen offsets, texel snapping and row composition produce the
 * expected values.
 */
#include "renderer/d3d11_constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ge::renderer {
namespace {

// Both surfaces are 640 × 480 logical. The wide one renders to a 640 × 360 target in mode 1, so
// logical rows shrink by 360 / 480 = 0.75.
constexpr SurfaceD3D11 k640x480{640, 480, 640, 480, 0};
constexpr SurfaceD3D11 k640x480Wide{640, 480, 640, 360, 1};

TEST(ConstantsD3D11, DrawStateFillsConstantsWithWidescreenMapping) {
    DrawState state;
    // The factor bytes are read as alpha 0x80, then 0xFF, 0x40 and 0x00, each divided by 255,
    // which yields {1, 64/255, 0, 128/255}. Fog takes only its three colour bytes, and its fourth
    // value is 0.
    state.texture_factor = 0x80FF4000u;
    state.fog_color = 0x00204080u;
    state.fog_mode = kFogLinearDepth;
    state.fog_start = 0.25f;
    state.camouflage = {0.1f, 0.2f, 0.3f, 0.5f};
    ConstantsD3D11 c = BuildConstantsD3D11(state, k640x480, true);
    EXPECT_EQ(c.size, (std::array<float, 2>{640.0f, 480.0f}));
    EXPECT_EQ(c.perspective, 1u);
    EXPECT_EQ(c.color_op, (Uint4{kOpModulate, kArgTexture, kArgDiffuse, 1u}));
    EXPECT_EQ(c.alpha_op, (Uint4{kOpModulate, kArgTexture, kArgDiffuse, 0u}));
    EXPECT_EQ(c.alpha_func, kCompareAlways);
    EXPECT_EQ(c.fog_on, kFogLinearDepth);
    EXPECT_EQ(c.factor, (Float4{1.0f, 64.0f / 255.0f, 0.0f, 128.0f / 255.0f}));
    EXPECT_EQ(c.fog, (Float4{32.0f / 255.0f, 64.0f / 255.0f, 128.0f / 255.0f, 0.0f}));
    // Only the fog start was set, and the fog range comes out as 0.25 to 1.
    EXPECT_EQ(c.fog_range, (Float4{0.25f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(c.camouflage, state.camouflage);
    EXPECT_EQ(c.coordinates, (Float4{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(c.protected_rect, Float4{});

    // In mode 1 the interface is pillar-boxed; a 3-D draw is stretched and
    // leaves the retained interface rectangle alone.
    c = BuildConstantsD3D11(DrawState{}, k640x480Wide, false);
    // The interface is scaled by 0.75 to 480 of the 640 target columns and centred, which leaves
    // (640 − 480) / 2 = 80 on each side.
    EXPECT_EQ(c.coordinates, (Float4{0.75f, 1.0f, 80.0f, 0.0f}));
    EXPECT_EQ(c.protected_rect, Float4{});
    state = DrawState{};
    state.widescreen_world = 1;
    state.protected_top = 0.5f;
    c = BuildConstantsD3D11(state, k640x480Wide, false);
    // The rectangle keeps the pillar columns 80 to 560 and runs from 0.5 × 360 = 180 down to the
    // bottom at 360.
    EXPECT_EQ(c.protected_rect, (Float4{80.0f, 180.0f, 560.0f, 360.0f}));
    // A world draw is stretched by 480 / 360 vertically.
    EXPECT_FLOAT_EQ(c.coordinates[1], 4.0f / 3.0f);
}

TEST(ConstantsD3D11, PerDrawLightingPaletteAndMeshRecords) {
    DrawState state;
    state.sunlight = {0.5f, 1.0f, 2.0f};
    state.direct_light = {0.25f, 0.5f, 0.75f};
    // The fourth value of direct_light stays 0 until direct_light_on is set, then becomes 1. With
    // terrain normals and the second argument true it becomes 2.
    EXPECT_EQ(BuildSurfaceLightingD3D11(state, false).direct_light[3], 0.0f);
    state.direct_light_on = 1;
    EXPECT_EQ(BuildSurfaceLightingD3D11(state, false).direct_light, (Float4{0.25f, 0.5f, 0.75f, 1.0f}));
    state.terrain_normals_on = 1;
    VoxelLightingBlock voxels;
    voxels.used_width = 3;
    voxels.used_height = 7;
    state.voxel_lighting = &voxels;
    const SurfaceLightingD3D11 lighting = BuildSurfaceLightingD3D11(state, true);
    EXPECT_EQ(lighting.illumination, (Float4{0.5f, 1.0f, 2.0f, 1.0f}));
    EXPECT_EQ(lighting.direct_light[3], 2.0f);
    // voxel_info carries 1 and the block's used width and height, and it is cleared when the
    // second argument is false.
    EXPECT_EQ(lighting.voxel_info, (Float4{1.0f, 3.0f, 7.0f, 0.0f}));
    EXPECT_EQ(BuildSurfaceLightingD3D11(state, false).voxel_info, Float4{});

    state.blend_terrain_materials = 1;
    state.lod_bias = -1.5f;
    state.anisotropy = 4;
    PaletteFrameD3D11 palette = BuildPaletteFrameD3D11(state, 65, 33, 3, true);
    EXPECT_EQ(palette.lightmap_size, (std::array<std::uint32_t, 2>{65, 33}));
    EXPECT_EQ(palette.mip_enabled, 1u);
    EXPECT_EQ(palette.anisotropy, 4u);
    EXPECT_EQ(palette.palette_lod_bias, -1.5f);
    EXPECT_EQ(palette.material_count, 3u);
    EXPECT_EQ(palette.terrain_blend, 1u);
    // With 0 materials, terrain_blend drops to 0 even though blend_terrain_materials is set.
    EXPECT_EQ(BuildPaletteFrameD3D11(state, 65, 33, 0, false).terrain_blend, 0u);

    EXPECT_EQ(PaletteVariantD3D11(false, true, true), 0u);
    EXPECT_EQ(PaletteVariantD3D11(false, true, false), 1u);
    EXPECT_EQ(PaletteVariantD3D11(false, false, true), 2u);
    EXPECT_EQ(PaletteVariantD3D11(true, false, false), 7u);

    WorldCamera camera;
    camera.camera = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    camera.placement[0][3] = 100.0f;
    const MeshFrameD3D11 mesh = BuildMeshFrameD3D11(camera);
    // mesh_forward copies camera row 1. mesh_world row 0 is the identity row with placement's x
    // offset of 100 in its fourth value.
    EXPECT_EQ(mesh.mesh_forward, (Float4{5, 6, 7, 8}));
    EXPECT_EQ(mesh.mesh_projection, (Float4{480.0f, 320.0f, 240.0f, 0.25f}));
    EXPECT_EQ(mesh.mesh_range, (Float4{10000.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(mesh.mesh_world[0], (Float4{1, 0, 0, 100}));
}

TEST(ConstantsD3D11, SamplerCodesBlendFactorsAndWideLines) {
    DrawState state;
    EXPECT_EQ(SamplerFilterD3D11(state), 0x00u);
    state.min_linear = 1;
    state.mip_linear = 1;
    // These codes match D3D11_FILTER values: 0x11 is linear min and mip with point mag, 0x15 is
    // all linear and 0x55 is anisotropic. The plain filter keeps 0x15 and ignores anisotropy.
    EXPECT_EQ(SamplerFilterD3D11(state), 0x11u);
    state.mag_linear = 1;
    EXPECT_EQ(SamplerFilterD3D11(state), 0x15u);
    state.anisotropy = 2;
    EXPECT_EQ(SamplerFilterD3D11(state), 0x55u);
    EXPECT_EQ(PlainSamplerFilterD3D11(state), 0x15u);

    // Each colour factor maps to its alpha counterpart, and a factor with no colour part, such as
    // kBlendOne, comes back unchanged.
    EXPECT_EQ(AlphaBlendFactorD3D11(kBlendSourceColor), kBlendSourceAlpha);
    EXPECT_EQ(AlphaBlendFactorD3D11(kBlendInverseSourceColor), kBlendInverseSourceAlpha);
    EXPECT_EQ(AlphaBlendFactorD3D11(kBlendDestinationColor), kBlendDestinationAlpha);
    EXPECT_EQ(AlphaBlendFactorD3D11(kBlendInverseDestinationColor), kBlendInverseDestinationAlpha);
    EXPECT_EQ(AlphaBlendFactorD3D11(kBlendOne), kBlendOne);

    // Lines widen at a second argument of 2 and points at a third argument of 2. Triangles did not
    // widen even with 4 and 1.
    EXPECT_FALSE(ImmediateDrawWidensD3D11(kPrimitiveLines, 1, 0));
    EXPECT_TRUE(ImmediateDrawWidensD3D11(kPrimitiveLines, 2, 0));
    EXPECT_TRUE(ImmediateDrawWidensD3D11(kPrimitivePoints, 1, 2));
    EXPECT_FALSE(ImmediateDrawWidensD3D11(kPrimitiveTriangles, 4, 1));
}

TEST(ConstantsD3D11, SkyAndAtmosphereRecords) {
    // Mode 1 at scale 1: target row t is logical row t x 480 / 360 x 0.75 = t,
    // moved by (1 - 0.75) x centre y; the -0.625 is half a pixel and the
    // world's 1/8 pixel offset.
    EXPECT_EQ(SkyPixelMappingD3D11(k640x480Wide, 240.0f), (Float4{1.0f, 1.0f, -0.625f, 59.375f}));
    // A 1280 × 960 target in mode 0 halves both axes, and both offsets are just the −0.625. In
    // mode 1 the y offset is (1 − 0.75) × 240 − 0.625 = 59.375.
    EXPECT_EQ(SkyPixelMappingD3D11({640, 480, 1280, 960, 0}, 240.0f), (Float4{0.5f, 0.5f, -0.625f, -0.625f}));

    // protected_top at the logical height keeps nothing; 0 in mode 0 keeps the whole target.
    EXPECT_EQ(SkyProtectedRectD3D11(k640x480, 480.0f), (Float4{0.0f, 480.0f, 640.0f, 480.0f}));
    EXPECT_EQ(SkyProtectedRectD3D11(k640x480, 0.0f), (Float4{0.0f, 0.0f, 640.0f, 480.0f}));
    // In mode 1, a protected top of 240 becomes 240 × 0.75 = 180, inside the 80 to 560 pillar.
    EXPECT_EQ(SkyProtectedRectD3D11(k640x480Wide, 240.0f), (Float4{80.0f, 180.0f, 560.0f, 360.0f}));

    SkyCamera sky;
    sky.right = {1, 0, 0};
    sky.forward = {0, 1, 0};
    sky.up = {0, 0, 1};
    sky.focal = 400.0f;
    sky.center_x = 320.0f;
    sky.center_y = 200.0f;
    const SkyConstantsD3D11 s = BuildSkyConstantsD3D11(sky, k640x480);
    EXPECT_EQ(s.up, (Float4{0, 0, 1, 0}));
    // projection holds the centre, then 1 / focal. sun_direction stays zero because none was set.
    EXPECT_EQ(s.projection, (Float4{320.0f, 200.0f, 1.0f / 400.0f, 0.0f}));
    EXPECT_EQ(s.sun_direction, Float4{});

    WorldCamera camera;
    camera.camera = {{{1, 0, 0, 7}, {0, 1, 0, 8}, {0, 0, 1, 9}}};
    // Reads the time-driven fourth value of the projection. Negative time gives 0, 12.5 passes
    // through unchanged and 250000 gives 50000.
    const auto wind = [&](double time) {
        return BuildAtmosphereConstantsD3D11(camera, 0, time, 0, k640x480, 320, 240).projection[3];
    };
    EXPECT_EQ(wind(-3.0), 0.0f);
    EXPECT_EQ(wind(250000.0), 50000.0f);
    EXPECT_EQ(wind(12.5), 12.5f);
    const AtmosphereConstantsD3D11 a = BuildAtmosphereConstantsD3D11(camera, 0xFF336699u, 1.0, 5, k640x480, 321, 240);
    EXPECT_EQ(a.right, (Float4{1, 0, 0, 0}));
    // The horizon takes the colour's 0x33, 0x66 and 0x99 bytes divided by 255. dimensions carries
    // the surface size and then the 321 × 240 passed in.
    EXPECT_EQ(a.horizon, (Float4{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 2.0f}));
    EXPECT_EQ(a.dimensions, (Float4{640.0f, 480.0f, 321.0f, 240.0f}));
    // Halving rounds up, so 641 gives 321.
    EXPECT_EQ(HalfResolution(641), 321u);
    EXPECT_EQ(HalfResolution(640), 320u);
}

TEST(ConstantsD3D11, TintPaths) {
    struct Case {
        environment::Vector scale;
        environment::Vector addition;
        TintPathD3D11 path;
    };
    // In these cases, the identity gives Nothing, scale below 1 or positive addition gives Blend,
    // and scale above 1 or negative addition gives Copy. A NaN or an infinity in either vector
    // gives Invalid.
    const Case cases[] = {
        {{1, 1, 1}, {0, 0, 0}, TintPathD3D11::Nothing},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, TintPathD3D11::Blend},
        {{1, 1, 1}, {0.2f, 0, 0}, TintPathD3D11::Blend},
        {{1.2f, 1, 1}, {0, 0, 0}, TintPathD3D11::Copy},
        {{1, 1, 1}, {-0.1f, 0, 0}, TintPathD3D11::Copy},
        {{std::nanf(""), 1, 1}, {0, 0, 0}, TintPathD3D11::Invalid},
        {{1, 1, 1}, {0, 0, INFINITY}, TintPathD3D11::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseTintPathD3D11(c.scale, c.addition), c.path) << c.scale.x << " " << c.addition.x;
    }
}

TEST(ConstantsD3D11, EnvironmentFrameAndTerrainNormalMapping) {
    SkyCamera camera;
    camera.right = {1, 0, 0};
    camera.forward = {0, 1, 0};
    camera.up = {0, 0, 1};
    camera.position = {5, 6, 7};
    camera.focal = 500.0f;
    EnvironmentSettings settings;
    EnvironmentFrameD3D11 frame = BuildEnvironmentFrameD3D11(camera, settings, k640x480);
    // Fourth value of projection drops to 0.55 once environment lighting is on at sun intensity
    // 0.5.
    EXPECT_EQ(frame.projection[3], 1.0f);  // no environment lighting: full light
    EXPECT_EQ(frame.sun_color, Float4{});
    EXPECT_EQ(frame.camera_position, (Float4{5, 6, 7, 0}));
    settings.environment_lighting = true;
    settings.sun_intensity = 0.5f;
    frame = BuildEnvironmentFrameD3D11(camera, settings, k640x480);
    EXPECT_EQ(frame.projection[3], 0.55f);
    EXPECT_EQ(frame.sun_color, (Float4{0.5f, 0.48f, 0.44f, 0.0f}));
    // No light rows were described, so row 0 is zero.
    EXPECT_EQ(frame.light_rows[0], Float4{});

    // A 3-texel field over 20 units from x = 10: its first and last vertex
    // (x = 10 and 30) sample the centres of texels 0 and 2, 1/6 and 5/6.
    const Float4 mapping = TerrainNormalMappingD3D11(3, 5, {10.0f, 0.0f}, {20.0f, 8.0f});
    // u = x × mapping[0] + mapping[2], so mapping[0] = (5/6 − 1/6) / 20 = 1/30. The 5-texel v axis
    // over 8 units puts texel centres 0 and 4 at 0.1 and 0.9.
    EXPECT_FLOAT_EQ(10.0f * mapping[0] + mapping[2], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(30.0f * mapping[0] + mapping[2], 5.0f / 6.0f);
    EXPECT_FLOAT_EQ(0.0f * mapping[1] + mapping[3], 0.1f);
    EXPECT_FLOAT_EQ(8.0f * mapping[1] + mapping[3], 0.9f);
}

TEST(ConstantsD3D11, SunCascadesSnapToTexelsAndCoverTheDepthRange) {
    const environment::Vector sun{0.0f, 0.0f, 1.0f};
    // No terrain range and no units: 4096 + 256 units centred on the camera.
    const SunDepthRange empty = SunShadowDepthRange(sun, false, 0.0f, 0.0f, {100.0f, 0.0f, 0.0f}, {});
    // Half of 4096 + 256 = 4352 on each side.
    EXPECT_EQ(empty.near_depth, -2176.0f);
    EXPECT_EQ(empty.far_depth, 2176.0f);
    const SunDepthRange widened = SunShadowDepthRange(sun, true, -10.0f, 5.0f, {}, {{0, 0, -50.0f}, {0, 0, 20.0f}});
    // With the sun along +z, depth runs against z. The unit at z 20 sets near −20 and the one at z
    // −50 sets far 50, and each is widened by 128; the terrain's −10..5 lies inside that span.
    EXPECT_EQ(widened.near_depth, -20.0f - 128.0f);
    EXPECT_EQ(widened.far_depth, 50.0f + 128.0f);

    // Sun overhead, azimuth 0: X = (0, 1, 0), Y = (-1, 0, 0). Cascade 0 covers
    // 1024 units with texels of 0.5: the centre X.c = 20.7 snaps to 20.5 and
    // Y.c = -10.3 to -10.5.
    const Rows3x4 rows = SunCascadeRows(sun, 0.0f, {10.3f, 20.7f, 0.0f}, empty, 0);
    EXPECT_FLOAT_EQ(rows[0][0], 0.0f);
    // The scale 2/1024 maps the 1024 units onto −1..1, and the offset is −2 × 20.5 / 1024 =
    // −41/1024. Row 1 gets −2 × (−10.5) / 1024 = 21/1024.
    EXPECT_FLOAT_EQ(rows[0][1], 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[0][3], -41.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[1][0], -2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[1][3], 21.0f / 1024.0f);
    // 4352 is the full depth span from −2176 to 2176, and the constant 0.5 places the camera's
    // depth mid-range.
    EXPECT_FLOAT_EQ(rows[2][2], -1.0f / 4352.0f);
    EXPECT_FLOAT_EQ(rows[2][3], 0.5f);
    // Cascade 2: 16384 units, texels of 8: 20.7 snaps to 16.
    EXPECT_FLOAT_EQ(SunCascadeRows(sun, 0.0f, {10.3f, 20.7f, 0.0f}, empty, 2)[0][3], -32.0f / 16384.0f);

    // Placement then projection: the model point (1, 0, 0) placed at x = 10 + 2
    // (scale 2) lands where the projection puts x = 12.
    const Rows3x4 projection{{{0.5f, 0, 0, 1}, {0, 0.25f, 0, 0}, {0, 0, 1, -3}}};
    const Rows3x4 placement{{{2, 0, 0, 10}, {0, 2, 0, 0}, {0, 0, 2, 4}}};
    const Rows3x4 composed = ComposeRows(projection, placement);
    // Each row is projection times placement. For row 0 that is 0.5 × 2 = 1 and 0.5 × 10 + 1 = 6;
    // row 2 gives 1 × 4 − 3 = 1 as its offset.
    EXPECT_EQ(composed[0], (std::array<float, 4>{1.0f, 0.0f, 0.0f, 6.0f}));
    EXPECT_EQ(composed[1], (std::array<float, 4>{0.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(composed[2], (std::array<float, 4>{0.0f, 0.0f, 2.0f, 1.0f}));
}

TEST(ConstantsD3D11, SceneLightingPacksCascadesLightsAndBlobs) {
    SceneLightingDesc desc;
    desc.to_light = {0.0f, 0.6f, 0.8f};
    desc.cascade_count = 1;
    desc.normal_offset = {0.5f, 1.5f};
    desc.depth_bias = {0.001f, 0.002f};
    desc.hills = true;
    desc.hill_softness = 2.0f;
    desc.fade_start = 100.0f;
    desc.fade_end = 200.0f;
    desc.lights = {{{1, 2, 3}, 0.5f, 4.0f, 8.0f}, {{4, 5, 6}, 1.0f, 1.0f, 2.0f}};
    desc.blobs = {{7.0f, 8.0f, 9.0f, 3.0f}};
    Rows3x4 near_rows = kIdentityRows;
    near_rows[2][3] = 0.25f;
    const SceneLightingConstantsD3D11 s = BuildSceneLightingD3D11(desc, {near_rows, Rows3x4{}}, {1024, 0});
    // Rows 0 to 2 copy the near cascade, and row 3 starts the second cascade, which is zero.
    EXPECT_EQ(s.scene_rows[2], (Float4{0, 0, 1, 0.25f}));
    EXPECT_EQ(s.scene_rows[3], Float4{});
    // Each cascade gets one over its texel count, plus its normal offset and depth bias.
    EXPECT_EQ(s.scene_cascade[0], (Float4{1.0f / 1024.0f, 0.5f, 0.001f, 0.0f}));
    EXPECT_EQ(s.scene_cascade[1], (Float4{0.0f, 1.5f, 0.002f, 0.0f}));
    EXPECT_EQ(s.scene_light, (Float4{0.0f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(s.scene_shadow, (Float4{0.0f, 2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(s.scene_fade_axis[3], 200.0f);
    // The counts are 2 lights and 1 blob.
    EXPECT_EQ(s.scene_counts, (Uint4{2, 1, 0, 0}));
    // Each light takes two vectors: position and its first value, then its last two values. So
    // light 1 fills slots 2 and 3, and slot 4 stays zero.
    EXPECT_EQ(s.scene_lights[2], (Float4{4, 5, 6, 1.0f}));
    EXPECT_EQ(s.scene_lights[3], (Float4{1.0f, 2.0f, 0, 0}));
    EXPECT_EQ(s.scene_lights[4], Float4{});
    EXPECT_EQ(s.scene_blobs[0], (Float4{7, 8, 9, 3}));
}

}  // namespace
}  // namespace ge::renderer
