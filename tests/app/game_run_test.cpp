// A game run of the real objects against the test game server: its objects'
// order, its results, and its frames' phases and trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/platform.h"
#include "app/profile_settings.h"
#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "game_run_rig.h"
#include "lobby/json.h"
#include "replay_recording.h"
#include "support/ready_profile_gpu.h"
#include "support/recording_backend.h"
#include "support/server_message_writer.h"
#include "support/temp_dir.h"
#include "test_lines.h"
#include "ui/canvas.h"
#include "ui/compass.h"
#include "ui/target_overlay.h"
#include "ui/ui_resources.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
using client::net::ConnectionState;

// The run's objects as RunGame builds them.
const std::vector<std::string> kObjects = {
    // clang-format off
    "session", "connect", "presence", "mods", "backend", "audio", "preferences", "targeting", "window",
    "update_monitor", "frame_timer", "ui_resources", "main_canvas", "overlay_canvas", "help_canvas", "presenter",
    "entry_renderer", "hud", "wide_message_panel", "briefing_renderer_left", "briefing_renderer_right",
    "world_backend", "lobby", "bug_dialog", "game_menu", "help", "command_dialogue", "diagnostics", "effects",
    "tactical_map", "world_renderer", "main_renderer", "scene", "game_mapper", "chase_camera", "targeting_mapper",
    "list_mapper", "load_select", "editor_backend", "map_editor", "free_flight", "observer", "replay",
    "session_script", "profiler", "trace",
    // clang-format on
};

std::vector<std::string> BuiltThenDestroyed(std::vector<std::string> names) {
    std::vector<std::string> order;
    for (const std::string& name : names) order.push_back(name + "+");
    std::reverse(names.begin(), names.end());
    for (const std::string& name : names) order.push_back(name + "-");
    return order;
}

std::vector<std::string> MarkNames(const GameScreen& screen) {
    std::vector<std::string> names;
    for (const client::FramePhaseMark& mark : screen.last_phases.Marks()) names.emplace_back(mark.name);
    return names;
}

TEST(GameRunTest, ObjectsAreDestroyedInTheReverseOrderOfTheirConstruction) {
    GameRunRig rig;
    rig.options.trace_path = rig.folder / "trace.jsonl";
    rig.Start();
    rig.run.reset();
    EXPECT_EQ(rig.observed, BuiltThenDestroyed(kObjects));
}

TEST(GameRunTest, AStepThatThrowsDestroysWhatWasBuiltInReverse) {
    GameRunRig rig;
    rig.options.session_script_path = rig.folder / "missing-script.txt";
    try {
        rig.Start();
        FAIL() << "the run was built";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), client::ProtectedTextString(227));
    }
    // The script is the last object built: no profiler, no trace.
    std::vector<std::string> built(kObjects.begin(), kObjects.end() - 2);
    EXPECT_EQ(rig.observed, BuiltThenDestroyed(built));
}

// The run's settings as a frame profile's header carries them: one JSON
// object, its strings quoted once.
TEST(GameRunTest, TheProfileSettingsTextIsOneJsonObject) {
    GameRunRig rig;
    rig.options.session_script_path = rig.folder / "a \"quoted\" script.txt";
    std::ofstream(rig.options.session_script_path) << "";
    rig.Start();
    const client::GameScreen& s = rig.Screen();
    const client::clan::Json settings =
        client::clan::Json::Parse(client::ProfileSettingsText(rig.options, *s.preferences, s.world_size, "hidden"));
    EXPECT_EQ(settings.StringMember("client"), "quarrix");
    EXPECT_EQ(settings.StringMember("presentation"), "hidden");
    EXPECT_EQ(settings.StringMember("script"), client::PathToUtf8(rig.options.session_script_path));
    EXPECT_EQ(settings.Member("world_width").number, s.world_size.width);
    EXPECT_TRUE(settings.Member("hidden").IsTrue());
}

// A frame profile needs a device whose timestamps it can read: the recording
// backend (like the Direct3D 9Ex one) has none.
TEST(GameRunTest, AProfileOnABackendWithoutGpuQueriesRefusesToStart) {
    GameRunRig rig;
    rig.options.profile_path = rig.folder / "p.jsonl";
    try {
        rig.Start();
        FAIL() << "the run was built";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), client::ProtectedTextString(234));
    }
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "p.jsonl"));
}

// A recorded game-view frame passes through the render phase's zones, opens
// the world's, the effects' and the composition's GPU zones once each, and
// fills its record's scene block from the frame's world.
TEST(GameRunTest, AProfiledGameViewFrameEntersTheRenderZonesAndFillsTheSceneBlock) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    DiscardingProfilePlatform platform;
    client::FrameProfiler profiler(platform);
    ASSERT_TRUE(profiler.Open(rig.folder / "p.jsonl", std::make_unique<ReadyProfileGpu>(), nullptr, {true, 60, 0, 30},
                              640, 480, "{}"));
    client::FrameProfiler::SetActive(&profiler);
    ASSERT_TRUE(rig.Step());
    ASSERT_TRUE(rig.Step());
    profiler.End("session_end");
    ASSERT_FALSE(profiler.Frames().empty()) << "the first frame closes as the second begins";

    using client::CpuZone;
    using client::GpuZone;
    const client::ProfileFrame& frame = profiler.Frames().front();
    const auto calls = [&](CpuZone zone) { return frame.cpu_calls[static_cast<std::size_t>(zone)]; };
    for (const CpuZone zone : {CpuZone::kModels, CpuZone::kTextureScan, CpuZone::kWorld, CpuZone::kEffects}) {
        EXPECT_EQ(calls(zone), 1u) << static_cast<int>(zone);
    }
    // After the world's preparation, after the simulation and after the effects.
    EXPECT_EQ(calls(CpuZone::kOverlays), 3u);
    for (const GpuZone zone : {GpuZone::kWorld, GpuZone::kEffects, GpuZone::kComposition}) {
        EXPECT_GE(frame.gpu_ms[static_cast<std::size_t>(zone)], 0.0) << static_cast<int>(zone);
    }

    const GameScreen& s = rig.Screen();
    const client::ProfileSceneBlock& scene = frame.scene;
    EXPECT_EQ(scene.entities, s.session->World().Entities().size());
    EXPECT_EQ(scene.world_width, static_cast<std::uint32_t>(s.world_size.width));
    // The cockpit takes the lowest quarter of the scene target.
    EXPECT_EQ(scene.world_height, static_cast<std::uint32_t>(s.world_size.height) * 3 / 4);
    EXPECT_TRUE(scene.playing);
    EXPECT_TRUE(scene.hud);
    EXPECT_GE(scene.model_instances, 1u);
    EXPECT_GT(scene.far_plane, 0.0f);
}

TEST(GameRunTest, ServerAddressTextNamesThePortUnlessItIsTheDefault) {
    EXPECT_EQ(client::ServerAddressText("example.net", 2627), "example.net");
    EXPECT_EQ(client::ServerAddressText("example.net", 2630), "example.net:2630");
    EXPECT_EQ(client::ServerAddressText("127.0.0.1", 1), "127.0.0.1:1");
}

TEST(GameRunTest, LobbyFramesMarkThirteenPhasesAndGameViewFramesNine) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(MarkNames(rig.Screen()),
              (std::vector<std::string>{"window_input", "network", "world_prepare", "session_and_input", "joystick",
                                        "actions", "simulation", "lobby_view", "lobby_draw", "lobby_upload",
                                        "vehicle_preview", "remaining_render", "present"}));
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(MarkNames(rig.Screen()),
              (std::vector<std::string>{"window_input", "network", "world_prepare", "session_and_input", "joystick",
                                        "actions", "simulation", "remaining_render", "present"}));
}

TEST(GameRunTest, ResultIsZeroAfterANormalRunOneAfterAFailedConnectionThreeForARelaunch) {
    {
        GameRunRig rig;
        rig.Start();
        ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
        EXPECT_EQ(rig.run->Finish(), client::kExitSuccess);
    }
    {
        GameServerScript refusing;
        refusing.login_answers = {1};
        GameRunRig rig(false, refusing);
        rig.Start();
        ASSERT_TRUE(
            rig.StepUntil([&] { return rig.Screen().session->ConnectionOf().GetState() == ConnectionState::Failed; }));
        EXPECT_EQ(rig.run->Finish(), client::kExitFailure);
    }
    {
        GameRunRig rig;
        rig.Start();
        rig.Screen().relaunch = true;
        rig.Screen().quit = true;
        EXPECT_FALSE(rig.Step());
        EXPECT_EQ(rig.run->Finish(), client::kRunRelaunch);
    }
}

// The connection is polled on the game thread, so the result is the state the
// last frame left: a refusal read in the very frame that reaches the frame
// limit still ends the run with 1. The fixed clock makes the frame that reads
// the refusal the same in both runs.
TEST(GameRunTest, ARefusalReadInTheFrameThatReachesTheLimitEndsWithOne) {
    GameServerScript refusing;
    refusing.login_answers = {9};
    const auto failed = [](GameRunRig& rig) {
        return rig.Screen().session->ConnectionOf().GetState() == ConnectionState::Failed;
    };
    std::uint32_t failingFrame = 0;
    {
        GameRunRig rig(false, refusing);
        rig.UseFixedClock(16'000'000);
        rig.Start();
        ASSERT_TRUE(rig.StepUntil([&] { return failed(rig); })) << rig.Describe();
        failingFrame = rig.Screen().frame_counter;
    }
    GameRunRig rig(false, refusing);
    rig.UseFixedClock(16'000'000);
    rig.options.frames = static_cast<int>(failingFrame);
    rig.Start();
    while (rig.Step()) ASSERT_FALSE(failed(rig)) << "failed before the limit";
    EXPECT_EQ(rig.Screen().frame_counter, failingFrame);
    EXPECT_EQ(rig.Screen().session->ConnectionOf().LastError(), "Login rejected (code 9)");
    EXPECT_EQ(rig.run->Finish(), client::kExitFailure);
}

TEST(GameRunTest, TheFrameLimitEndsTheRunAfterThatManyPresentedFrames) {
    GameRunRig rig;
    rig.options.frames = 3;
    rig.Start();
    EXPECT_TRUE(rig.Step());
    EXPECT_TRUE(rig.Step());
    EXPECT_FALSE(rig.Step());
    EXPECT_EQ(rig.Screen().frame_counter, 3u);
}

TEST(GameRunTest, TheAutomaticConnectLogsInAndTheSpawnedTankLeavesTheLobby) {
    GameRunRig rig;
    rig.options.trace_path = rig.folder / "logs" / "trace.jsonl";
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    ASSERT_EQ(rig.server.LoginRequests().size(), 1u);
    EXPECT_EQ(rig.server.LoginRequests()[0].handle, "Tester");
    EXPECT_EQ(rig.Screen().session->MapName(), "melee");
    EXPECT_TRUE(rig.Screen().scene_ready);
    EXPECT_GT(rig.Screen().scene->terrain_triangle_count, 0u);
    rig.run.reset();

    // Packet lines as the session reads them, then the frame's own lines.
    const std::vector<std::string> lines = Lines(ReadFile(rig.folder / "logs" / "trace.jsonl"));
    const auto refuel = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"event\":\"refuel_rows\"") != std::string::npos;
    });
    ASSERT_NE(refuel, lines.end());
    EXPECT_NE(refuel->find("\"pad\":-1,\"selection\":-1,\"rows\":[-1,-1,-1,-1,-1]}"), std::string::npos) << *refuel;
    const auto world = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"opcode\":22,") != std::string::npos;
    });
    ASSERT_NE(world, lines.end());
    EXPECT_NE(world->find("\"map\":\"melee\"}"), std::string::npos) << *world;
}

TEST(GameRunTest, TheOptionsTeamAndSpawnAreAskedForOnceInTheGameAndSpawnAtTheTeamsPad) {
    GameRunRig rig(true, {}, true);
    rig.options.team = 2;
    rig.options.spawn_set = 1;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    const client::GameSession& session = *rig.Screen().session;
    EXPECT_EQ(session.OwnTeam(), 2);
    EXPECT_FALSE(rig.Screen().spawn_pending);
    // One team request, one spawn request at team 2's pad (501 + 1) for a tank.
    std::vector<Bytes> entries;
    for (const ClientMessage& message : rig.server.Received()) {
        if (message.route == ClientRoute::Ordered && message.bytes[0] == 37) entries.push_back(message.bytes);
    }
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (Bytes{37, 1, 0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(entries[1], (Bytes{37, 0, 0, 0, 1, 246, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GameRunTest, TheGameViewDrawsTheWorldOffScreenThenCompositesItUnderTheCockpit) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    auto& window = dynamic_cast<RecordingBackend&>(*rig.Screen().backend);
    const std::uint32_t world = dynamic_cast<RecordingBackend&>(*rig.Screen().world_backend).Id();
    window.ClearCalls();
    ASSERT_TRUE(rig.Step());

    // The world's draws, then the window cleared to black, then the world's
    // picture and the cockpit drawn into it.
    std::size_t lastWorldDraw = 0;
    std::optional<std::size_t> windowClear;
    std::size_t windowDraws = 0;
    const std::vector<RecordedCall>& calls = window.Calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const RecordedCall& call = calls[i];
        const bool draw = call.Name() == "DrawPrimitives" || call.Name() == "DrawStaticMesh";
        if (call.backend_id == world && draw) lastWorldDraw = i;
        if (call.backend_id != 0) continue;
        if (const ClearCall* clear = call.As<ClearCall>(); clear != nullptr && !windowClear) {
            EXPECT_EQ(clear->color, 0xFF000000u);
            windowClear = i;
        }
        if (windowClear && draw) ++windowDraws;
    }
    ASSERT_TRUE(windowClear.has_value());
    EXPECT_GT(lastWorldDraw, 0u);
    EXPECT_LT(lastWorldDraw, *windowClear);
    EXPECT_GE(windowDraws, 2u);
    // The cockpit's panel: the message log's frame is on the overlay canvas.
    EXPECT_NE(rig.Screen().overlay_canvas->PixelAt(320, 470), 0);
}

// The target overlay projects through the game view's camera. The friendly
// tank 22 turns on the spot behind the spawn and to its right: it gets the
// pointer towards it; seen through a view that looks at it from beside the
// own tank it gets its corner brackets and health bar where it stands. Its
// range line carries the server's full hit points of a tank times its health.
TEST(GameRunTest, TheTargetOverlayBracketsOrPointsAtTheTargetThroughTheGameViewsCamera) {
    GameServerScript script;
    script.settings.unit_kinds[0].hit_points = 350;
    GameRunRig rig(true, script, false, TrafficBesideTheSpawn());
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& screen = rig.Screen();
    client::GameSession& session = *screen.session;
    constexpr std::int32_t kFriend = 22;
    ASSERT_TRUE(rig.StepUntil([&] {
        const client::Entity* tank = session.World().Find(kFriend);
        return tank != nullptr && tank->Present();
    }));
    screen.targeting->SetTarget(session, kFriend, false);

    // The pointer's tip on the circle of the 360-line view, and the brackets'
    // box, worked out from the snapshot's record by the overlay's rules.
    const auto overlayAt = [&](std::int32_t x, std::int32_t y) { return screen.overlay_canvas->PixelAt(x, y); };
    for (const bool seen : {false, true}) {
        if (seen) {
            const std::array<float, 3> own = screen.hud_snapshot.position;
            const std::array<float, 3> aim = screen.hud_snapshot.target->position;
            screen.script_view =
                client::Camera::LookAt({own[0], own[1] - 20.0f, own[2] + 4.0f}, {aim[0], aim[1], aim[2]}, 640, 360);
        }
        ASSERT_TRUE(rig.Step());
        const client::ui::HudSnapshot& hud = screen.hud_snapshot;
        SCOPED_TRACE(seen ? "seen" : "behind");
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(hud.camera.right[i], screen.game_camera.right[i]);
            EXPECT_EQ(hud.camera.forward[i], screen.game_camera.forward[i]);
            EXPECT_EQ(hud.camera.up[i], screen.game_camera.up[i]);
        }
        EXPECT_EQ(hud.camera.center_x, 320.0);
        EXPECT_EQ(hud.camera.center_y, 180.0);
        ASSERT_TRUE(hud.target.has_value());
        const client::ui::TargetInfo& target = *hud.target;
        EXPECT_EQ(target.hitPoints, static_cast<std::int32_t>(350.0f * target.health));
        EXPECT_EQ(client::ui::FormatTargetText(target),
                  std::to_string(static_cast<int>(target.distance)) + "m " + std::to_string(target.hitPoints) + "hp");
        EXPECT_NEAR(target.distance, 42.4, 5.0);
        const std::uint8_t color = target.lineOfSight ? 192 : 197;  // a team-1 target

        const client::ProjectedPoint at =
            client::Camera::Project({target.position[0], target.position[1], target.position[2]}, screen.game_camera);
        if (!seen) {
            ASSERT_GT(at.camera_x, 0.0f) << "to the right";
            ASSERT_LT(at.depth, 0.0f) << "behind the view";
            const double angle = std::atan2(at.camera_up, at.camera_x);
            const auto tipX = static_cast<std::int32_t>(320.0 + 180.0 * std::cos(angle));
            const auto tipY = static_cast<std::int32_t>(180.0 - 180.0 * std::sin(angle));
            EXPECT_GT(tipX, 440);
            EXPECT_EQ(overlayAt(tipX, tipY), color);
            EXPECT_NE(overlayAt(320, 0), color) << "no pointer straight up";
            continue;
        }
        ASSERT_GT(at.depth, 0.0f);
        EXPECT_NEAR(at.screen_x, 320.0f, 5.0f);
        EXPECT_NEAR(at.screen_y, 180.0f, 5.0f);
        const double half = std::clamp(480.0 * target.radius / (target.distance + 0.8), 8.0, 60.0);
        const auto r = static_cast<std::int32_t>(half);
        const auto x = static_cast<std::int32_t>(at.screen_x);
        const auto y = static_cast<std::int32_t>(at.screen_y);
        for (const auto& [cx, cy] : {std::pair{x - r, y - r}, {x + r, y - r}, {x - r, y + r}, {x + r, y + r}}) {
            EXPECT_EQ(overlayAt(cx, cy), color) << cx << " " << cy;
        }
        EXPECT_EQ(overlayAt(x - r - 4, y + r), 75) << "a full health bar";
    }

    // In the 16:9 layout the frame draws the overlay straight onto the wide
    // canvas, whose view centre lies 107 pixels further right.
    screen.preferences->settings.aspect_ratio = 1;
    ASSERT_TRUE(rig.Step());
    ASSERT_NE(screen.wide_canvas, nullptr);
    ASSERT_EQ(screen.wide_canvas->Width(), 854u);
    const client::ui::TargetInfo& target = *screen.hud_snapshot.target;
    const client::ProjectedPoint at =
        client::Camera::Project({target.position[0], target.position[1], target.position[2]}, screen.game_camera);
    const auto r = static_cast<std::int32_t>(std::clamp(480.0 * target.radius / (target.distance + 0.8), 8.0, 60.0));
    const auto x = static_cast<std::int32_t>(at.screen_x + 107.0f);
    const auto y = static_cast<std::int32_t>(at.screen_y);
    EXPECT_EQ(screen.wide_canvas->PixelAt(x - r, y - r), target.lineOfSight ? 192 : 197);
    EXPECT_EQ(screen.wide_canvas->PixelAt(x + r, y + r), target.lineOfSight ? 192 : 197);
}

// The zoom readout stands in the view's lower right corner: its box ends on
// line 360 just below the view, above the cockpit panel, as its right edge
// lies just past the canvas.
TEST(GameRunTest, TheZoomReadoutEndsAtTheViewsBottomAboveTheCockpit) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& screen = rig.Screen();
    screen.game_mapper->SetAxis("zoom_level", 1.0f);
    ASSERT_TRUE(rig.Step());
    const float zoom = screen.game_mapper->Axis("zoom_level");
    ASSERT_NE(zoom, 0.0f);
    client::ui::Canvas reference(screen.ui_resources->Palette(), 640, 480, true);
    client::ui::DrawReadoutBox(reference, *screen.ui_resources, zoom, 360);
    std::int32_t left = 640;
    std::int32_t top = 480;
    for (std::int32_t y = 0; y < 480; ++y) {
        for (std::int32_t x = 0; x < 640; ++x) {
            if (reference.PixelAt(x, y) == 0) continue;
            left = std::min(left, x);
            top = std::min(top, y);
        }
    }
    ASSERT_LT(top, 360);
    // The box over the view, row by row as drawn alone.
    for (std::int32_t y = top; y < 360; ++y) {
        for (std::int32_t x = left; x < 640; ++x) {
            ASSERT_EQ(screen.overlay_canvas->PixelAt(x, y), reference.PixelAt(x, y)) << x << " " << y;
        }
    }
}

TEST(GameRunTest, TheLobbyMenuFollowsTheConnectionAndDrawsItsScreenUntilTheTankLeavesIt) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.Step());
    GameScreen& screen = rig.Screen();
    EXPECT_EQ(screen.lobby->screen, client::ui::LobbyMenu::kConnecting);
    // The title screen's picture fills the main canvas the presenter shows.
    EXPECT_NE(screen.main_canvas->PixelAt(5, 5), 0);
    ASSERT_TRUE(rig.StepUntil([&] { return screen.lobby->screen >= client::ui::LobbyMenu::kTeams; })) << rig.Describe();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    EXPECT_EQ(screen.lobby_mode, 0);
}

TEST(GameRunTest, TheServersEventsReachTheEffectsAndTheOwnTouchdownIsFollowedByAPowerdown) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& screen = rig.Screen();
    const client::EffectsStatistics before = screen.effects->Statistics();
    server::protocol::EntityListEntry touchdown;
    touchdown.kind = 13;
    touchdown.attached_id = static_cast<std::uint32_t>(screen.session->OwnVehicleId());
    touchdown.value = 1;
    rig.server.SendTcp(WriteServerMessage(server::protocol::EntityList{{touchdown}}));
    ASSERT_TRUE(rig.StepUntil([&] { return screen.effects->Statistics().effect_events > before.effect_events; }));
    EXPECT_EQ(screen.packet_counts[13], 1u);
    // The powerdown the touchdown queued plays in a later frame's effects pass.
    EXPECT_TRUE(rig.StepUntil(
        [&] { return screen.effects->Statistics().queued_powerdowns_played > before.queued_powerdowns_played; }));
}

// What a frame did to the window, in order: "clear" for each clear, the
// presenter's images by name for each draw of one ("shared" with the backend
// it came from), and "other" for the rest of the draws.
std::vector<std::string> WindowSteps(const RecordingBackend& window) {
    static const char* const kImages[] = {"main", "overlay", "shared", "title", "full_screen", "full_overlay"};
    std::vector<std::string> steps;
    std::uint32_t sharedSource = 0;
    for (const RecordedCall& call : window.Calls()) {
        if (const auto* attach = call.As<AttachSharedImageCall>(); attach != nullptr && call.backend_id == 0) {
            sharedSource = attach->source_id.value_or(0);
        }
        if (call.backend_id != 0) continue;
        if (call.As<ClearCall>() != nullptr) steps.emplace_back("clear");
        const DrawPrimitivesCall* draw = call.As<DrawPrimitivesCall>();
        if (draw == nullptr) continue;
        const std::uint64_t image = draw->texture_key - client::ui::kPresenterKeyBase;
        std::string step = image < 6 ? kImages[image] : "other";
        if (step == "shared") step += " " + std::to_string(sharedSource);
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    return steps;
}

bool DrewOn(const RecordingBackend& any, std::uint32_t id) {
    for (const RecordedCall& call : any.Calls()) {
        if (call.backend_id == id &&
            (call.As<DrawStaticMeshCall>() != nullptr || call.As<DrawPrimitivesCall>() != nullptr)) {
            return true;
        }
    }
    return false;
}

// The server's notices that switch the observer view and the map editor.
constexpr std::uint32_t kMatchOverNotice = 421;     // the map editor (and observing)
constexpr std::uint32_t kWatchingNotice = 422;      // observing
constexpr std::uint32_t kMatchStartedNotice = 423;  // neither

// A run in the game with its tank, switched by the server's notices.
class GameRunNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start();
        ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    }
    // Sends the notice and steps until the run has followed it.
    bool Reach(std::uint32_t text, const std::function<bool()>& followed) {
        server::protocol::ChatMessage notice;
        notice.text = client::ProtectedTextString(text);
        rig.server.SendTcp(WriteServerMessage(notice));
        return rig.StepUntil(followed);
    }
    RecordingBackend& Window() { return dynamic_cast<RecordingBackend&>(*rig.Screen().backend); }
    static std::uint32_t IdOf(ge::renderer::Backend* backend) { return dynamic_cast<RecordingBackend&>(*backend).Id(); }

    GameRunRig rig;
};

// Observing: the world from the free-flight camera over the whole window with
// the observer's wide canvas and no cockpit; back in the game the cockpit
// returns over the world.
TEST_F(GameRunNoticeTest, TheObserverViewDrawsTheFreeFlightWorldAndItsWideCanvasWithoutTheCockpit) {
    GameScreen& screen = rig.Screen();
    ASSERT_TRUE(Reach(kWatchingNotice, [&] { return client::ObserverMode(screen); })) << rig.Describe();
    RecordingBackend& window = Window();
    const std::uint32_t world = IdOf(screen.world_backend);

    window.ClearCalls();
    ASSERT_TRUE(rig.Step());
    EXPECT_TRUE(DrewOn(window, world));
    EXPECT_EQ(WindowSteps(window),
              (std::vector<std::string>{"clear", "shared " + std::to_string(world), "full_screen"}));
    const client::Camera flight = screen.free_flight->ViewMatrix(640, 480);
    EXPECT_EQ(screen.game_camera.right, flight.right);  // with the eye's offsets
    EXPECT_EQ(screen.game_camera.forward, flight.forward);
    // Its overlay projects unit labels and the target through the same view,
    // centred on the wide canvas.
    EXPECT_EQ(screen.hud_snapshot.camera.forward, flight.forward);
    EXPECT_EQ(screen.hud_snapshot.camera.center_x, screen.wide_canvas->Width() / 2.0);
    // Nothing is followed, so the own tank stays in the picture.
    EXPECT_TRUE(std::any_of(screen.scene->instances.begin(), screen.scene->instances.end(),
                            [](const client::ModelInstance& instance) { return instance.unit != 0; }));
    // The observer's status lines are on its wide canvas.
    ASSERT_NE(screen.wide_canvas, nullptr);
    bool text = false;
    for (std::int32_t x = 0; x < 200 && !text; ++x) text = screen.wide_canvas->PixelAt(x, 12) != 0;
    EXPECT_TRUE(text);

    ASSERT_TRUE(Reach(kMatchStartedNotice, [&] { return !client::ObserverMode(screen); })) << rig.Describe();
    window.ClearCalls();
    ASSERT_TRUE(rig.Step());
    const std::vector<std::string> steps = WindowSteps(window);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "clear");
    EXPECT_EQ(steps[1], "shared " + std::to_string(world));
    EXPECT_EQ(steps[2], "overlay");
}

// With the map editor the editor's own backend draws the world, the window
// shows that picture, the brush outline's wide canvas and the editor's panels,
// and neither the game's world nor its cockpit is drawn.
TEST_F(GameRunNoticeTest, TheMapEditorDrawsItsSceneThenItsOutlineAndPanelsOverIt) {
    GameScreen& screen = rig.Screen();
    ASSERT_TRUE(Reach(kMatchOverNotice, [&] { return screen.map_editor->active; })) << rig.Describe();
    RecordingBackend& window = Window();
    const std::uint32_t world = IdOf(screen.world_backend);
    const std::uint32_t editor = IdOf(screen.editor_backend);

    window.ClearCalls();
    ASSERT_TRUE(rig.Step());
    EXPECT_TRUE(DrewOn(window, editor));
    EXPECT_FALSE(DrewOn(window, world));
    const std::vector<std::string> steps = WindowSteps(window);
    ASSERT_GE(steps.size(), 4u) << ::testing::PrintToString(steps);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
              (std::vector<std::string>{"clear", "shared " + std::to_string(editor), "full_screen"}));
    EXPECT_EQ(steps[3], "other") << "the editor's panels";
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "overlay"), 0);
    // The editor looks through the free-flight camera.
    const client::Camera flight = screen.free_flight->ViewMatrix(640, 480);
    EXPECT_EQ(screen.game_camera.right, flight.right);
    EXPECT_EQ(screen.game_camera.forward, flight.forward);
}

// Starts the run on the demo recording, without a server, and steps until it
// plays.
bool PlayDemoRecording(GameRunRig& rig) {
    rig.options.auto_connect = 0;
    rig.options.replay_path = WriteDemoRecording(rig.folder.Path());
    rig.Start();
    GameScreen& screen = rig.Screen();
    return rig.StepUntil([&] { return client::ReplayPlaying(screen) && client::ObserverMode(screen); });
}

// A recording given to the run plays in the game view: the world from the
// free-flight camera, the observer's wide canvas, and the replay's controls
// on the overlay, one line without the free pointer, buttons and the
// timeline with it.
TEST(GameRunTest, AReplayPlaysInTheGameViewWithItsControlsOverTheWorld) {
    GameRunRig rig(false);
    ASSERT_TRUE(PlayDemoRecording(rig)) << rig.Describe() << " " << rig.Screen().lobby->status;
    GameScreen& screen = rig.Screen();
    auto& window = dynamic_cast<RecordingBackend&>(*screen.backend);
    const std::uint32_t world = dynamic_cast<RecordingBackend&>(*screen.world_backend).Id();

    window.ClearCalls();
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(screen.lobby_mode, 0);
    EXPECT_EQ(WindowSteps(window),
              (std::vector<std::string>{"clear", "shared " + std::to_string(world), "full_screen", "overlay"}));
    const client::ui::Canvas& overlay = *screen.overlay_canvas;
    EXPECT_EQ(overlay.PixelAt(630, 340), 14) << "the one-line bar";
    EXPECT_EQ(overlay.PixelAt(630, 395), 0);

    screen.free_pointer = true;
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(overlay.PixelAt(630, 395), 14) << "the bar with the buttons and the timeline";
    EXPECT_EQ(overlay.PixelAt(623, 375), 8) << "the timeline's part still to play";
}

// A cinematic replay with the followed unit's cockpit: its map panel over the
// world (the main canvas), then the cockpit's frame over both.
TEST(GameRunTest, TheCinematicCockpitsMapPanelIsDrawnUnderTheCockpit) {
    GameRunRig rig(false);
    ASSERT_TRUE(PlayDemoRecording(rig)) << rig.Describe();
    GameScreen& screen = rig.Screen();
    screen.observer->CyclePlayer(*screen.session, 1);
    screen.observer->SetFirstPerson(true);
    screen.replay_view.cinematic = true;
    screen.replay_view.cinema_hud = true;
    screen.replay_view.cinema_map = true;
    ASSERT_TRUE(rig.Step());  // builds the map pictures
    ASSERT_TRUE(client::ObserverCockpit(screen));
    auto& window = dynamic_cast<RecordingBackend&>(*screen.backend);
    window.ClearCalls();
    screen.main_canvas->Clear(0);
    ASSERT_TRUE(rig.Step());
    const std::uint32_t world = dynamic_cast<RecordingBackend&>(*screen.world_backend).Id();
    // The main canvas is presented on a cleared window, as the game view's map.
    EXPECT_EQ(WindowSteps(window), (std::vector<std::string>{"clear", "shared " + std::to_string(world), "full_screen",
                                                             "clear", "main", "full_overlay"}));
    // The map panel (its buttons and grid; the recording backend's land
    // picture is blank) is on the main canvas above the cockpit.
    std::size_t drawn = 0;
    for (std::int32_t y = 0; y < 360; ++y) {
        for (std::int32_t x = 0; x < 640; ++x) drawn += screen.main_canvas->PixelAt(x, y) != 0 ? 1 : 0;
    }
    EXPECT_GT(drawn, 640u * 360u / 10);
}

TEST(GameRunTest, AnOpenBugReportTakesTheNextDrawnFrameAsItsScreenshot) {
    GameRunRig rig;
    rig.Start();
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& screen = rig.Screen();
    client::ComposeBugReport(screen, screen.now);
    ASSERT_TRUE(screen.bug_screenshot_requested);
    ASSERT_TRUE(rig.Step());
    EXPECT_FALSE(screen.bug_screenshot_requested);
    const std::filesystem::path shot = screen.bug_dialog->screenshotPath;
    ASSERT_FALSE(shot.empty()) << screen.bug_dialog->message;
    EXPECT_EQ(shot.parent_path(), screen.player_folder / "BugReports");
    EXPECT_EQ(shot.extension(), ".png");
    // 640 x 480 scaled to at most 360 rows: 480 x 360.
    const std::string png = ReadFile(shot);
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 480u);
    EXPECT_EQ(be32(20), 360u);
}

}  // namespace
}  // namespace quarrix::test
