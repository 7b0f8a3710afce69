// A game run in the combat match, as a player meets its missions: the
// missile that locks on the tank warns on the cockpit, the cargo picked up
// on the way shows in the cargo panel and its model inset, and docking at the
// load-out pad opens the load-out selection, whose choice reaches the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/frame_handlers.h"
#include "app/state_dump.h"
#include "game_run_rig.h"
#include "lobby/json.h"
#include "support/platform_events.h"
#include "support/recording_backend.h"
#include "test_lines.h"
#include "ui/canvas.h"
#include "ui/cockpit_gauges.h"
#include "ui/missile_warnings.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
namespace ui = client::ui;

// The pixels a drawing step puts on a cleared canvas of the frame's size, and
// how many of them the frame's canvas shows alike.
struct Shown {
    std::size_t drawn = 0;
    std::size_t alike = 0;
};

Shown ShownOn(const ui::Canvas& frame, GameScreen& screen, const std::function<void(ui::Canvas&)>& draw) {
    ui::Canvas alone(screen.ui_resources->Palette(), frame.Width(), frame.Height(), true);
    alone.Clear(0);
    draw(alone);
    Shown shown;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(frame.Height()); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(frame.Width()); ++x) {
            if (alone.PixelAt(x, y) == 0) continue;
            ++shown.drawn;
            if (frame.PixelAt(x, y) == alone.PixelAt(x, y)) ++shown.alike;
        }
    }
    return shown;
}

// Clears of the depth alone on the world's backend since the last look: each
// model inset starts with one.
std::size_t InsetClears(GameScreen& screen) {
    auto& world = dynamic_cast<RecordingBackend&>(*screen.world_backend);
    std::size_t clears = 0;
    for (const RecordedCall& call : world.Calls()) {
        const ClearCall* clear = call.As<ClearCall>();
        if (call.backend_id == world.Id() && clear != nullptr && clear->clear_depth && !clear->clear_color) ++clears;
    }
    world.ClearCalls();
    return clears;
}

TEST(GameRunMissionsTest, TheMissileWarnsTheCargoShowsAndThePadOpensTheLoadOutWhoseChoiceReachesTheServer) {
    GameRunRig rig(false);
    MatchSetup setup{GameRunDemoData()};
    setup.spawn_on_request = true;
    setup.combat = true;
    rig.match = std::make_unique<TestMatch>(rig.server, setup);
    rig.options.team = 1;
    rig.options.spawn_set = 1;
    rig.options.trace_path = rig.folder / "trace.jsonl";
    rig.UseFixedClock(20'000'000);
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& screen = rig.Screen();
    const client::GameSession& session = *screen.session;
    const ui::HudSnapshot& hud = screen.hud_snapshot;

    // The missile locks on the tank: its arrow is on the cockpit.
    const auto locked = [&] {
        return std::any_of(hud.entities.begin(), hud.entities.end(), [&](const ui::HudEntity& entity) {
            return entity.unitKind == kMissileKind && entity.extraValue == static_cast<std::int32_t>(hud.viewedEntity);
        });
    };
    ASSERT_TRUE(rig.StepUntil(locked, 200)) << rig.Describe();
    EXPECT_EQ(hud.viewedEntity, static_cast<std::uint32_t>(session.OwnVehicleId()));
    const Shown arrow = ShownOn(*screen.overlay_canvas, screen, [&](ui::Canvas& canvas) {
        ui::DrawMissileWarnings(canvas, *screen.ui_resources, hud);
    });
    EXPECT_GT(arrow.drawn, 100u) << "the arrow";
    EXPECT_GE(arrow.alike * 10, arrow.drawn * 9) << "the frame's cockpit shows the arrow";
    EXPECT_EQ(hud.cargoKind, -1);
    InsetClears(screen);
    rig.Step();
    EXPECT_EQ(InsetClears(screen), 0u) << "no inset without cargo";

    // Straight on, the tank picks up the cargo: the panel names it and its
    // model turns in the inset.
    client::RouteInputEvent(screen, KeyEvent("w", true));
    const std::uint32_t player = rig.server.Script().own_player.player_id;
    ASSERT_TRUE(rig.StepUntil([&] { return hud.cargoKind >= 0; }, 300)) << rig.Describe();
    EXPECT_TRUE(session.Cargo().at(player).carrying);
    EXPECT_FALSE(hud.cargoName.empty());
    const Shown panel = ShownOn(*screen.overlay_canvas, screen,
                                [&](ui::Canvas& canvas) { ui::DrawCargoPanel(canvas, *screen.ui_resources, hud); });
    EXPECT_GT(panel.drawn, 20u) << "the cargo's name and its deployment advice";
    EXPECT_GE(panel.alike * 10, panel.drawn * 9);
    EXPECT_EQ(InsetClears(screen), 1u) << "one inset: the cargo's";

    // Stopped on the load-out pad, the tank docks and the selection opens on
    // the lowest loadable slot, the piercer.
    ASSERT_TRUE(rig.StepUntil([&] { return rig.match->Tank().position.x > 400.0f; }, 300)) << rig.Describe();
    client::RouteInputEvent(screen, KeyEvent("w", false));
    ASSERT_TRUE(rig.StepUntil([&] { return screen.load_select->IsOpen(); }, 50)) << rig.Describe();
    EXPECT_TRUE(session.Dock().docked);
    EXPECT_EQ(session.Dock().support_id, static_cast<std::int32_t>(kLoadoutPadId));
    EXPECT_EQ(screen.load_select->Current().padTeam, 1);
    EXPECT_EQ(screen.load_select->Cursor(), static_cast<std::int32_t>(kPiercerSlot));
    const Shown selection = ShownOn(*screen.overlay_canvas, screen, [&](ui::Canvas& canvas) {
        screen.load_select->Draw(canvas, *screen.ui_resources);
    });
    EXPECT_GT(selection.drawn, 1000u);
    EXPECT_EQ(selection.alike, selection.drawn) << "the overlay shows the selection";

    // Right loads one piercer: the server takes it on its pad and the tank
    // carries it.
    client::RouteInputEvent(screen, KeyEvent("right", true));
    client::RouteInputEvent(screen, KeyEvent("right", false));
    const std::int32_t own = session.OwnVehicleId();
    ASSERT_TRUE(rig.StepUntil([&] { return session.World().Find(own)->quantities[kPiercerSlot] == 1; }, 100));
    const MatchMissions& missions = *rig.match->Missions();
    ASSERT_EQ(missions.LoadoutRequests().size(), 1u);
    EXPECT_EQ(missions.LoadoutRequests()[0], (LoadoutRequestRecord{5, 1, true, 1}));
    EXPECT_EQ(screen.load_select->Current().load, 15) << "10 Mu for the slot and 5 for the piercer";
    client::WriteStateDump(screen, rig.folder / "dump.json", screen.now);
    const client::clan::Json dump = client::clan::Json::Parse(ReadFile(rig.folder / "dump.json"));
    EXPECT_TRUE(dump.Member("docked").boolean);
    EXPECT_EQ(dump.Member("dock_target").number, kLoadoutPadId);
    EXPECT_EQ(dump.Member("inventory_selection").number, kPiercerSlot);
    EXPECT_EQ(dump.Member("weapon_load_mu").number, 15.0);
    rig.run.reset();

    // The trace names the pad while the selection is shown there.
    const std::vector<std::string> lines = Lines(ReadFile(rig.folder / "trace.jsonl"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"event\":\"refuel_rows\",\"pad\":503,\"selection\":5,\"rows\":[-1,-1,5,8,-1]}") !=
               std::string::npos;
    }));
}

}  // namespace
}  // namespace quarrix::test
