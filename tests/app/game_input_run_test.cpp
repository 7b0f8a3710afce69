// The game screen's input on a real game run against the test match: the
// routing order, the gating of the control state behind menus, the command
// rules, releasing held input at an earlier time, and the console commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/frame_handlers.h"
#include "app/game_menus.h"
#include "base/protected_text.h"
#include "game_run_rig.h"
#include "lobby/lobby_menu.h"
#include "net/protocol/client_encoders.h"
#include "support/scripted_joystick_driver.h"
#include "ui/canvas.h"
#include "ui/shaded_palette.h"
#include "ui/tactical_map.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
using client::PlatformInput;

constexpr std::uint8_t kChatOpcode = 32;

PlatformInput Key(const std::string& name, bool down, bool repeat = false) {
    PlatformInput event;
    event.kind = client::kInputKey;
    event.key = name;
    event.down = down;
    event.repeat = repeat;
    return event;
}

PlatformInput Motion(float dx, float dy) {
    PlatformInput event;
    event.kind = client::kInputMotion;
    event.x = dx;
    event.y = dy;
    return event;
}

class GameInput : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start();
        ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    }
    GameScreen& S() { return rig.Screen(); }
    void Route(const PlatformInput& event) { client::RouteInputEvent(S(), event); }
    bool GameKeyHeld(const std::string& key) { return S().game_mapper->HeldKeys().contains(key); }
    std::size_t ChatLines() { return rig.server.ReceivedWith(kChatOpcode).size(); }
    // Sends what the session queued.
    void Flush() {
        for (int i = 0; i < 3; ++i) rig.Step();
    }

    GameRunRig rig;
};

// Each row: the event, and where it must (or must not) arrive. The first
// consumer ends an event's road, so a dialog that opens changes the road of
// the events behind it.
TEST_F(GameInput, EventsTakeTheFirstRoadThatConsumesThem) {
    Route(Key("w", true));
    EXPECT_TRUE(GameKeyHeld("w")) << "the game view's last stage is the mapper";
    Route(Key("w", false));

    Route(Key("escape", true));
    EXPECT_TRUE(S().game_menu->IsOpen()) << "Escape opens the game menu";
    Route(Key("w", true));
    EXPECT_FALSE(GameKeyHeld("w")) << "the open menu takes every event";
    Route(Key("escape", true));
    EXPECT_FALSE(S().game_menu->IsOpen());
    Route(Key("w", false));

    S().bug_dialog->Open();
    Route(Key("w", true));
    EXPECT_FALSE(GameKeyHeld("w")) << "the bug report dialog takes everything";
    Route(Key("escape", true));
    EXPECT_FALSE(S().bug_dialog->open);
    EXPECT_FALSE(S().game_menu->IsOpen()) << "its Escape cancels the dialog only";

    // Raw motion is summed in the game view, but not while typing a line.
    Route(Motion(3.0f, -2.0f));
    EXPECT_FLOAT_EQ(S().motion.dx, 3.0f);
    client::RunGameCommand(S(), "message_mode");
    ASSERT_TRUE(S().hud->Panel().Typing());
    Route(Motion(5.0f, 5.0f));
    EXPECT_FLOAT_EQ(S().motion.dx, 3.0f);
    Route(Key("w", true));
    EXPECT_FALSE(GameKeyHeld("w")) << "the entry line takes the keys";
}

// "=" reaches the HUD on the game view's road before the game's mapper: its
// press toggles the debug text, which the next frame draws; its repeats and
// release are swallowed; while a line is typed it toggles nothing.
TEST_F(GameInput, TheEqualsKeyTogglesTheHudsDebugText) {
    const auto debugLineShown = [&] {
        const client::ui::Canvas& overlay = *S().overlay_canvas;
        for (std::int32_t x = 30; x < 130; ++x) {
            for (std::int32_t y = 30; y < 40; ++y) {
                if (overlay.PixelAt(x, y) == client::ui::RampColor(6, 1.0)) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(rig.Step());
    EXPECT_FALSE(debugLineShown());
    Route(Key("=", true));
    EXPECT_TRUE(S().hud->DebugText());
    Route(Key("=", true, true));
    Route(Key("=", false));
    EXPECT_TRUE(S().hud->DebugText()) << "a repeat and the release toggle nothing";
    EXPECT_FALSE(GameKeyHeld("="));
    ASSERT_TRUE(rig.Step());
    EXPECT_TRUE(debugLineShown());

    Route(Key("=", true));
    Route(Key("=", false));
    EXPECT_FALSE(S().hud->DebugText());
    ASSERT_TRUE(rig.Step());
    EXPECT_FALSE(debugLineShown());

    client::RunGameCommand(S(), "message_mode");
    ASSERT_TRUE(S().hud->Panel().Typing());
    Route(Key("=", true));
    EXPECT_FALSE(S().hud->DebugText()) << "the entry line takes it";
}

TEST_F(GameInput, EscapeClosesTheMapsOpenListBeforeItOpensTheMenu) {
    S().tactical_map_shown = true;
    // A click on the arrow of the legend's markers row opens its list.
    PlatformInput move;
    move.kind = client::kInputMouseMove;
    move.x = 150.0f;
    move.y = 214.0f;
    Route(move);
    Route(Key("mouse1", true));
    Route(Key("mouse1", false));
    ASSERT_EQ(S().tactical_map->OpenLegendRow(), client::ui::kMarkersLegendRow);
    Route(Key("escape", true));
    EXPECT_EQ(S().tactical_map->OpenLegendRow(), -1);
    EXPECT_TRUE(S().tactical_map_shown);
    EXPECT_FALSE(S().game_menu->IsOpen());
    Route(Key("escape", true));
    EXPECT_TRUE(S().game_menu->IsOpen()) << "with nothing to close Escape opens the menu";
    Route(Key("escape", true));
    ASSERT_FALSE(S().game_menu->IsOpen());
    Route(Key("m", true));
    EXPECT_FALSE(S().tactical_map_shown) << "m closes the map";
}

// With a menu open the vehicle keeps only its jet request.
TEST_F(GameInput, AnOpenMenuZeroesEveryControlButTheJet) {
    GameScreen& s = S();
    s.scripted_controls = true;
    s.scripted_values.fill(1.0f);
    client::RunActionsPhase(s);
    EXPECT_EQ(s.built_controls[2], 1.0f);
    client::OpenGameMenu(s, s.now);
    client::RunActionsPhase(s);
    for (std::size_t i = 1; i < s.built_controls.size(); ++i) {
        EXPECT_EQ(s.built_controls[i], i == 5 ? 1.0f : 0.0f) << i;
    }
}

TEST_F(GameInput, DistressCallsAreAtLeastThreeSecondsApart) {
    GameScreen& s = S();
    const std::size_t before = ChatLines();
    const std::uint64_t start = s.now;
    client::RunGameCommand(s, "distress");
    s.now = start + 2999;
    client::RunGameCommand(s, "distress \"second\"");
    s.now = start + 3000;
    client::RunGameCommand(s, "distress \"third\"");
    s.now = start + 3000;
    Flush();
    EXPECT_EQ(ChatLines(), before + 2);
}

TEST_F(GameInput, CommandRulesOpenTheirDialogsAndRefuseWhatIsMissing) {
    GameScreen& s = S();
    client::RunGameCommand(s, "battlefield_map");
    EXPECT_TRUE(s.tactical_map_shown);
    client::RunGameCommand(s, "battlefield_map");
    EXPECT_FALSE(s.tactical_map_shown);
    client::RunGameCommand(s, "help_screen");
    EXPECT_TRUE(s.help->IsOpen());
    s.help->Close();
    client::RunGameCommand(s, "command_dialogue");
    EXPECT_TRUE(s.command_dialogue->Prompt().IsOpen());
    s.command_dialogue->ClosePrompt();
    client::RunGameCommand(s, "main_menu");
    EXPECT_TRUE(s.game_menu->IsOpen());
    s.game_menu->Close();
    // A tank does not arm the bomb.
    client::RunGameCommand(s, "bomber_bomb");
    EXPECT_FALSE(s.bomb_armed);
    s.spawn_unit = 3;
    client::RunGameCommand(s, "bomber_bomb");
    EXPECT_TRUE(s.bomb_armed);
    // A console command bound to a key runs with its arguments.
    client::RunGameCommand(s, "cycle_map_type");
    EXPECT_EQ(s.hud->MapDisplayType(), 1);
}

// Held input is released at the later of the given time and what the
// mappers have already seen: a "freecam" key, a new world while the editor
// is open and a script key row before "reconnect" pass an earlier frame's.
TEST_F(GameInput, ReleasingAtAnEarlierFramesTimeDoesNotFail) {
    GameScreen& s = S();
    Route(Key("w", true));
    ASSERT_TRUE(GameKeyHeld("w"));
    EXPECT_NO_THROW(client::ReleaseAllInput(s, s.previous_frame_time - 1));
    EXPECT_FALSE(GameKeyHeld("w"));
    const std::string reply = s.command_dialogue->Execute("freecam");
    EXPECT_EQ(reply, client::ProtectedTextString(240));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.Step());
}

TEST_F(GameInput, ConsoleCommandsAnswerAndChangeWhatTheyName) {
    client::ui::CommandDialogue& dialogue = *S().command_dialogue;
    const bool ranges = S().preferences->radar_ranges;
    EXPECT_EQ(dialogue.Execute("toggle_radar_ranges"), "");
    EXPECT_NE(S().preferences->radar_ranges, ranges);
    for (int i = 0; i < 3; ++i) dialogue.Execute("cycle_map_type");
    EXPECT_EQ(S().hud->MapDisplayType(), 0);
    EXPECT_EQ(dialogue.Execute("sky"), client::ProtectedTextString(232) + S().session->SkyTheme() + "'.");
    EXPECT_EQ(dialogue.Execute("clear_target"), "");
    EXPECT_EQ(S().target_copy, 0);
    const std::size_t before = ChatLines();
    EXPECT_EQ(dialogue.Execute("suicide"), client::ProtectedTextString(238));
    Flush();
    EXPECT_EQ(ChatLines(), before + 1);
}

// While the player list key is held the page keys turn its pages (0..1000);
// otherwise they go on to the game mapper.
TEST_F(GameInput, PageKeysTurnThePlayerListOnlyWhileItIsHeld) {
    GameScreen& s = S();
    Route(Key("tab", true));
    EXPECT_EQ(client::UiStateName(s), "player-list");
    Route(Key("page_down", true));
    Route(Key("page_down", true, true));  // a repeat turns nothing
    EXPECT_EQ(s.player_list_page, 1u);
    EXPECT_FALSE(GameKeyHeld("page_down"));
    Route(Key("page_up", true));
    Route(Key("page_up", true));
    EXPECT_EQ(s.player_list_page, 0u);
    s.player_list_page = 1000;
    Route(Key("page_down", true));
    EXPECT_EQ(s.player_list_page, 1000u);
    Route(Key("tab", false));
    Route(Key("page_down", true));
    EXPECT_EQ(s.player_list_page, 1000u);
    EXPECT_TRUE(GameKeyHeld("page_down"));
}

// Lobby commands as the lobby menu hands them over, one per event.
TEST_F(GameInput, LobbyCommandsRunByKindAndABadAddressConnectsNowhere) {
    GameScreen& s = S();
    using Command = client::ui::LobbyMenu::Command;
    const auto run = [&](Command::Kind kind, std::string text, std::int32_t value = 0, std::int32_t extra = 0) {
        Command command;
        command.kind = kind;
        command.text = text;
        command.value = value;
        command.extra = extra;
        client::RunLobbyCommand(s, command, s.now);
    };
    const std::size_t chat = ChatLines();
    run(Command::kSendText, "hello all");
    run(Command::kSendText, " /BUG\t");
    EXPECT_TRUE(s.bug_dialog->open) << "\"/bug\" opens the report instead of chatting";
    s.bug_dialog->Close();
    Flush();
    EXPECT_EQ(ChatLines(), chat + 1);

    s.lobby_mode = 1;
    run(Command::kCloseLobby, "");
    EXPECT_EQ(s.lobby_mode, 0) << "with a vehicle the lobby closes";
    s.ranked.last_spawned_round = 5;
    run(Command::kSpawn, "", 0, 0);
    EXPECT_EQ(s.ranked.last_spawned_round, 5) << "off the ranked server the round stays";

    const client::net::ConnectionSettings before = *s.connect;
    try {
        run(Command::kConnect, "example.net:70000");
        ADD_FAILURE() << "a bad port connects";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Invalid server port");
    }
    EXPECT_EQ(s.connect->host, before.host);
    EXPECT_EQ(s.connect->port, before.port);
    EXPECT_EQ(client::ParseServerAddress("host.example", 2627).port, 2627u);
    EXPECT_EQ(client::ParseServerAddress("host.example:2628", 2627).host, "host.example");

    run(Command::kQuit, "");
    EXPECT_TRUE(s.quit);
}

TEST_F(GameInput, TheBugReportFillsItsLinesAndUploadsOnlyWithASignIn) {
    GameScreen& s = S();
    client::ComposeBugReport(s, 65432);
    ASSERT_TRUE(s.bug_dialog->open);
    EXPECT_TRUE(s.bug_screenshot_requested);
    EXPECT_EQ(s.bug_dialog->replay, "player #" + std::to_string(s.session->OwnPlayerId()) + ", 65s into session");
    EXPECT_EQ(s.bug_dialog->map, "melee");
    EXPECT_EQ(s.bug_dialog->message, "Relaunch from Quarrix3 to sign in before sending.");
    s.bug_dialog->replay = "kept";
    client::ComposeBugReport(s, 70000);
    EXPECT_EQ(s.bug_dialog->replay, "kept") << "composing while open changes nothing";

    // Typing after the screenshot was attached asks for no other.
    s.bug_screenshot_requested = false;
    s.bug_dialog->screenshotPath = rig.folder / "shot.png";
    PlatformInput typed;
    typed.kind = client::kInputCharacter;
    typed.key = "x";
    typed.down = true;
    Route(typed);
    EXPECT_FALSE(s.bug_screenshot_requested);

    Route(Key("enter", true));
    EXPECT_FALSE(s.bug_report.has_value()) << "no sign-in, no upload";
    EXPECT_TRUE(s.bug_dialog->open);

    s.launcher_token = "sign-in";
    std::promise<client::BugReport> sent;
    s.upload_bug_report = [&sent](std::string token, client::BugReport report) {
        EXPECT_EQ(token, "sign-in");
        sent.set_value(report);
        return std::string("42");
    };
    Route(Key("enter", true));
    ASSERT_TRUE(s.bug_report.has_value());
    EXPECT_TRUE(s.bug_dialog->sending);
    const client::BugReport report = sent.get_future().get();
    EXPECT_EQ(report.description, "x");
    EXPECT_EQ(report.map, "melee");
    EXPECT_EQ(report.screenshot_path, rig.folder / "shot.png");
    EXPECT_FALSE(report.replay);
    EXPECT_EQ(s.bug_report->get(), "42");
}

// The joystick reaches the game mapper only while the game has the input: a
// button held while the help viewer opens is released in that frame and
// pressed again when it closes.
TEST_F(GameInput, AHeldJoystickButtonIsReleasedWhileTheHelpViewerIsOpen) {
    GameScreen& s = S();
    s.preferences->joystick_sensitivity_x = 1.0f;
    s.joystick = {0.5f, 0.0f, 0x2u};
    const auto frame = [&] {
        s.now += 16;
        client::RunActionsPhase(s);
    };
    frame();
    EXPECT_TRUE(GameKeyHeld("joy2"));
    EXPECT_FLOAT_EQ(s.game_mapper->JoystickX(), 0.5f);
    s.help->OpenTopics();
    frame();
    EXPECT_FALSE(GameKeyHeld("joy2"));
    EXPECT_EQ(s.game_mapper->JoystickX(), 0.0f);
    s.help->Close();
    frame();
    EXPECT_TRUE(GameKeyHeld("joy2"));
}

// The system cursor is confined while the view steers by the pointer, and
// hidden while the interface draws its own pointer instead.
TEST_F(GameInput, TheCursorIsConfinedOrHiddenByWhoTakesThePointer) {
    GameScreen& s = S();
    client::GameOptions shown = *s.options;
    shown.hidden = 0;
    s.options = &shown;
    s.game_mapper->mouseControl = true;
    const struct {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
        bool confined;
        bool hidden;
    } cases[] = {
        {"game view", [] {}, [] {}, true, false},
        {"game menu", [&] { s.game_menu->Open(); }, [&] { s.game_menu->Close(); }, false, true},
        {"lobby", [&] { s.lobby_mode = 1; }, [&] { s.lobby_mode = 0; }, false, true},
        {"tactical map", [&] { s.tactical_map_shown = true; }, [&] { s.tactical_map_shown = false; }, false, true},
        {"free pointer", [&] { s.free_pointer = true; }, [&] { s.free_pointer = false; }, false, false},
        {"free pointer in the menu",
         [&] {
             s.free_pointer = true;
             s.game_menu->Open();
         },
         [&] {
             s.free_pointer = false;
             s.game_menu->Close();
         },
         false, false},
        {"mouse control off", [&] { s.game_mapper->mouseControl = false; },
         [&] { s.game_mapper->mouseControl = true; }, false, false},
        {"scripted run", [&] { shown.session_script_path = "script.txt"; },
         [&] { shown.session_script_path.clear(); }, false, false},
        {"hidden window", [&] { shown.hidden = 1; }, [&] { shown.hidden = 0; }, false, false},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(client::CursorConfined(s), c.confined) << c.name;
        EXPECT_EQ(client::SystemCursorHidden(s), c.hidden) << c.name;
        c.undo();
    }
    s.options = &rig.options;
}

// A changed texture filtering reaches the presenter, both scene renderers,
// the entry screen's renderer and the effects.
TEST_F(GameInput, AChangedTextureFilteringReachesEveryRenderer) {
    GameScreen& s = S();
    s.menu_settings = s.applied_settings;
    const std::int32_t filtering = (s.applied_settings.texture_filtering + 1) % 3;
    s.menu_settings.texture_filtering = filtering;
    client::ApplySettings(s);
    EXPECT_EQ(s.presenter->Filtering(), filtering);
    EXPECT_EQ(s.main_renderer->texture_filter, static_cast<std::uint32_t>(filtering));
    EXPECT_EQ(s.world_renderer->texture_filter, static_cast<std::uint32_t>(filtering));
    EXPECT_EQ(s.entry_renderer->SceneSetting(), filtering);
    EXPECT_EQ(s.effects->TextureFilter(), static_cast<std::uint32_t>(filtering));
    EXPECT_EQ(s.preferences->settings.texture_filtering, filtering);
}

// Recorded device states reach the run through the real window path: the
// run's platform hands the window a driver, the joystick phase polls it, and
// the stick (bound to driving here) and a button reach the game mapper, which
// builds the controls the server then drives the tank by. Each frame moves
// the clock on by 20 ms, so that the frames the drive takes do not depend on
// how long they take.
TEST(GameJoystick, RecordedDeviceStatesDriveTheTankThroughTheWindow) {
    GameRunRig rig;
    rig.UseFixedClock(20'000'000);
    const std::filesystem::path keymaps = rig.folder / "keymaps";
    std::filesystem::create_directories(keymaps);
    for (const char* name : {"keymap", "keymap_tank", "keymap_scout"}) {
        std::filesystem::copy_file(GameRunDemoData() / name, keymaps / name);
    }
    std::ofstream(keymaps / "keymap_tank", std::ios::app) << "axis joystick joyy moving_forward absolute -1\n";
    rig.options.keymaps_dir = keymaps;
    ScriptedJoystickDriver* driver = nullptr;
    rig.platform.joystick_driver = [&driver] {
        auto made = std::make_unique<ScriptedJoystickDriver>();
        made->devices.resize(1);
        driver = made.get();
        return made;
    };
    rig.Start();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
    GameScreen& s = rig.Screen();
    EXPECT_TRUE(driver->TakeCalls().empty()) << "no device is looked for until the preference is on";
    s.preferences->joystick_enabled = true;
    s.preferences->joystick_sensitivity_y = 1.0f;

    client::JoystickRawState& state = driver->devices[0].state;
    rig.Step();
    EXPECT_EQ(driver->TakeCalls(), (std::vector<std::string>{"create-interface", "enumerate", "poll", "read"}));
    EXPECT_EQ(s.built_controls[2], 0.0f);

    // Full forward with button 2 held, until the server's tank has gone 5 units.
    state.y = -10000;
    state.buttons[1] = 0x80;
    const physics::Vec3 spawn = rig.match->Tank().position;
    rig.Step();
    EXPECT_EQ(s.joystick.y, -1.0f);
    EXPECT_EQ(s.joystick.buttons, 0x2u);
    EXPECT_TRUE(s.game_mapper->HeldKeys().contains("joy2"));
    EXPECT_GT(s.built_controls[2], 0.0f);
    EXPECT_TRUE(rig.StepUntil([&] { return rig.match->Tank().position.x - spawn.x > 5.0f; }, 600))
        << "the server's tank stayed at " << rig.match->Tank().position.x;
    EXPECT_NEAR(rig.match->Tank().position.y, spawn.y, 0.5f);

    // Let go: the button is released and the controls are back at rest.
    state = client::JoystickRawState{};
    rig.Step();
    EXPECT_FALSE(s.game_mapper->HeldKeys().contains("joy2"));
    EXPECT_EQ(s.built_controls[2], 0.0f);
}

TEST(RenderSize, FollowsTheViewportOrTheFixedResolutionOfItsAspect) {
    const client::ui::Viewport viewport{10, 0, 1200, 900};
    const struct {
        std::int32_t resolution, aspect, width, height;
    } cases[] = {{0, 0, 1200, 900}, {0, 1, 1200, 900}, {2, 0, 640, 480}, {2, 1, 854, 480}, {2, 2, 768, 480}};
    for (const auto& c : cases) {
        EXPECT_EQ(client::RenderSizeFor(viewport, c.resolution, c.aspect), (client::RenderSize{c.width, c.height}))
            << c.resolution << " " << c.aspect;
    }
}

}  // namespace
}  // namespace quarrix::test
