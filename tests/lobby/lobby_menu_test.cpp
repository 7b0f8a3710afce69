// The lobby menu's controller as tables of interface events: prompts,
// connection states, teams, the entry page's vehicle, spawn points and
// targets, the server address and the screens' names.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "lobby/lobby_menu.h"
#include "lobby/lobby_test_support.h"
#include "lobby/server_address.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Button;
using test::Focus;
using test::Key;
using test::Pointer;
using test::Typed;
using test::Wheel;
using Command = LobbyMenu::Command;

// A map panel that records what reaches it and picks entity 77 on "p".
class ScriptedEntryMap final : public EntryMap {
public:
    void Reset() override { ++resets; }
    std::int32_t HandleInput(const UiInput& event, const HudSnapshot&) override {
        ++events;
        return event.key_name == "p" && event.down ? 3 : 0;
    }
    std::int32_t TargetEntity() const override { return 77; }
    void Draw(Canvas&, UiResources&, const HudSnapshot&, std::uint64_t) override {}
    void DrawTooltip(Canvas&, UiResources&, const HudSnapshot&, const GameSession*, std::uint64_t, bool) override {}
    int resets = 0;
    int events = 0;
};

// Two teams of ids 1 and 2, a map of 342 x 343 world units (a world unit is
// a pixel of the entry map, so (171, 171.5) lies at (462, 175)).
LobbySnapshot Snapshot(std::int32_t ownTeam = 0) {
    LobbySnapshot snapshot;
    snapshot.teams[0].id = 1;
    snapshot.teams[0].name = "Crimson";
    snapshot.teams[1].id = 2;
    snapshot.teams[1].name = "Azure";
    snapshot.own_team = ownTeam;
    snapshot.map_width = 342.0f;
    snapshot.map_height = 343.0f;
    return snapshot;
}

class LobbyMenuTest : public ::testing::Test {
protected:
    LobbyMenuTest() {
        auto map = std::make_unique<ScriptedEntryMap>();
        map_ = map.get();
        menu_ = std::make_unique<LobbyMenu>(test::DemoResources(), "game.example:2627", "Ann", clan::ClanRunner{},
                                            clan::RankedRunner{}, std::move(map));
    }

    Command Send(const UiInput& event, std::uint64_t nowMs = 1000) { return menu_->HandleInput(event, nowMs); }
    Command Click(std::int32_t x, std::int32_t y, std::uint64_t nowMs = 1000) {
        return Send(Button(true, x, y), nowMs);
    }
    // The menu on a lobby screen after a login, with that snapshot.
    void Enter(LobbyMenu::Screen screen, const LobbySnapshot& snapshot, std::uint64_t nowMs = 1000) {
        menu_->OnConnectionState(kLobbyReady, "", 0);
        menu_->Update(snapshot, nowMs);
        menu_->screen = screen;
    }

    ScriptedEntryMap* map_ = nullptr;
    std::unique_ptr<LobbyMenu> menu_;
};

TEST(ServerAddress, Table) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused with the text below
        std::int32_t port;
        std::uint32_t refusal;
    };
    const Case cases[] = {
        {"  host  ", "host", 2627, 0},
        {"host:2630", "host", 2630, 0},
        {"\thost:00001\r\n", "host", 1, 0},
        {"10.0.0.1:65535", "10.0.0.1", 65535, 0},
        {"host:", nullptr, 0, 46},
        {"host:x1", nullptr, 0, 46},
        {"host:123456", nullptr, 0, 46},
        {"host:26:27", nullptr, 0, 46},
        {"[::1]:2627", nullptr, 0, 46},
        {"host:0", nullptr, 0, 47},
        {"host:00000", nullptr, 0, 47},
        {"host:65536", nullptr, 0, 47},
        {":2627", nullptr, 0, 47},
        {"my host:2627", nullptr, 0, 47},
        {"   ", nullptr, 0, 45},
        {"", nullptr, 0, 45},
    };
    for (const Case& c : cases) {
        if (c.host != nullptr) {
            EXPECT_EQ(ParseServerAddress(c.text, 2627), (ServerAddress{c.host, c.port})) << c.text;
            continue;
        }
        try {
            ParseServerAddress(c.text, 2627);
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), ProtectedTextString(c.refusal)) << c.text;
        }
    }
    EXPECT_THROW(ParseServerAddress("host", 0), std::invalid_argument);  // the default must be a port too
}

TEST(LobbyMenuNames, ScreenNames) {
    const char* names[] = {"server",  "connecting", "handle",     "password",   "new_password",
                           "pending", "loading",    "unknown",    "teams",      "entry",
                           "squads",  "your_stats", "team_stats", "units_info", "ranked"};
    for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(LobbyMenu::ScreenName(i), names[i]);
    EXPECT_EQ(LobbyMenu::ScreenName(15), "unknown");
    EXPECT_EQ(LobbyMenu::ScreenName(0xFFFFFFFFu), "unknown");
}

TEST_F(LobbyMenuTest, PromptFlow) {
    EXPECT_EQ(menu_->screen, LobbyMenu::kServer);
    EXPECT_EQ(menu_->prompt.Text(), "game.example:2627");
    EXPECT_EQ(Send(Key("escape")).kind, Command::kQuit);

    // A bad address stays in the prompt with the parser's text.
    menu_->prompt.Close();
    menu_->OnConnectionState(kLobbyConnectionFailed, "Connection refused", 0);
    EXPECT_EQ(menu_->status, "Connection refused");
    for (int i = 0; i < 40; ++i) Send(Key("backspace"));
    const Command typed = Send(Typed("host:0"));
    EXPECT_EQ(typed.kind, Command::kNone);
    EXPECT_EQ(typed.sound, LobbyMenu::kKeyPressSound);
    const Command refused = Send(Key("enter"));
    EXPECT_EQ(refused.kind, Command::kNone);
    EXPECT_EQ(menu_->status, ProtectedTextString(47));
    EXPECT_EQ(menu_->screen, LobbyMenu::kServer);
    EXPECT_TRUE(menu_->prompt.IsOpen());

    // An address with spaces around it is sent as typed.
    for (int i = 0; i < 10; ++i) Send(Key("backspace"));
    Send(Typed("  other.example:2630  "));
    const Command connect = Send(Key("enter"));
    EXPECT_EQ(connect.kind, Command::kConnect);
    EXPECT_EQ(connect.text.Text(), "  other.example:2630  ");
    EXPECT_EQ(connect.sound, LobbyMenu::kClickSound);
    EXPECT_EQ(menu_->screen, LobbyMenu::kConnecting);
    EXPECT_EQ(menu_->status, ProtectedTextString(66));
    EXPECT_EQ(menu_->serverAddress, "  other.example:2630  ");
    EXPECT_EQ(Send(Key("enter")).kind, Command::kNone);  // no prompt: only Escape counts
    menu_->OnConnectionState(kLobbyConnecting, "", 0);   // already seen
    EXPECT_EQ(menu_->status, ProtectedTextString(66));

    // The handle prompt: an empty handle is refused; Escape reopens it with the remembered one.
    menu_->OnConnectionState(kLobbyEnterHandle, "", 0);
    EXPECT_EQ(menu_->screen, LobbyMenu::kHandle);
    EXPECT_EQ(menu_->promptLines[0], ProtectedTextString(58));
    EXPECT_EQ(menu_->prompt.Text(), "Ann");
    for (int i = 0; i < 3; ++i) Send(Key("backspace"));
    EXPECT_EQ(Send(Key("enter")).kind, Command::kNone);
    EXPECT_EQ(menu_->status, ProtectedTextString(23));
    EXPECT_EQ(Send(Key("escape")).kind, Command::kNone);
    EXPECT_EQ(menu_->prompt.Text(), "Ann");
    Send(Typed("e"));
    const Command handle = Send(Key("enter"));
    EXPECT_EQ(handle.kind, Command::kSubmitHandle);
    EXPECT_EQ(handle.text.Text(), "Anne");
    EXPECT_EQ(menu_->handle, "Anne");
    EXPECT_EQ(menu_->submittedHandle, "Anne");
    EXPECT_EQ(menu_->screen, LobbyMenu::kPending);

    // The password goes into the command alone; Escape goes back to the handle.
    menu_->OnConnectionState(kLobbyEnterPassword, "", 0);
    EXPECT_TRUE(menu_->prompt.Password());
    Send(Typed("s3cret"));
    const Command password = Send(Key("enter"));
    EXPECT_EQ(password.kind, Command::kSubmitPassword);
    EXPECT_EQ(password.text.Text(), "s3cret");
    EXPECT_TRUE(menu_->prompt.Text().empty());
    EXPECT_FALSE(menu_->prompt.IsOpen());
    menu_->OnConnectionState(kLobbyChoosePassword, "", 0);
    EXPECT_EQ(menu_->screen, LobbyMenu::kNewPassword);
    EXPECT_EQ(Send(Key("escape")).kind, Command::kBackToHandle);
    EXPECT_EQ(menu_->screen, LobbyMenu::kHandle);

    // Escape with no prompt open leaves.
    menu_->OnConnectionState(kLobbyLoggingIn, "", 0);
    EXPECT_EQ(Send(Key("escape")).kind, Command::kLeave);
    EXPECT_EQ(menu_->screen, LobbyMenu::kServer);
}

TEST_F(LobbyMenuTest, ConnectWithAnAddressThatDoesNotParseChangesNothing) {
    menu_->Connect("bad host:1");
    EXPECT_EQ(menu_->screen, LobbyMenu::kServer);
    EXPECT_EQ(menu_->status, ProtectedTextString(47));
    EXPECT_EQ(menu_->serverAddress, "game.example:2627");
    EXPECT_TRUE(menu_->prompt.IsOpen());
    EXPECT_EQ(menu_->lastConnectionState, kLobbyDisconnected);
}

TEST_F(LobbyMenuTest, ConnectionStates) {
    struct Step {
        std::int32_t state;
        std::int32_t loginStatus;
        LobbyMenu::Screen screen;
        std::string status;
    };
    const Step steps[] = {
        {kLobbyConnecting, 0, LobbyMenu::kConnecting, ProtectedTextString(66)},
        {kLobbyLinkingUdp, 0, LobbyMenu::kConnecting, ProtectedTextString(66)},
        {kLobbyEnterHandle, 6, LobbyMenu::kHandle, ProtectedTextString(67)},
        {kLobbyEnterPassword, 0, LobbyMenu::kPassword, ""},
        {kLobbyEnterHandle, 4, LobbyMenu::kHandle, ""},
        {kLobbyChoosePassword, 0, LobbyMenu::kNewPassword, ""},
        {kLobbyLoggingIn, 0, LobbyMenu::kPending, ProtectedTextString(68)},
        {kLobbyLoadingWorld, 0, LobbyMenu::kLoading, ProtectedTextString(69)},
        {kLobbyLoadingWorld, 0, LobbyMenu::kLoading, ProtectedTextString(69)},  // repeated: nothing
        {kLobbyReady, 0, LobbyMenu::kTeams, ""},
        {kLobbyConnectionFailed, 0, LobbyMenu::kServer, "refused"},
        {kLobbyDisconnected, 0, LobbyMenu::kServer, ""},
        {42, 0, LobbyMenu::kServer, ""},
    };
    for (const Step& step : steps) {
        menu_->OnConnectionState(step.state, "refused", step.loginStatus);
        EXPECT_EQ(menu_->screen, step.screen) << step.state;
        EXPECT_EQ(menu_->status, step.status) << step.state;
    }

    // A new world while on a lobby screen is a reload: input waits, the entry
    // page follows, and the roster and map are cleared.
    Enter(LobbyMenu::kSquads, Snapshot(1));
    menu_->mapOpen = true;
    menu_->OnConnectionState(kLobbyLoadingWorld, "", 0);
    EXPECT_TRUE(menu_->reloading);
    EXPECT_EQ(menu_->screen, LobbyMenu::kEntry);
    EXPECT_FALSE(menu_->mapOpen);
    EXPECT_EQ(menu_->snapshot.teams[0].name, "");
    EXPECT_EQ(menu_->snapshot.own_team, 0);
    EXPECT_FALSE(menu_->CanSpawn(999999));
    EXPECT_EQ(Send(Key("escape")).kind, Command::kNone);
    menu_->OnConnectionState(kLobbyReady, "", 0);
    EXPECT_EQ(menu_->screen, LobbyMenu::kEntry);
    EXPECT_FALSE(menu_->reloading);
}

TEST_F(LobbyMenuTest, JoiningTeams) {
    LobbySnapshot snapshot = Snapshot();
    snapshot.team_size_limit = 2;
    snapshot.teams[0].players.resize(2);
    snapshot.teams[1].players.resize(1);
    Enter(LobbyMenu::kTeams, snapshot);
    const Command full = Click(100, 200);
    EXPECT_EQ(full.kind, Command::kNone);
    EXPECT_EQ(menu_->teamsStatus, ProtectedTextString(70));
    const Command join = Click(400, 200);
    EXPECT_EQ(join.kind, Command::kJoinTeam);
    EXPECT_EQ(join.value, 2);
    EXPECT_EQ(join.sound, LobbyMenu::kClickSound);
    EXPECT_EQ(Click(400, 200).kind, Command::kNone);  // a join is pending
    menu_->OnConnectionEvent(13);
    EXPECT_EQ(menu_->teamsStatus, ProtectedTextString(72));
    EXPECT_EQ(Click(400, 200).kind, Command::kJoinTeam);
    menu_->OnConnectionEvent(99);  // any code ends the wait
    EXPECT_EQ(menu_->teamsStatus, ProtectedTextString(72));
    snapshot.team_size_limit = 0;  // no limit: never refused here
    menu_->Update(snapshot, 1000);
    EXPECT_EQ(Click(100, 200).kind, Command::kJoinTeam);

    // The server's answer: the roster stays 5000 ms, then the entry page opens.
    menu_->SetTeam(1, 2000);
    menu_->Update(Snapshot(1), 6999);
    EXPECT_EQ(menu_->screen, LobbyMenu::kTeams);
    menu_->Update(Snapshot(1), 7000);
    EXPECT_EQ(menu_->screen, LobbyMenu::kEntry);
}

TEST_F(LobbyMenuTest, NavigationBar) {
    Enter(LobbyMenu::kTeams, Snapshot());
    EXPECT_EQ(Click(40, 470).kind, Command::kNone);  // no team: the entry button is inert
    EXPECT_EQ(menu_->screen, LobbyMenu::kTeams);
    const Command squads = Click(200, 470);
    EXPECT_EQ(squads.sound, LobbyMenu::kClickSound);
    EXPECT_EQ(menu_->screen, LobbyMenu::kSquads);
    EXPECT_EQ(menu_->pages.page, kSquadsPage);
    const Command stats = Click(290, 470);
    EXPECT_EQ(stats.kind, Command::kRequestStats);
    EXPECT_EQ(stats.text.Text(), "Ann");
    EXPECT_EQ(stats.value, 1);
    EXPECT_EQ(menu_->screen, LobbyMenu::kYourStats);
    // Overall from the page: the request goes out as a command.
    const Command overall = Click(500, 435);
    EXPECT_EQ(overall.kind, Command::kRequestStats);
    EXPECT_EQ(overall.value, 0);
    Click(560, 470);
    EXPECT_EQ(menu_->screen, LobbyMenu::kRanked);
    EXPECT_EQ(Click(300, 180).kind, Command::kNone);  // the ranked page's Scout
    EXPECT_EQ(menu_->vehicle, 1);
    EXPECT_EQ(Send(Key("escape")).kind, Command::kLeave);
    EXPECT_EQ(menu_->screen, LobbyMenu::kServer);

    LobbySnapshot playing = Snapshot(2);
    playing.in_game = true;
    Enter(LobbyMenu::kTeamStats, playing);
    EXPECT_EQ(Send(Key("escape")).kind, Command::kCloseLobby);
    Click(20, 470);
    EXPECT_EQ(menu_->screen, LobbyMenu::kEntry);
}

TEST_F(LobbyMenuTest, VehicleButtonCycles) {
    struct Case {
        bool bomber;
        const char* address;
        std::vector<std::int32_t> cycle;
    };
    const Case cases[] = {
        {false, "game.example:2627", {1, 0, 1}},
        {true, "game.example", {1, 3, 0}},
        {true, "game.example:2630", {1, 0, 1}},
    };
    for (const Case& c : cases) {
        LobbySnapshot snapshot = Snapshot(1);
        snapshot.bomber_allowed = c.bomber;
        menu_->serverAddress = c.address;
        Enter(LobbyMenu::kEntry, snapshot);
        menu_->vehicle = 0;
        Send(Pointer(250, 185));
        for (const std::int32_t vehicle : c.cycle) {
            const Command command = Click(250, 185);
            EXPECT_EQ(command.sound, LobbyMenu::kClickSound);
            EXPECT_EQ(menu_->vehicle, vehicle) << c.address;
        }
    }
    // A snapshot without the bomber turns a chosen bomber back into a tank.
    menu_->vehicle = 3;
    menu_->Update(Snapshot(1), 1000);
    EXPECT_EQ(menu_->vehicle, 0);
    // Connecting to the ranked server does too.
    menu_->vehicle = 3;
    menu_->Connect("game.example:2630");
    EXPECT_EQ(menu_->vehicle, 0);
}

TEST_F(LobbyMenuTest, SpawnPointsAndTargets) {
    LobbySnapshot snapshot = Snapshot(1);
    snapshot.spawn_points = {{5, 1, 171.0f, 171.5f, 0.0f}, {6, 1, 171.0f, 171.5f, 0.0f}, {9, 2, 0.0f, 0.0f, 0.0f}};
    snapshot.respawn_time = 5000;
    HudEntity tank;
    tank.id = 40;
    tank.unitKind = 0;
    tank.position = {171.0f, 171.5f + 25.0f, 0.0f};  // 25 pixels above the pads
    snapshot.hud.entities.push_back(tank);
    Enter(LobbyMenu::kEntry, snapshot);

    // Hover: 30 pixels away counts, 31 does not; the first of equals wins.
    struct Hover {
        std::int32_t x, y, id;
    };
    for (const Hover& h : {Hover{462 + 30, 175, 5}, Hover{462 + 18, 175 + 24, 5}, Hover{462 + 31, 175, -1},
                           Hover{462, 175, 5}, Hover{291, 347, 9}, Hover{290, 175, -1}}) {
        Send(Pointer(h.x, h.y));
        EXPECT_EQ(menu_->hoveredSpawnPoint, h.id) << h.x << "," << h.y;
        EXPECT_EQ(menu_->SpawnPointAt(h.x, h.y), h.id);
    }

    // A vehicle under 8 pixels is targeted even over a spawn point; 8 is too far.
    const Command target = Click(462, 150 + 7);
    EXPECT_EQ(target.kind, Command::kSetTarget);
    EXPECT_EQ(target.value, 40);
    EXPECT_EQ(target.sound, LobbyMenu::kClickSound);
    EXPECT_EQ(Click(462, 150 + 8, 4000).kind, Command::kNone);

    // The respawn time: a click at it still waits; a millisecond later it spawns.
    EXPECT_FALSE(menu_->CanSpawn(4999));
    EXPECT_TRUE(menu_->CanSpawn(5000));
    EXPECT_EQ(Click(462, 175, 5000).kind, Command::kNone);
    EXPECT_EQ(menu_->entryMessage, ProtectedTextString(77));
    EXPECT_TRUE(menu_->entryMessageUntilSpawn);
    menu_->Update(snapshot, 5001);
    EXPECT_EQ(menu_->entryMessage, "");
    const Command spawn = Click(462, 175, 5001);
    EXPECT_EQ(spawn.kind, Command::kSpawn);
    EXPECT_EQ(spawn.value, 5);
    EXPECT_EQ(spawn.extra, 0);
    EXPECT_EQ(Click(291, 347, 5001).kind, Command::kNone);
    EXPECT_EQ(menu_->entryMessage, ProtectedTextString(78));

    // The map panel: "m" opens it; a pick there is a target without a sound.
    EXPECT_EQ(Send(Key("m")).kind, Command::kNone);
    EXPECT_TRUE(menu_->mapOpen);
    const Command picked = Send(Key("p"));
    EXPECT_EQ(picked.kind, Command::kSetTarget);
    EXPECT_EQ(picked.value, 77);
    EXPECT_EQ(picked.sound, LobbyMenu::kNoSound);
    EXPECT_EQ(Click(462, 175, 6000).kind, Command::kNone);  // no spawn through the open map

    // Without a world nothing on the map can be hovered or clicked.
    menu_->mapOpen = false;
    snapshot.map_width = 0.0f;
    menu_->Update(snapshot, 6000);
    EXPECT_EQ(menu_->SpawnPointAt(462, 175), -1);
    EXPECT_EQ(Click(462, 175, 6000).kind, Command::kNone);
}

TEST_F(LobbyMenuTest, EventsWithoutFocus) {
    Enter(LobbyMenu::kTeams, Snapshot());
    EXPECT_EQ(Send(Focus(false)).kind, Command::kNone);
    EXPECT_FALSE(menu_->focused);
    EXPECT_EQ(Send(Wheel(1, 120, 130)).kind, Command::kNone);
    EXPECT_EQ(menu_->pointerX, 120);  // moved first
    EXPECT_EQ(Click(100, 200).kind, Command::kNone);
    EXPECT_EQ(menu_->pointerY, 200);
    EXPECT_EQ(Send(Key("escape")).kind, Command::kNone);
    Send(Pointer(100, 200));
    EXPECT_TRUE(menu_->teamPanels[0].hovered);  // pointer moves still count
    Send(Focus(true));
    EXPECT_EQ(Click(100, 200).kind, Command::kJoinTeam);
}

TEST(LobbyMenuPanels, FadeValues) {
    LobbyMenu::TeamPanel panel;
    panel.hovered = true;
    panel.fadeFrom = 1.0f;
    panel.fadeStart = 1000;
    struct Sample {
        std::uint64_t now;
        float value;
    };
    for (const Sample& s : {Sample{900, 1.0f}, Sample{1000, 1.0f}, Sample{1005, 0.675f}, Sample{1010, 0.35f},
                            Sample{1260, 0.675f}, Sample{1510, 1.0f}, Sample{9000, 1.0f}}) {
        EXPECT_FLOAT_EQ(panel.FadeValue(s.now), s.value) << s.now;
    }
    panel.hovered = false;
    panel.fadeFrom = 0.8f;
    panel.fadeStart = 2000;
    for (const Sample& s : {Sample{2000, 0.8f}, Sample{2010, 1.0f}, Sample{2060, 0.675f}, Sample{2110, 0.35f}}) {
        EXPECT_FLOAT_EQ(panel.FadeValue(s.now), s.value) << s.now;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
