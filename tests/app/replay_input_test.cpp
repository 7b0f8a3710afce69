// The replay viewer's keys and pointer on a real game run that plays a short
// recorded match (replay_recording.h), each event routed as the frame routes
// the window's: the playback keys against the recording's marks, the wheel's
// camera speed, the camera slots, the team-filter panel, a timeline drag with
// the button row, and leaving for the replay browser.
#include <gtest/gtest.h>

#include <string>

#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "app/session_script_commands.h"
#include "base/protected_text.h"
#include "game_run_rig.h"
#include "lobby/lobby_menu.h"
#include "replay_recording.h"
#include "support/platform_events.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
using client::PlatformInput;

class ReplayInput : public ::testing::Test {
protected:
    void SetUp() override {
        rig.options.auto_connect = 0;
        rig.options.replay_path = WriteDemoRecording(rig.folder.Path());
        rig.Start();
    }
    // Frames until the recording plays, then paused at its start.
    void StartPlaying() {
        ASSERT_TRUE(rig.StepUntil([&] { return client::ReplayPlaying(S()); }, 200)) << rig.Describe();
        ASSERT_EQ(S().lobby_mode, 0) << "the recording plays in the game view";
        Press("p");
        ASSERT_TRUE(Player().Paused());
        ASSERT_LT(Player().Time(), static_cast<double>(kRecordingMarksMs[0]));
    }

    GameScreen& S() { return rig.Screen(); }
    client::ReplayPlayer& Player() { return *S().replay->Player(); }
    client::ObserverCamera& Observer() { return *S().observer; }
    void Route(const PlatformInput& event) { client::RouteInputEvent(S(), event); }
    void Press(const std::string& key) {
        Route(KeyEvent(key, true));
        Route(KeyEvent(key, false));
    }
    // A press and release as the session script's "key" rows send them.
    void ScriptKey(const std::string& key) {
        client::ExecuteScriptCommand(S(), "key " + key + " 1", S().now);
        client::ExecuteScriptCommand(S(), "key " + key + " 0", S().now);
    }
    // The pointer at an interface position (the rig's window is the 640 x 480
    // interface), then a left click there.
    void PointerTo(float x, float y) {
        PlatformInput move;
        move.kind = client::kInputMouseMove;
        move.x = x;
        move.y = y;
        Route(move);
    }
    void ClickAt(float x, float y) {
        PointerTo(x, y);
        Press("mouse1");
    }
    std::string LastNotice() {
        const auto& notices = S().session->Notices();
        return notices.empty() ? std::string() : notices.back();
    }

    GameRunRig rig{false};
};

TEST_F(ReplayInput, PlaybackKeysSeekByTheMarksPauseAndClampTheSpeed) {
    // The lobby shows its loading page while the map is looked for, and
    // nothing is taken before the recording plays.
    EXPECT_EQ(S().lobby->screen, client::ui::LobbyMenu::kLoading);
    EXPECT_FALSE(client::HandleReplayInput(S(), KeyEvent("p", true), 1));
    StartPlaying();

    // Each row: a key pressed at the time the row before left, and the time
    // it leaves. The marks are at 4 s and 8 s of 12 s.
    const struct {
        const char* key;
        std::uint64_t time;
    } seeks[] = {
        {"j", 0},    {".", 5000}, {"k", 8000},  {"j", 4000},  {",", 0},    {"g", 5000},  {"f", 0},
        {"k", 4000}, {"k", 8000}, {"k", 12000}, {"g", 12000}, {"f", 7000}, {".", 12000}, {",", 7000},
    };
    for (const auto& row : seeks) {
        const double before = Player().Time();
        Press(row.key);
        EXPECT_EQ(Player().Time(), static_cast<double>(row.time)) << row.key << " at " << before;
        EXPECT_TRUE(Player().Paused()) << row.key;
    }
    // The seek rebuilt the world at 7 s: the tanks drove 10 units a second.
    const client::Entity* tank = S().session->World().Find(41);
    ASSERT_NE(tank, nullptr);
    EXPECT_NEAR(tank->position[0], 430.0f, 0.5f);

    // Pause toggles on a press, not on its repeat or release.
    Route(KeyEvent(" ", true));
    EXPECT_FALSE(Player().Paused());
    Route(KeyEvent(" ", true, true));
    Route(KeyEvent(" ", false));
    EXPECT_FALSE(Player().Paused());
    Press("space");
    EXPECT_TRUE(Player().Paused());

    const struct {
        const char* key;
        double speed;
    } speeds[] = {{"]", 2.0}, {"]", 4.0},  {"]", 4.0},   {"[", 2.0},  {"[", 1.0},
                  {"[", 0.5}, {"[", 0.25}, {"[", 0.125}, {"[", 0.125}};
    for (const auto& row : speeds) {
        Press(row.key);
        EXPECT_EQ(Player().Speed(), row.speed) << row.key;
    }

    // The wheel scales the free-flight speed by 1.25 a step within 5..1600.
    client::FreeFlightCamera& camera = *S().free_flight;
    camera.SetSpeed(1500.0f);
    Route(MotionEvent(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(camera.Speed(), 1600.0f);
    camera.SetSpeed(10.0f);
    Route(MotionEvent(0.0f, 0.0f, -30.0f));
    EXPECT_EQ(camera.Speed(), 5.0f);
    camera.SetSpeed(100.0f);
    Route(MotionEvent(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.Speed(), 125.0f);
}

TEST_F(ReplayInput, CameraSlotsAndTheTeamPanelChooseWhomTheCameraFollows) {
    StartPlaying();
    client::GameSession& session = *S().session;

    // Shift and a digit store the targeted tank with its player.
    S().targeting->SetTarget(session, 42, false);
    Route(KeyEvent("shift", true));
    Press("3");
    Route(KeyEvent("shift", false));
    EXPECT_EQ(LastNotice(), client::ProtectedTextString(243) + "3");
    ASSERT_TRUE(S().replay->CameraSlots()[2].has_value());
    const client::ReplayViewer::CameraSlot stored = *S().replay->CameraSlots()[2];
    EXPECT_EQ(stored.player, 2);
    EXPECT_EQ(stored.entity, 42);
    EXPECT_EQ(stored.team, 1);

    // The digit alone follows it again; an empty slot says so.
    S().targeting->SetTarget(session, 0, false);
    Press("backspace");
    ASSERT_FALSE(Observer().IsFollowing());
    Press("3");
    EXPECT_EQ(Observer().FollowedEntity(session), 42);
    EXPECT_EQ(S().targeting->CurrentTarget(), 42);
    EXPECT_EQ(S().target_copy, 42);
    Press("5");
    EXPECT_EQ(LastNotice(), client::ProtectedTextString(244));
    EXPECT_EQ(Observer().FollowedEntity(session), 42);

    // The open team panel takes every key: "w" does not stop following.
    Press("f1");
    ASSERT_TRUE(S().replay_view.teams);
    Press("w");
    EXPECT_EQ(Observer().FollowedEntity(session), 42);
    // "2" keeps azure only and follows its tank.
    Press("2");
    EXPECT_FALSE(S().replay_view.teams);
    EXPECT_EQ(Observer().TeamFilter(), 2);
    EXPECT_EQ(Observer().FollowedEntity(session), 43);
    // Rows of the panel by pointer: 160..199 crimson, 240..279 both teams.
    Press("f1");
    ClickAt(200.0f, 165.0f);
    EXPECT_EQ(Observer().TeamFilter(), 1);
    EXPECT_EQ(session.World().Find(Observer().FollowedEntity(session))->team, 1);
    Press("f1");
    ClickAt(200.0f, 279.0f);
    EXPECT_EQ(Observer().TeamFilter(), 0);
    EXPECT_FALSE(S().replay_view.teams);
    // Escape only closes the panel. (From the window, the menus before the
    // replay viewer take Escape and open the game menu; a script's key row
    // reaches the viewer first.)
    Press("f1");
    ScriptKey("escape");
    EXPECT_FALSE(S().replay_view.teams);
    EXPECT_TRUE(client::ReplayPlaying(S()));
    EXPECT_EQ(S().lobby_mode, 0);

    // Out of the panel, "w" moves the free camera and stops following.
    Press("w");
    EXPECT_FALSE(Observer().IsFollowing());
}

TEST_F(ReplayInput, TheTimelineDragSnapsToAMarkAndTheButtonsWork) {
    StartPlaying();
    Press("p");
    ASSERT_FALSE(Player().Paused());
    Press("f7");
    ASSERT_TRUE(S().free_pointer);

    // 3 pixels right of the 4 s mark (at 16 + 4000 x 608 / 12000) snaps to
    // it; the drag pauses the playback while it lasts.
    PointerTo(16.0f + 202.0f + 3.0f, 376.0f);
    Route(KeyEvent("mouse1", true));
    EXPECT_EQ(Player().Time(), 4000.0);
    EXPECT_TRUE(Player().Paused());
    EXPECT_TRUE(S().replay_view.dragging);
    // Dragging does not snap: half the bar is 6 s.
    PointerTo(16.0f + 304.0f, 376.0f);
    EXPECT_EQ(Player().Time(), 6000.0);
    Route(KeyEvent("mouse1", false));
    EXPECT_FALSE(Player().Paused());
    EXPECT_FALSE(S().replay_view.dragging);

    // The button row: -5s, pause, the speed cycle, then back to flying.
    ClickAt(30.0f, 350.0f);
    EXPECT_EQ(Player().Time(), 1000.0);
    ClickAt(90.0f, 350.0f);
    EXPECT_TRUE(Player().Paused());
    ClickAt(150.0f, 350.0f);
    EXPECT_EQ(Player().Time(), 6000.0);
    ClickAt(400.0f, 350.0f);
    EXPECT_EQ(Player().Speed(), 0.5);
    ClickAt(600.0f, 350.0f);
    EXPECT_FALSE(S().free_pointer);

    // Escape leaves the recording for the replay browser.
    ScriptKey("escape");
    EXPECT_FALSE(client::ReplayPlaying(S()));
    EXPECT_EQ(S().lobby_mode, 1);
    EXPECT_EQ(S().lobby->screen, client::ui::LobbyMenu::kReplayBrowser);
    EXPECT_FALSE(S().scene_ready);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.Step());
}

// A file that fails to open leaves the browser listed anew, its selection on
// the first file and the failure as its status.
TEST_F(ReplayInput, AReplayThatFailsToOpenListsTheBrowserAgainFromItsFirstFile) {
    // The recording plays first, so that its map search (on a thread of its
    // own) has ended before the test does; then back to the browser.
    StartPlaying();
    ScriptKey("escape");
    client::ui::LobbyMenu& lobby = *S().lobby;
    ASSERT_EQ(lobby.screen, client::ui::LobbyMenu::kReplayBrowser);
    std::filesystem::create_directories(lobby.replaysFolder);
    WriteFile(lobby.replaysFolder / "a.qxreplay", "not a replay");
    WriteFile(lobby.replaysFolder / "b.qxreplay", "not a replay either");
    lobby.OpenReplayBrowser();
    ASSERT_EQ(lobby.replayFiles.size(), 2u);
    client::ui::UiInput key;
    key.kind = client::ui::kUiKey;
    key.down = true;
    key.key = client::ui::kUiKeyDown;
    client::ExecuteLobbyCommand(S(), key, S().now);
    ASSERT_EQ(lobby.replaySelection, 1u);
    key.key = client::ui::kUiKeyEnter;
    EXPECT_TRUE(client::ExecuteLobbyCommand(S(), key, S().now));
    EXPECT_EQ(lobby.screen, client::ui::LobbyMenu::kReplayBrowser);
    EXPECT_EQ(lobby.replaySelection, 0u);
    EXPECT_EQ(lobby.replayFiles.size(), 2u);
    EXPECT_EQ(lobby.status, "Unsupported replay format");
}

}  // namespace
}  // namespace quarrix::test
