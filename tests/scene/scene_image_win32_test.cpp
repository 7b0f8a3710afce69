// The map image through the Direct3D 9Ex backend: drawn into a sibling target
// and read back, the renderer's own frame untouched.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "scene/scene_renderer.h"
#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

TEST(SceneImageD3d9, TheMapImageIsDrawnIntoASiblingAndReadBack) {
    ge::renderer::RegisterD3d9Backend();
    std::unique_ptr<ge::renderer::Backend> backend = ge::renderer::CreateBackend("d3d9", 64, 48, false);
    ASSERT_NE(backend, nullptr);

    assets::WorldAssets world = test::FlatWorld(3, 3, 20, std::vector<float>(9, 2.0f));
    world.bitmaps.Insert("tex0", test::UniformBitmap(3, 200, world.palette));
    world.bitmaps.Insert("cdtex/dark_marble", test::UniformBitmap(3, 120, world.palette));
    const Scene scene(world, {});
    SceneRenderer renderer(backend.get());
    renderer.Upload(world, scene, true, false);

    backend->Clear(0xFF00FF00u, 1.0f, true, true);
    std::vector<std::uint32_t> before;
    ASSERT_TRUE(backend->ReadFrame(before)) << backend->LastError();

    const Camera camera = Camera::LookAt({10.0f, 9.9f, 60.0f}, {10.0f, 10.0f, 0.0f}, 640, 480);
    const std::vector<std::uint32_t> image = renderer.RenderToImage(world, scene, camera, 1, 1);
    ASSERT_EQ(image.size(), 640u * 480u);
    // The land under the centre is drawn lit over the black clear; alpha stays opaque.
    const std::uint32_t centre = image[240 * 640 + 320];
    EXPECT_NE(centre & 0x00FFFFFFu, 0u);
    EXPECT_EQ(centre >> 24, 0xFFu);

    std::vector<std::uint32_t> after;
    ASSERT_TRUE(backend->ReadFrame(after)) << backend->LastError();
    EXPECT_EQ(backend->TargetWidth(), 64u);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quarrix::client
