// The commander panel's model on the Direct3D 9Ex backend: the demo uplink
// drawn into its square of the 4:3 interface inside a 16:9 window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/shape_library.h"
#include "data/world_assets.h"
#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "scene/scene_renderer.h"
#include "ui/tactical_map.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

TEST(TacticalMapD3d9, TheUplinkTurnsInItsSquareOfAWideWindow) {
    ge::renderer::RegisterD3d9Backend();
    std::unique_ptr<ge::renderer::Backend> backend = ge::renderer::CreateBackend("d3d9", 1280, 720, false);
    ASSERT_NE(backend, nullptr);
    assets::WorldAssets world = assets::LoadWorldAssets(test::DemoDataFolder(), "melee", "tank_1", 1, {});
    assets::ShapeLibrary shapes(test::DemoDataFolder());
    SceneRenderer sceneRenderer(backend.get());

    // The commander overview of a team whose uplink stands ready at its base.
    TacticalMap map;
    TacticalMapSnapshot snapshot;
    snapshot.ownTeam = 1;
    snapshot.uplinkTeam = 1;
    snapshot.uplinkState = 2;
    snapshot.carrierKind = 20;
    snapshot.carrierTeam = 1;
    UiInput uplinkTab;
    uplinkTab.kind = kUiKey;
    uplinkTab.key = kUiKeyMouse1;
    uplinkTab.down = true;
    uplinkTab.x = 120;
    uplinkTab.y = 30;
    map.HandleInput(uplinkTab, nullptr, &snapshot);
    ASSERT_EQ(map.PanelState(), TacticalMap::kPanelUplink);

    backend->Clear(0xFF000000u, 1.0f, true, true);
    const Viewport content{160, 0, 960, 720};  // the 4:3 box of a 16:9 window
    map.DrawSelectedModel(sceneRenderer, *backend, world, shapes, 1000, content);
    std::vector<std::uint32_t> frame;
    ASSERT_TRUE(backend->ReadFrame(frame)) << backend->LastError();
    // The square of side 84 centred at (84, 172) of the interface is 126 pixels
    // centred at (286, 258) of the window; nothing is drawn far from it.
    const auto lit = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        std::size_t count = 0;
        for (std::int32_t y = y0; y < y1; ++y) {
            for (std::int32_t x = x0; x < x1; ++x) count += (frame[static_cast<std::size_t>(y) * 1280 + x] & 0xFFFFFFu) != 0;
        }
        return count;
    };
    EXPECT_GT(lit(286 - 63, 258 - 63, 286 + 63, 258 + 63), 500u);
    EXPECT_EQ(lit(600, 300, 1280, 720), 0u);
    EXPECT_EQ(lit(0, 0, 150, 720), 0u);
}

}  // namespace
}  // namespace quarrix::client::ui
