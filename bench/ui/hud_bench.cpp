// The HUD's read model and its radar each frame of a busy match: 256 entities
// of every kind around the own tank, 32 players, a full message log of 100
// lines (a quarter of them server notices, whose colours are found by
// looking up four protected texts each) and the server's settings.
//
//   BuildHudSnapshot   the snapshot of the session, protected-text lookups included
//   DrawCockpitRadar   both maps over a 256 x 256 map picture, the target
//                      with its rings, the symbols and dots of every entity
//   DrawWholeHud       a frame's whole HUD at 640 and 854 wide: the cockpit
//                      with the target overlay, the compass, the zoom readout
//                      and the debug text (its seven texts and formats looked
//                      up each frame); /0 the same with the debug text off,
//                      which shows what those lookups cost
//
// The limit in the same run is the frame: "frame_share" is one call's time as
// a share of 16.7 ms (one frame at 60 Hz); the aim is under 1 ms, a share of
// 0.06.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/control_state.h"
#include "bench/frame_budget.h"
#include "data/bitmap.h"
#include "net/protocol/settings_readings.h"
#include "scene/scene_renderer.h"
#include "session/game_session.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_game_server.h"
#include "ui/cockpit_radar.h"
#include "ui/compass.h"
#include "ui/hud.h"
#include "ui/hud_snapshot.h"
#include "ui/ui_resources.h"

namespace {

namespace ui = quarrix::client::ui;
namespace protocol = quarrix::server::protocol;
using quarrix::client::GameSession;

using quarrix::client::bench::kFrameBudgetMs;
constexpr std::int32_t kEntities = 256;
constexpr std::int32_t kOwnTank = 1;
constexpr std::uint32_t kOwnPlayer = 7;

void SetFrameShare(benchmark::State& state) {
    state.counters["frame_share"] = benchmark::Counter(
        kFrameBudgetMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A session in the game on the test game server (so that the decoder holds
// the server's settings), then filled with a busy match.
struct BusyMatch {
    std::shared_ptr<quarrix::test::TransportScript> transport = std::make_shared<quarrix::test::TransportScript>();
    quarrix::test::TestGameServer server{quarrix::test::MakeScriptedLink(transport), Script()};
    GameSession session{QUARRIX_DEMO_DATA_DIR, quarrix::test::MakeScriptedTransportFactory(transport)};
    std::uint64_t now = 100000;

    static quarrix::test::GameServerScript Script() {
        quarrix::test::GameServerScript script;
        protocol::WriteServerRanges(script.settings,
                                    {0.25f, 300.0f, 350.0f, 4000.0f, 150.0f, 600.0f, 500.0f, 100.0f, 800.0f});
        for (std::size_t kind = 0; kind < script.settings.unit_kinds.size(); ++kind) {
            script.settings.unit_kinds[kind].hit_points = 100 + static_cast<std::int32_t>(kind) * 10;
        }
        return script;
    }

    BusyMatch() {
        session.Connect(quarrix::client::net::ConnectionSettings{}, now);
        for (int i = 0; i < 500 && session.ConnectionOf().GetState() != quarrix::client::net::ConnectionState::Ready;
             ++i) {
            session.Pump(now);
            server.Pump(now);
            now += 10;
        }
        if (session.ConnectionOf().GetState() != quarrix::client::net::ConnectionState::Ready) {
            throw std::runtime_error("the bench session did not reach the game");
        }
        for (std::uint32_t p = 0; p < 32; ++p) {
            protocol::PlayerInfo info;
            info.player_id = p == 0 ? kOwnPlayer : 100 + p;
            info.team = 1 + p % 2;
            info.name = "player" + std::to_string(p);
            session.HandleMessage({26, info}, now);
            session.HandleMessage({30, protocol::PlayerVehicle{info.player_id, p == 0 ? kOwnTank : 10 + p}}, now);
        }
        for (std::int32_t i = 0; i < kEntities; ++i) {
            const std::int32_t id = i == 0 ? kOwnTank : 10 + i;
            quarrix::client::Entity& e = session.World().Entities()[id];
            e.id = id;
            e.unit_kind = i == 0 ? 0 : i % 38;
            e.team = 1 + i % 2;
            e.definition_team = e.team;
            e.health = 0.8f;
            e.energy = 0.6f;
            const double angle = i * 2.399963;  // golden angle: a spiral of units
            const double r = 40.0 * std::sqrt(static_cast<double>(i));
            e.position = {1280.0f + static_cast<float>(r * std::cos(angle)),
                          1280.0f + static_cast<float>(r * std::sin(angle)), 30.0f};
            e.written_mask = quarrix::client::kPositionGroupBit;
            e.stack_value = i % 10 == 0 ? kOwnTank : 0;
        }
        for (int n = 0; n < 100; ++n) {
            if (n % 4 == 0) {
                session.AddNotice("Tank " + std::to_string(n) + " destroyed by the north uplink");
            } else {
                protocol::ChatMessage chat;
                chat.channel = n % 5 == 0 ? 4 : 0;
                chat.sender = 100 + static_cast<std::uint32_t>(n % 31);
                chat.text = "holding the ridge at the bridge, send help " + std::to_string(n);
                session.HandleMessage({31, chat}, now);
            }
        }
    }
};

// A map picture of 256 x 256 with its mips.
quarrix::client::assets::Bitmap MapPicture() {
    quarrix::client::assets::Bitmap picture;
    for (std::uint32_t side = 256; side >= 1; side /= 2) {
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(side) * side);
        for (std::uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint8_t>(58 + (i * 7 + i / side) % 14);
        picture.levels.push_back({side, side, {}});
        picture.index_levels.push_back(std::move(indices));
    }
    return picture;
}

void BM_BuildHudSnapshot(benchmark::State& state) {
    BusyMatch match;
    ui::HudSnapshot snapshot;
    quarrix::client::ControlState controls{};
    controls[5] = 0.5f;
    for (auto _ : state) {
        ui::BuildHudSnapshot(snapshot, match.session, controls, 0.5f, match.now, true, false, nullptr, 0);
        benchmark::DoNotOptimize(snapshot.entities.data());
    }
    state.counters["entities"] = static_cast<double>(snapshot.entities.size());
    state.counters["message_lines"] = static_cast<double>(snapshot.messageLines.size());
    SetFrameShare(state);
}
BENCHMARK(BM_BuildHudSnapshot)->Unit(benchmark::kMicrosecond);

// The busy match's snapshot as the painters get it: over the map picture on
// a grid of 8 x 8 cells with pumps, a flak turret as the target, weapons in
// store, the camera along the tank's heading.
ui::HudSnapshot PaintersSnapshot(BusyMatch& match, const quarrix::client::assets::Bitmap& picture) {
    ui::HudSnapshot snapshot;
    ui::BuildHudSnapshot(snapshot, match.session, quarrix::client::ControlState{}, 0.5f, match.now, true, false,
                         &picture, 0);
    snapshot.worldWidth = 2560.0f;
    snapshot.worldHeight = 2560.0f;
    snapshot.gridColumns = 8;
    snapshot.gridRows = 8;
    snapshot.cellPumps.assign(64, std::uint64_t{1} << 32 | 2);
    snapshot.cellPumpTeams.assign(64, 3);
    snapshot.quantities = {0, 0, 0, 0, 0, 4, 2, 6, 2, 1, 3, 1, 0};
    snapshot.camera = quarrix::client::Camera::LookAt({1280.0f, 1280.0f, 33.0f}, {1380.0f, 1280.0f, 33.0f}, 640, 360);
    ui::TargetInfo::Update(snapshot, match.session, 10 + 29, match.now);
    return snapshot;
}

void BM_DrawCockpitRadar(benchmark::State& state) {
    BusyMatch match;
    ui::UiResources resources(QUARRIX_DEMO_DATA_DIR);
    const quarrix::client::assets::Bitmap picture = MapPicture();
    const ui::HudSnapshot snapshot = PaintersSnapshot(match, picture);
    ui::Canvas canvas(resources.Palette(), 640, 480, false);
    std::uint64_t time = 60000;
    for (auto _ : state) {
        ui::DrawCockpitRadar(canvas, resources, snapshot, time);
        time += 16;
        benchmark::DoNotOptimize(canvas.Pixels().data());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_DrawCockpitRadar)->Unit(benchmark::kMicrosecond);

void BM_DrawWholeHud(benchmark::State& state) {
    BusyMatch match;
    ui::UiResources resources(QUARRIX_DEMO_DATA_DIR);
    const quarrix::client::assets::Bitmap picture = MapPicture();
    const ui::HudSnapshot snapshot = PaintersSnapshot(match, picture);
    ui::Hud hud;
    ui::UiInput debugKey;
    debugKey.kind = ui::kUiKey;
    debugKey.key = ui::kUiKeyEquals;
    debugKey.down = true;
    if (state.range(1) != 0) hud.HandleInput(debugKey, match.now);
    quarrix::client::SceneDrawStats stats;
    stats.triangles = 20000;
    ui::Canvas canvas(resources.Palette(), static_cast<std::uint32_t>(state.range(0)), 480, false);
    std::uint64_t time = match.now;
    for (auto _ : state) {
        hud.UpdateStats(time, time * 10);
        hud.DrawCockpit(canvas, resources, snapshot, time, true);
        ui::DrawCompass(canvas, resources, snapshot.orientation[2]);
        ui::DrawReadoutBox(canvas, resources, 0.5f, 360);
        hud.DrawDebugText(canvas, resources, 25.0f, stats, time);
        time += 16;
        benchmark::DoNotOptimize(canvas.Pixels().data());
    }
    SetFrameShare(state);
}
BENCHMARK(BM_DrawWholeHud)
    ->Args({640, 1})
    ->Args({854, 1})
    ->Args({640, 0})
    ->Args({854, 0})
    ->ArgNames({"width", "debug"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
