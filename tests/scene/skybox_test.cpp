#include "scene/skybox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/sky_theme.h"
#include "scene/scene_renderer.h"
#include "scene_fixtures.h"
#include "support/recording_backend.h"

namespace quarrix::client {
namespace {

using quarrix::test::RecordingBackend;
namespace rec = quarrix::test;

assets::BitmapLevel Level2x2() {
    // Red channel 0, 100 on the top row and 200, 40 below.
    return {2, 2, {0xFF000000u, 0xFF000064u, 0xFF0000C8u, 0xFF000028u}};
}

TEST(SkyboxTest, BilinearSamplesClampToTheEdges) {
    const assets::BitmapLevel level = Level2x2();
    struct Row {
        float u, v, red;
    };
    for (const Row& row : {Row{0, 0, 0}, Row{1, 1, 40}, Row{-3, 5, 200}, Row{0.5f, 0, 50}, Row{0.5f, 0.5f, 85}}) {
        const std::array<float, 4> c = SampleBilinear(level, row.u, row.v);
        EXPECT_EQ(c[0], row.red) << row.u << "," << row.v;
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[3], 255.0f);
    }
}

TEST(SkyboxTest, FacesShowTheSkyTilesAndTheSkyColourElsewhere) {
    assets::WorldAssets world = test::FlatWorld(2, 2, 100);
    world.fog_color = 0xFF203040u;  // red 32, green 48, blue 64
    Scene scene(world, {});
    // Without tile bitmaps every texel is the sky colour.
    const ge::renderer::SkyboxFaces bare = BuildSkyboxFaces(world, scene, 8);
    for (const auto& chain : bare) {
        ASSERT_EQ(chain.size(), 4u);  // 8, 4, 2, 1
        EXPECT_EQ(chain[3].width, 1u);
        for (std::uint32_t p : chain[0].pixels) EXPECT_EQ(p, 0xFF403020u);
    }
    // Red walls. The eye stands at the land's mean height (0), 150 from each
    // wall and 10 above the open bottom: on the +x face the upper half meets
    // the east wall, the lower half the bottom, which has no tiles.
    assets::Bitmap red;
    red.levels.push_back({1, 1, {0xFF0000FFu}});
    for (int tile = 1; tile <= 16; ++tile) world.bitmaps.Insert(assets::SkyBitmapName("aurora", tile), red);
    const ge::renderer::SkyboxFaces faces = BuildSkyboxFaces(world, scene, 8);
    for (std::uint32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(faces[0][0].pixels[row * 8 + 0], 0xFF0000FFu) << row;  // u < 0: up
        EXPECT_EQ(faces[0][0].pixels[row * 8 + 7], 0xFF403020u) << row;  // u > 0: down
    }
    // Its mips average 2 x 2 blocks: a column of red and a column of sky.
    EXPECT_EQ(faces[0][1].pixels[1 * 4 + 1], 0xFF0000FFu);
    EXPECT_EQ(faces[0][3].pixels[0], 0xFF201890u);  // (2 x 255 + 2 x 32 + 2) / 4 = 144, ...
    for (std::uint32_t p : faces[5][0].pixels) EXPECT_EQ(p, 0xFF403020u);  // -z: the bottom

    EXPECT_TRUE(BuildSkyboxFaces(world, Scene(), 8)[0].empty());
    EXPECT_TRUE(BuildSkyboxFaces(world, scene, 0)[0].empty());
}

TEST(SkyboxTest, TheCubeIsPaintedOnceAndRedrawnEachFrame) {
    assets::WorldAssets world = test::FlatWorld(2, 2, 100);
    const Scene scene(world, {});
    const Camera camera = Camera::LookAt({50, 50, 20}, {60, 50, 20}, 640, 480);
    RecordingBackend backend;
    SceneRenderer renderer(&backend);
    EXPECT_FALSE(renderer.DrawSceneSkybox(world, scene, camera));  // switch off
    renderer.skybox = 1;
    EXPECT_FALSE(renderer.DrawSceneSkybox(world, Scene(), camera));  // no sky
    EXPECT_THAT(backend.CallNames(), testing::IsEmpty());

    EXPECT_TRUE(renderer.DrawSceneSkybox(world, scene, camera));
    EXPECT_TRUE(renderer.DrawSceneSkybox(world, scene, camera));
    const auto created = backend.CallsOf<rec::CreateSkyboxCall>();
    ASSERT_EQ(created.size(), 1u);
    const auto draws = backend.CallsOf<rec::DrawSkyboxCall>();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0]->linear_filtering);
    EXPECT_EQ(draws[0]->camera.forward, (ge::renderer::environment::Vector{1, 0, 0}));
    EXPECT_EQ(draws[0]->camera.focal, 480.0f);

    world.sky_name = "stormsky";
    renderer.texture_filter = 1;
    EXPECT_TRUE(renderer.DrawSceneSkybox(world, scene, camera));
    EXPECT_EQ(backend.CallsOf<rec::CreateSkyboxCall>().size(), 2u);
    EXPECT_FALSE(backend.CallsOf<rec::DrawSkyboxCall>().back()->linear_filtering);

    // A refused cube throws and is tried again; a backend without a skybox never draws one.
    world.sky_name = "rainsky";
    backend.Fail<rec::CreateSkyboxCall>("CreateSkybox (DX9 -1)");
    EXPECT_THROW(renderer.DrawSceneSkybox(world, scene, camera), std::runtime_error);
    backend.ClearFailures();
    EXPECT_TRUE(renderer.DrawSceneSkybox(world, scene, camera));
    RecordingBackend plain;
    plain.SetCapabilities({false, false, false, false});
    SceneRenderer other(&plain);
    other.skybox = 1;
    EXPECT_FALSE(other.DrawSceneSkybox(world, scene, camera));
}

}  // namespace
}  // namespace quarrix::client
