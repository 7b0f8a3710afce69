/*
 * Tests the checks run on lighting inputs: scene lighting records, shadow geometry, the terrain
 * normal field, point lights, lightmaps with their material grid, hill heights and shadow
 * cascades. Each check returns nullptr on success or a fixed message, and the tests compare those
 * messages exactly.
 */
#include "renderer/environment_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/renderer/backend_test_support.h"

namespace ge::renderer {
namespace {

using test::FailureText;

// A scene that passes: a unit light direction, nonzero hill softness and a fade start below its
// end, so each case below breaks one rule.
SceneLightingDesc ValidScene() {
    SceneLightingDesc desc;
    desc.to_light = {0, 0, 1};
    desc.hill_softness = 1.0f;
    desc.fade_start = 10.0f;
    desc.fade_end = 20.0f;
    return desc;
}

TEST(EnvironmentChecks, SceneLightingRecords) {
    struct Case {
        const char* name;
        std::function<void(SceneLightingDesc&)> change;
        const char* text;
    };
    // Lights and blobs are accepted up to 64 each; the scene bounds also refuse 3 cascades, a
    // nonfinite fade axis or hill bias, a fade start equal to its end and zero softness, while a
    // bad light or blob gets its own message.
    const Case cases[] = {
        {"valid", [](SceneLightingDesc&) {}, "accepted"},
        {"64 lights and blobs",
         [](SceneLightingDesc& d) {
             d.lights.assign(64, SceneLight{{0, 0, 0}, 1.0f, 0.0f, 1.0f});
             d.blobs.assign(64, ShadowBlob{0, 0, 0, 1.0f});
         },
         "accepted"},
        {"65 lights", [](SceneLightingDesc& d) { d.lights.assign(65, SceneLight{{0, 0, 0}, 1.0f, 0.0f, 1.0f}); },
         "scene lighting bounds"},
        {"65 blobs", [](SceneLightingDesc& d) { d.blobs.assign(65, ShadowBlob{0, 0, 0, 1.0f}); },
         "scene lighting bounds"},
        {"3 cascades", [](SceneLightingDesc& d) { d.cascade_count = 3; }, "scene lighting bounds"},
        {"NaN fade axis", [](SceneLightingDesc& d) { d.fade_axis.y = std::nanf(""); }, "scene lighting bounds"},
        {"infinite hill bias", [](SceneLightingDesc& d) { d.hill_bias = INFINITY; }, "scene lighting bounds"},
        {"fade start at its end", [](SceneLightingDesc& d) { d.fade_start = d.fade_end; }, "scene lighting bounds"},
        {"no hill softness", [](SceneLightingDesc& d) { d.hill_softness = 0.0f; }, "scene lighting bounds"},
        {"light without ramp", [](SceneLightingDesc& d) { d.lights = {SceneLight{{0, 0, 0}, 1.0f, 2.0f, 2.0f}}; },
         "scene light bounds"},
        {"flat blob", [](SceneLightingDesc& d) { d.blobs = {ShadowBlob{0, 0, 0, 0.0f}}; }, "shadow blob bounds"},
    };
    for (const Case& c : cases) {
        SceneLightingDesc desc = ValidScene();
        c.change(desc);
        // The valid cases expect FailureText to give accepted for an empty result.
        EXPECT_STREQ(FailureText(SceneLightingFailure(desc)), c.text) << c.name;
    }
}

TEST(EnvironmentChecks, DynamicLightingInputs) {
    DynamicLightingInput input;
    EXPECT_EQ(ShadowGeometryFailure(input), nullptr);
    // Unit shadow vertices are allowed up to kMaxUnitShadowVertices; three more, or four terrain
    // shadow vertices, fail.
    input.unit_shadow_vertices.resize(DynamicLightingInput::kMaxUnitShadowVertices);
    EXPECT_EQ(ShadowGeometryFailure(input), nullptr);
    input.unit_shadow_vertices.resize(DynamicLightingInput::kMaxUnitShadowVertices + 3);
    EXPECT_STREQ(ShadowGeometryFailure(input), "shadow geometry bounds");
    input.unit_shadow_vertices.clear();
    input.terrain_shadow_vertices.resize(4);
    EXPECT_STREQ(ShadowGeometryFailure(input), "shadow geometry bounds");

    // A 2 x 2048 field with 4096 texels passes, width 1 fails even with a matching 2048 texels,
    // and a zero extent fails; with no texels the field is not checked.
    input.normal_width = 2;
    input.normal_height = 2048;
    input.normal_extent = {1.0f, 1.0f};
    input.normal_texels.resize(2 * 2048);
    EXPECT_EQ(TerrainNormalFieldFailure(input), nullptr);
    input.normal_width = 1;
    input.normal_texels.resize(2048);
    EXPECT_STREQ(TerrainNormalFieldFailure(input), "terrain normal field bounds");
    input.normal_width = 2;
    input.normal_texels.resize(2 * 2048);
    input.normal_extent[1] = 0.0f;
    EXPECT_STREQ(TerrainNormalFieldFailure(input), "terrain normal field bounds");
    input.normal_texels.clear();  // no field: nothing to check
    EXPECT_EQ(TerrainNormalFieldFailure(input), nullptr);

    PointLight light;
    light.outer_radius = 1.0f;
    light.color = {1.0f, 1.0f, 1.0f};
    // Up to 4096 point lights pass; a 4097th, or an outer radius of 0.0005, fails.
    input.lights.assign(4096, light);
    EXPECT_EQ(PointLightsFailure(input), nullptr);
    input.lights.push_back(light);
    EXPECT_STREQ(PointLightsFailure(input), "dynamic light bounds");
    input.lights.assign(1, light);
    input.lights[0].outer_radius = 0.0005f;
    EXPECT_STREQ(PointLightsFailure(input), "dynamic light bounds");
}

TEST(EnvironmentChecks, LightmapsHillHeightsAndCascades) {
    LightmapDesc lightmap;
    lightmap.width = 2;
    lightmap.height = 2;
    lightmap.texels.resize(4);
    EXPECT_EQ(LightmapDescFailure(lightmap), nullptr);
    // The texel count must be width times height; a 1 x 5 map fails even with 5 texels.
    lightmap.texels.resize(3);
    EXPECT_STREQ(LightmapDescFailure(lightmap), "lightmap dimensions");
    lightmap.width = 1;
    lightmap.height = 5;
    lightmap.texels.resize(5);
    EXPECT_STREQ(LightmapDescFailure(lightmap), "lightmap dimensions");

    lightmap.width = 3;
    lightmap.height = 3;
    lightmap.texels.resize(9);
    // A 3 x 3 map takes this four-cell material grid; each cell must be kNoMaterial or below the
    // material count of 2, and a three-cell grid fails.
    lightmap.materials = {10, 11};
    lightmap.cells = {0, 1, LightmapDesc::kNoMaterial, 1};
    EXPECT_EQ(LightmapDescFailure(lightmap), nullptr);
    lightmap.cells[0] = 2;  // the material count itself names nothing
    EXPECT_STREQ(LightmapDescFailure(lightmap), "terrain material grid dimensions or index");
    lightmap.cells = {0, 1, 1};
    EXPECT_STREQ(LightmapDescFailure(lightmap), "terrain material grid dimensions or index");

    // Hill heights take width x height x 2 values, with width up to 8192 and every value finite.
    EXPECT_EQ(HillHeightsFailure(8192, 2, std::vector<float>(8192 * 2 * 2)), nullptr);
    EXPECT_STREQ(HillHeightsFailure(8193, 2, std::vector<float>(8193 * 2 * 2)), "hill height dimensions");
    EXPECT_STREQ(HillHeightsFailure(2, 2, std::vector<float>(7)), "hill height dimensions");
    std::vector<float> values(8);
    values[5] = std::nanf("");
    EXPECT_STREQ(HillHeightsFailure(2, 2, values), "hill height values");

    // A first argument of 0 or 1 passes and 2 fails with the size message; sizes 256, 1024 and
    // 4096 pass while 0, 128, 384, 1000 and 8192 fail, and a nonfinite projection row fails.
    for (std::uint32_t size : {256u, 4096u}) EXPECT_EQ(ShadowCascadeFailure(1, size, kIdentityRows), nullptr) << size;
    for (std::uint32_t size : {0u, 128u, 384u, 1000u, 8192u}) {
        EXPECT_STREQ(ShadowCascadeFailure(0, size, kIdentityRows), "scene shadow map size") << size;
    }
    EXPECT_STREQ(ShadowCascadeFailure(2, 1024, kIdentityRows), "scene shadow map size");
    Rows3x4 rows = kIdentityRows;
    rows[1][3] = INFINITY;
    EXPECT_STREQ(ShadowCascadeFailure(0, 1024, rows), "scene shadow projection");
}

}  // namespace
}  // namespace ge::renderer
