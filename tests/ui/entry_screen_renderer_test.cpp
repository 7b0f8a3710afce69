// The entry screen's pictures: the map image from a render, its palette
// halving and tables, the elevation and slope images, the build cache, and
// the model preview's camera and frame, on the recording backend.
#include "ui/entry_screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene/scene_fixtures.h"
#include "scene/scene_renderer.h"
#include "support/recording_backend.h"
#include "ui/palette_mip_tables.h"
#include "ui/ui_fixture.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {
namespace {

using quarrix::test::RecordingBackend;
namespace gr = ge::renderer;

// A render of 640 scale x 480 scale pixels, every pixel the colour.
std::vector<std::uint32_t> UniformRender(std::uint32_t scale, std::uint32_t color) {
    return std::vector<std::uint32_t>(std::size_t{640} * scale * 480 * scale, color);
}

float Brightness(std::uint32_t color) {
    return static_cast<float>((color & 0xFFu) + ((color >> 8) & 0xFFu) + ((color >> 16) & 0xFFu)) / 3.0f / 255.0f;
}

TEST(PaletteMipTablesTest, HalvingCarriesTheErrorsAlongRowsAndColumns) {
    // Four equal indices halve to the same index through the real tables.
    for (const std::uint8_t a : {0, 7, 130, 255}) {
        EXPECT_EQ(HalveIndexedImage(std::vector<std::uint8_t>(4, a), 2, LoadPaletteMipTables()),
                  std::vector<std::uint8_t>{a});
    }
    // Tables that answer 10 (+1) and 20 (-1) whatever the pair: the table
    // choice follows the carried error, worked out by hand:
    //   (0,0): acc 0 -> top/comb table 0, bottom 1: 10, error +1 -1 +1 = +1
    //   (0,1): acc 1 -> the other way round:        20, error -1
    //   (1,0): acc 0 + above +1:                    20, error -1
    //   (1,1): acc -1 + above -1:                   10, error +1
    std::vector<std::uint8_t> tables(kPaletteMipTablesSize);
    for (std::size_t k = 0; k < 65536; ++k) {
        tables[2 * k] = 10;
        tables[2 * k + 1] = 1;
        tables[kPaletteMipTableSize + 2 * k] = 20;
        tables[kPaletteMipTableSize + 2 * k + 1] = static_cast<std::uint8_t>(-1);
    }
    EXPECT_EQ(HalveIndexedImage(std::vector<std::uint8_t>(16, 3), 4, tables.data()),
              (std::vector<std::uint8_t>{10, 20, 20, 10}));
}

TEST(PaletteMipTablesTest, NearestPaletteIndexTakesTheLowerOfEqualColours) {
    std::array<std::uint32_t, 256> palette{};
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010101u;
    palette[200] = palette[100];
    EXPECT_EQ(NearestPaletteIndex(palette, 0x646464u), 100);
    EXPECT_EQ(NearestPaletteIndex(palette, 0xFF0A0A0Bu), 10);  // alpha is ignored
    EXPECT_EQ(NearestPaletteIndex(palette, 0x00FFFFFFu), 255);
}

TEST(PaletteMipTablesTest, TheSortedSearchGivesTheNearestIndexOfEveryColour) {
    // The demo palette, and a coarse one full of equal colours and equal distances.
    std::array<std::uint32_t, 256> coarse{};
    for (std::uint32_t i = 0; i < 256; ++i) coarse[i] = 0xFF000000u | ((i * 7) % 4 * 85) | ((i % 3) * 120) << 8;
    for (const std::array<std::uint32_t, 256>& palette : {demo_data::DemoPalette().colors, coarse}) {
        const NearestPaletteSearch search(palette);
        std::uint32_t state = 99;
        for (int i = 0; i < 20000; ++i) {
            state = state * 1664525u + 1013904223u;
            const std::uint32_t color = state >> 8;
            ASSERT_EQ(search.Find(color), NearestPaletteIndex(palette, color)) << std::hex << color;
        }
        for (const std::uint32_t color : palette) ASSERT_EQ(search.Find(color), NearestPaletteIndex(palette, color));
    }
}

TEST(MapImageTest, LevelsFollowTheScaleAndTheMeanBrightnessIsCapped) {
    const assets::Palette palette = demo_data::DemoPalette();
    const ShadedPalette& shades = test::DemoShadedPalette();
    struct Case {
        std::uint32_t scale;
        std::size_t levels;
    };
    for (const Case c : {Case{1, 1}, Case{2, 10}, Case{4, 11}}) {
        const assets::Bitmap image = MapImageFromRender(UniformRender(c.scale, palette[5]), c.scale, palette, shades);
        ASSERT_EQ(image.levels.size(), c.levels);
        ASSERT_EQ(image.index_levels.size(), c.levels);
        for (std::size_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(image.levels[i].width, (256u * c.scale) >> i);
            EXPECT_EQ(image.index_levels[i].size(), std::size_t{image.levels[i].width} * image.levels[i].width);
            EXPECT_EQ(image.levels[i].pixels[0], palette[image.index_levels[i][0]]);
        }
    }
    // Bright ground is darkened through the shade row of 0.35 / t; dark and
    // black ground keep their indices.
    const std::uint8_t bright = RampColor(1, 1.0);
    ASSERT_GT(Brightness(palette[bright]), 0.35f);
    const std::uint8_t darkened = shades.ShadeRow(0.35f / Brightness(palette[bright]))[bright];
    EXPECT_NE(darkened, bright);
    const std::uint8_t dark = RampColor(7, 0.0);
    ASSERT_LE(Brightness(palette[dark]), 0.35f);
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{bright, darkened}, {dark, dark}, {0, 0}};
    for (const auto& [index, expected] : cases) {
        const assets::Bitmap image = MapImageFromRender(UniformRender(1, palette[index]), 1, palette, shades);
        EXPECT_EQ(image.index_levels[0][0], expected);
        EXPECT_EQ(image.index_levels[0].back(), expected);
        EXPECT_EQ(image.levels[0].pixels[0], palette[expected]);
    }
    EXPECT_THROW(MapImageFromRender(std::vector<std::uint32_t>(5), 1, palette, shades), std::runtime_error);
}

TEST(MapImageTest, OnlyTheCentreSquareOfTheRenderIsTaken) {
    const assets::Palette palette = demo_data::DemoPalette();
    std::vector<std::uint32_t> render = UniformRender(1, palette[0]);
    const std::uint8_t marker = RampColor(15, 0.5);
    render[112 * 640 + 192] = palette[marker];            // the square's top-left pixel
    render[(112 + 255) * 640 + 192 + 255] = palette[marker];  // its bottom-right one
    render[111 * 640 + 192] = palette[RampColor(1, 1.0)];     // just outside
    const assets::Bitmap image = MapImageFromRender(render, 1, palette, test::DemoShadedPalette());
    const auto& indices = image.index_levels[0];
    EXPECT_EQ(indices[0], marker);
    EXPECT_EQ(indices.back(), marker);
    EXPECT_EQ(std::count(indices.begin(), indices.end(), marker), 2);
}

// A land whose height rises by `rise` per world unit along x.
assets::WorldAssets SlopedWorld(std::uint32_t samples, float extent, float rise) {
    std::vector<float> heights;
    for (std::uint32_t j = 0; j < samples; ++j) {
        for (std::uint32_t i = 0; i < samples; ++i) heights.push_back(rise * extent * i / (samples - 1));
    }
    return quarrix::client::test::FlatWorld(samples, samples, extent, heights);
}

TEST(TerrainSlopeTest, FlatSlopedAndDegenerateLands) {
    const assets::WorldAssets flat = quarrix::client::test::FlatWorld(9, 9, 80.0f);
    EXPECT_EQ(TerrainSlopeAt(flat.land, 40.0f, 40.0f, 3.0f), 0.0f);
    // 45 degrees: the normal (-1, 0, 1) makes arccos(1 / sqrt 2) = pi / 4, half of vertical.
    const assets::WorldAssets steep = SlopedWorld(9, 80.0f, 1.0f);
    EXPECT_NEAR(TerrainSlopeAt(steep.land, 40.0f, 37.0f, 3.0f), 0.5f, 1e-6f);
    // Rising by tan(30 degrees): a third of vertical, also across cell borders.
    const assets::WorldAssets gentle = SlopedWorld(9, 80.0f, std::tan(std::numbers::pi_v<float> / 6.0f));
    EXPECT_NEAR(TerrainSlopeAt(gentle.land, 30.0f, 50.0f, 12.0f), 1.0f / 3.0f, 1e-5f);

    assets::LandGrid column = flat.land;
    column.width = 1;
    column.heights = {0.0f, 5.0f, 10.0f, 2.0f, 7.0f, 1.0f, 0.0f, 4.0f, 3.0f};
    EXPECT_EQ(TerrainSlopeAt(column, 0.0f, 10.0f, 3.0f), 0.0f);
    assets::LandGrid row = flat.land;
    row.height = 1;
    EXPECT_EQ(TerrainSlopeAt(row, 10.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(TerrainSlopeAt(steep.land, std::nanf(""), 0.0f, 3.0f), 0.0f);
}

TEST(HeightImagesTest, FlatLandIsTheFirstEntryAndSlopedLandClimbsTheLists) {
    UiResources resources(test::DemoDataFolder());
    RecordingBackend backend;
    EntryScreenRenderer renderer(backend, resources);
    EXPECT_EQ(renderer.MapImage(kMapImageElevation), nullptr);

    renderer.BuildHeightImages(quarrix::client::test::FlatWorld(9, 9, 80.0f));
    for (const std::int32_t type : {kMapImageElevation, kMapImageSlope}) {
        const assets::Bitmap* image = renderer.MapImage(type);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->levels.size(), 1u);
        EXPECT_EQ(image->levels[0].width, 256u);
        EXPECT_EQ(std::count(image->index_levels[0].begin(), image->index_levels[0].end(), 0), 256 * 256);
    }

    const assets::WorldAssets sloped = SlopedWorld(17, 256.0f, 1.0f);
    renderer.BuildHeightImages(sloped);
    const auto& elevation = renderer.MapImage(kMapImageElevation)->index_levels[0];
    const auto& slope = renderer.MapImage(kMapImageSlope)->index_levels[0];
    // Height = x = column: column 0 is the lowest (entry 0), column 255 is 255 / 256
    // of the way up (entry 28 of 29, the last), column 128 entry trunc(128 / (256 / 29)) = 14,
    // which is ramp 4 at 0.39. Every row alike.
    for (const std::size_t row : {0u, 100u, 255u}) {
        EXPECT_EQ(elevation[row * 256 + 0], 0);
        EXPECT_EQ(elevation[row * 256 + 128], RampColor(4, 0.39));
        EXPECT_EQ(elevation[row * 256 + 255], RampColor(1, 1.0));
        // 45 degrees is slope 0.5: entry trunc(0.5 / (0.65 / 16)) = 12, ramp 2 at 0.84.
        EXPECT_EQ(slope[row * 256 + 128], RampColor(2, 0.84));
    }
    const assets::Bitmap* image = renderer.MapImage(kMapImageSlope);
    EXPECT_EQ(image->levels[0].pixels[128], sloped.palette[slope[128]]);

    // One column or row of samples draws flat pictures without a fault.
    assets::WorldAssets thin = quarrix::client::test::FlatWorld(9, 9, 80.0f);
    thin.land.width = 1;
    renderer.BuildHeightImages(thin);
    EXPECT_EQ(renderer.MapImage(kMapImageElevation)->index_levels[0][0], 0);
}

TEST(EntryScreenRendererTest, TheMapImageIsBuiltOncePerWorldAndMode) {
    UiResources resources(test::DemoDataFolder());
    RecordingBackend backend;
    SceneRenderer sceneRenderer(&backend);
    EntryScreenRenderer renderer(backend, resources);
    const assets::WorldAssets world = quarrix::client::test::FlatWorld(9, 9, 80.0f);
    const Scene scene;
    const auto builds = [&] { return backend.CountOf<quarrix::test::CreateCompatibleCall>(); };

    renderer.BuildMapImage(world, scene, sceneRenderer);
    renderer.BuildMapImage(world, scene, sceneRenderer);
    EXPECT_EQ(builds(), 1u);
    EXPECT_EQ(backend.CallsOf<quarrix::test::CreateCompatibleCall>()[0]->logical_width, 640u);  // Classic
    ASSERT_NE(renderer.MapImage(kMapImageTerrain), nullptr);
    EXPECT_EQ(renderer.MapImage(kMapImageTerrain)->levels.size(), 1u);
    EXPECT_NE(renderer.MapImage(kMapImageSlope), nullptr);
    EXPECT_EQ(renderer.MapImage(7), renderer.MapImage(kMapImageTerrain));

    renderer.SetSceneSetting(kFilteringClassic);
    renderer.BuildMapImage(world, scene, sceneRenderer);
    EXPECT_EQ(builds(), 1u);

    renderer.SetSceneSetting(kFilteringSharp);
    EXPECT_EQ(renderer.MapImage(kMapImageTerrain), nullptr);
    renderer.BuildMapImage(world, scene, sceneRenderer);
    EXPECT_EQ(builds(), 2u);
    EXPECT_EQ(backend.CallsOf<quarrix::test::CreateCompatibleCall>()[1]->logical_width, 2560u);
    EXPECT_EQ(renderer.MapImage(kMapImageTerrain)->levels.size(), 11u);

    // Another loaded world, even one equal to the first, is built anew.
    const assets::WorldAssets other = world;
    renderer.BuildMapImage(other, scene, sceneRenderer);
    EXPECT_EQ(builds(), 3u);
    renderer.ClearImageCache();
    EXPECT_EQ(renderer.MapImage(kMapImageElevation), nullptr);
}

assets::Shape PointShape(Vec3f point) {
    assets::Shape shape;
    shape.primary_mesh.vertices = {point};
    return shape;
}

TEST(PreviewCameraTest, TheModelTurnsAndTheCameraDollies) {
    const assets::Shape model = PointShape({3.0f, 0.0f, 4.0f});  // radius 5
    // Worked out for a 170 x 87 preview: s = 10 / 204, focal 85 / tan(36 deg),
    // fitted distance m = 1.75 s f, eye height tan(22.5 deg) m, dolly 75 s.
    const double s = 10.0 / 204.0;
    const double focal = 85.0 / std::tan(std::numbers::pi / 5.0);
    const double m = 1.75 * s * focal;
    const double height = std::tan(std::numbers::pi / 8.0) * m;
    struct Case {
        std::uint64_t time;
        double yaw;
        double eyeX;
    };
    const Case cases[] = {
        {0, 0.0, -(m + 75.0 * s)},
        {2250, std::numbers::pi, -m},
        {4500, 0.0, -(m - 75.0 * s)},
        {9000, 0.0, -(m + 75.0 * s)},
    };
    for (const Case& c : cases) {
        const PreviewCamera preview = FitPreviewCamera(model, c.time, 170, 87);
        EXPECT_FLOAT_EQ(preview.radius, 5.0f);
        EXPECT_NEAR(preview.placement.yaw, c.yaw, 1e-5) << c.time;
        EXPECT_EQ(preview.placement.roll, 0.0f);
        const auto eye = preview.camera.Eye();
        EXPECT_NEAR(eye[0], c.eyeX, 1e-3) << c.time;
        EXPECT_NEAR(eye[1], 0.0, 1e-4);
        EXPECT_NEAR(eye[2], height, 1e-3);
        EXPECT_NEAR(preview.camera.focal, focal, 1e-3);
        EXPECT_EQ(preview.camera.center_x, 85.0);
        EXPECT_EQ(preview.camera.center_y, 33.0);
        EXPECT_EQ(preview.camera.near_plane, 0.01f);
        EXPECT_EQ(preview.camera.far_plane, 14000.0f);
    }
    // Narrower than 63 pixels, the near end of the dolly passes the model:
    // the eye then stands at x = -2.
    EXPECT_NEAR(FitPreviewCamera(model, 4500, 60, 40).camera.Eye()[0], -2.0, 1e-4);
    const double justWideEnough = FitPreviewCamera(model, 4500, 64, 40).camera.Eye()[0];
    EXPECT_LT(justWideEnough, 0.0);
    EXPECT_GT(justWideEnough, -2.0);
    try {
        FitPreviewCamera(assets::Shape{}, 0, 170, 87);
        ADD_FAILURE() << "a model without vertices has no camera";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Degenerate camera direction");
    }
}

// A preview on the recording backend of a textured triangle of radius 2
// whose texture the world holds.
class ModelPreviewTest : public testing::Test {
protected:
    ModelPreviewTest() : resources(test::DemoDataFolder()), backend(800, 600), renderer(backend, resources) {
        world.bitmaps.Insert("tex0", quarrix::client::test::UniformBitmap(2, 50, world.palette));
        model.texture_names = {"tex0"};
        model.primary_mesh.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 2, 0}};
        model.primary_mesh.faces = {{0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}}};
    }

    UiResources resources;
    RecordingBackend backend;
    EntryScreenRenderer renderer;
    assets::WorldAssets world = quarrix::client::test::FlatWorld(3, 3, 20.0f);
    assets::Shape model;
};

TEST_F(ModelPreviewTest, GridThenModelIntoABackendOfTheFirstSize) {

    gr::Backend& preview = renderer.RenderPreview(world, model, 1, 0, 170, 87, "entry_grid", 0, 0);
    EXPECT_EQ(preview.LogicalWidth(), 170u);
    const auto grid = [&] {
        for (const auto* draw : backend.CallsOf<quarrix::test::DrawPrimitivesCall>()) {
            if (draw->texture_key == kPreviewGridKey) return draw;
        }
        return static_cast<const quarrix::test::DrawPrimitivesCall*>(nullptr);
    };
    ASSERT_NE(grid(), nullptr);
    // "entry_grid" (170 x 87) covers the whole preview at its own pixel size.
    EXPECT_EQ(grid()->vertices[2].x, 169.5f);
    EXPECT_EQ(grid()->vertices[2].y, 86.5f);
    EXPECT_EQ(grid()->vertices[2].u, 1.0f);
    EXPECT_EQ(grid()->state.address_u, gr::kAddressWrap);
    EXPECT_EQ(grid()->state.mag_linear, 0);
    EXPECT_GT(backend.CountOf<quarrix::test::DrawStaticMeshCall>(), 0u);  // the model

    // Later calls keep the first size and the grid texture.
    backend.ClearCalls();
    gr::Backend& again = renderer.RenderPreview(world, model, 1, 100, 300, 200, "entry_grid", 0, 0);
    EXPECT_EQ(&again, &preview);
    EXPECT_EQ(backend.CountOf<quarrix::test::CreateCompatibleCall>(), 0u);
    EXPECT_EQ(backend.CountOf<quarrix::test::CreateTextureCall>(), 0u);
    // A grid other than "entry_grid" is drawn once at its own size from the offset.
    backend.ClearCalls();
    EntryScreenRenderer briefing(backend, resources);
    briefing.RenderPreview(world, model, 2, 0, 233, 154, "units_briefing_grid_left", 0, 0);
    const auto& left = resources.GetBitmap("units_briefing_grid_left").levels[0];
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->vertices[2].x, static_cast<float>(left.width) - 0.5f);
    EXPECT_EQ(grid()->vertices[2].u, 1.0f);
}

TEST_F(ModelPreviewTest, AFailedGridTextureStartsOverOnTheNextCall) {
    backend.Fail<quarrix::test::CreateTextureCall>("texture dimensions");
    EXPECT_THROW(renderer.RenderPreview(world, model, 1, 0, 170, 87, "entry_grid", 0, 0), std::runtime_error);
    EXPECT_FALSE(renderer.PreviewReady());
    backend.ClearFailures();
    renderer.RenderPreview(world, model, 1, 0, 170, 87, "entry_grid", 0, 0);
    EXPECT_TRUE(renderer.PreviewReady());
    EXPECT_EQ(backend.CountOf<quarrix::test::CreateCompatibleCall>(), 2u);
}

}  // namespace
}  // namespace quarrix::client::ui
