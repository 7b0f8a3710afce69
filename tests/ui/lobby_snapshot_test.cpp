// The lobby's read model: both roster orders with ties and NaN values, the
// squad tags, the spawn points the own team may use and the target that is
// passed on only when the own team can see it.

#include "ui/lobby_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "tools/ui_canvas_png/observer_scene.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
using tools::AddPlayer;
using tools::AddVehicle;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PlayerValues {
    std::uint32_t id;
    std::uint32_t team;
    std::uint32_t squad;
    float kudos;
    float standing;
};

void Announce(GameSession& session, const std::vector<PlayerValues>& players) {
    for (const PlayerValues& p : players) {
        AddPlayer(session, p.id, "p" + std::to_string(p.id), p.team);
        protocol::PlayerUpdate update;
        update.player_id = p.id;
        update.team = p.team;
        update.group_id = p.squad;
        update.first_ordering_value = p.kudos;
        update.second_ordering_value = p.standing;
        session.HandleMessage({28, update}, 0);
    }
}

std::vector<std::string> Names(const std::vector<LobbyPlayerRow>& rows) {
    std::vector<std::string> names;
    for (const LobbyPlayerRow& row : rows) names.push_back(row.name);
    return names;
}

protocol::ChatMessage SystemLine(std::uint32_t text) {
    protocol::ChatMessage line;
    line.text = ProtectedTextString(text);
    return line;
}

void SetSquads(GameSession& session) {
    protocol::NamedValueList squads;
    squads.entries = {{1, 10.0f, "Alpha", "AL"}, {2, -1.0f, "Minus", "MI"}, {3, -5.0f, "Low", "LO"}};
    session.HandleMessage({80, squads}, 0);
}

TEST(LobbySnapshot, AllPlayersGoBySquadThenKudosThenStanding) {
    struct Case {
        const char* name;
        std::vector<PlayerValues> players;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"standing decides equal squad and kudos", {{1, 1, 1, 3, 5}, {2, 1, 1, 3, 7}}, {"p2", "p1"}},
        {"all equal keep the id order", {{2, 1, 1, 3, 5}, {1, 1, 1, 3, 5}}, {"p1", "p2"}},
        {"kudos before standing", {{1, 1, 1, 2, 9}, {2, 1, 1, 3, 0}}, {"p2", "p1"}},
        // Squad 9 is not listed: it counts -1, tied with squad 2 and above squad 3.
        {"an unlisted squad counts -1",
         {{1, 1, 3, 9, 9}, {2, 1, 9, 1, 0}, {3, 1, 2, 2, 0}, {4, 1, 1, 0, 0}},
         {"p4", "p3", "p2", "p1"}},
        // A NaN goes after every number and ties with another NaN.
        {"NaN kudos go last", {{1, 1, 1, kNaN, 0}, {2, 1, 1, -1000, 0}, {3, 1, 1, 5, 0}}, {"p3", "p2", "p1"}},
        {"NaN standing goes last", {{1, 1, 1, 0, kNaN}, {2, 1, 1, 0, 1}, {3, 1, 1, 0, -1}}, {"p2", "p3", "p1"}},
        {"two NaN kudos let standing decide", {{1, 1, 1, kNaN, 1}, {2, 1, 1, kNaN, 2}}, {"p2", "p1"}},
    };
    for (const Case& c : cases) {
        const auto session = tools::MakeQuietSession();
        SetSquads(*session);
        Announce(*session, c.players);
        EXPECT_EQ(Names(BuildLobbySnapshot(*session, 1000, 0).players), c.expected) << c.name;
    }

    // NaN squad values: the squad list itself may hold one.
    const auto session = tools::MakeQuietSession();
    protocol::NamedValueList squads;
    squads.entries = {{1, kNaN, "", "NA"}, {2, 0.0f, "", "ZE"}};
    session->HandleMessage({80, squads}, 0);
    Announce(*session, {{1, 1, 1, 9, 9}, {2, 1, 2, 0, 0}, {3, 1, 7, 0, 0}, {4, 1, 1, 0, 0}});
    const LobbySnapshot snapshot = BuildLobbySnapshot(*session, 1000, 0);
    EXPECT_EQ(Names(snapshot.players), (std::vector<std::string>{"p2", "p3", "p1", "p4"}));
    EXPECT_EQ(snapshot.players[0].tag, "ZE");
    EXPECT_EQ(snapshot.players[1].tag, "");
}

TEST(LobbySnapshot, RostersListTheirTeamByStanding) {
    const auto session = tools::MakeQuietSession();
    SetSquads(*session);
    protocol::TeamInfo teams;
    teams.teams[0].value = 2;
    teams.teams[0].texts[0] = "Azure";
    teams.teams[1].value = 1;
    teams.teams[1].texts[0] = "Crimson";
    session->HandleMessage({40, teams}, 0);
    Announce(
        *session,
        {{1, 1, 1, 99, 1}, {2, 2, 0, 0, 4}, {3, 1, 0, 0, kNaN}, {4, 1, 2, 0, 8}, {5, 2, 0, 0, 4}, {6, 0, 0, 0, 50}});
    const LobbySnapshot snapshot = BuildLobbySnapshot(*session, 1000, 0);
    EXPECT_EQ(snapshot.teams[0].name, "Azure");
    EXPECT_EQ(snapshot.teams[0].id, 2);
    EXPECT_EQ(Names(snapshot.teams[0].players), (std::vector<std::string>{"p2", "p5"}));
    EXPECT_EQ(snapshot.teams[1].name, "Crimson");
    EXPECT_EQ(Names(snapshot.teams[1].players), (std::vector<std::string>{"p4", "p1", "p3"}));
    // Player 6 has no team: only the list of all players holds him.
    EXPECT_EQ(snapshot.players.size(), 6u);
    const LobbyPlayerRow& first = snapshot.teams[1].players[1];
    EXPECT_EQ(first.tag, "AL");
    EXPECT_EQ(first.rank, "[QX]");
    EXPECT_EQ(first.kudos, 99.0);
    EXPECT_EQ(first.team, 1);
}

TEST(LobbySnapshot, SpawnPointsAndTheTargetFollowWhatTheOwnTeamSees) {
    const auto session = tools::MakeQuietSession();
    session->HandleMessage({23, protocol::OwnPlayer{1, false}}, 0);
    AddPlayer(*session, 1, "me", 1);
    AddVehicle(*session, 0, 10, 27, 1, 1.0f);                                      // own pad
    AddVehicle(*session, 0, 11, 27, 1, 0.0f);                                      // destroyed
    AddVehicle(*session, 0, 12, 27, 2, 1.0f).position = {2000.0f, 200.0f, 20.0f};  // the enemy's, in plain sight
    AddVehicle(*session, 0, 13, 27, 2, 1.0f);                                      // the enemy's, under its darklight
    AddVehicle(*session, 0, 14, 35, 2, 1.0f);                                      // that darklight
    AddVehicle(*session, 0, 15, 27, 1, 1.0f).written_mask = 0;                     // not present
    AddVehicle(*session, 0, 16, 1, 2, 1.0f);                                       // an enemy scout, concealed too

    LobbySnapshot snapshot = BuildLobbySnapshot(*session, 1000, 16);
    std::vector<std::int32_t> pads;
    for (const LobbySpawnPoint& point : snapshot.spawn_points) pads.push_back(point.id);
    EXPECT_EQ(pads, (std::vector<std::int32_t>{10, 12}));
    EXPECT_EQ(snapshot.spawn_points[0], (LobbySpawnPoint{10, 1, 110.0f, 200.0f, 20.0f}));
    EXPECT_EQ(OwnSpawnPoints(*session), (std::vector<std::int32_t>{10, 15}));
    EXPECT_EQ(snapshot.own_team, 1);
    EXPECT_FALSE(snapshot.in_game);

    // The concealed scout is neither listed nor targeted; a visible target is.
    for (const HudEntity& entity : snapshot.hud.entities) EXPECT_NE(entity.id, 16);
    EXPECT_FALSE(snapshot.hud.target.has_value());
    snapshot = BuildLobbySnapshot(*session, 1000, 12);
    ASSERT_TRUE(snapshot.hud.target.has_value());
    EXPECT_EQ(snapshot.hud.target->id, 12);
    // A target that no longer exists is passed as it is, and finds nothing.
    snapshot = BuildLobbySnapshot(*session, 1000, 999);
    EXPECT_FALSE(snapshot.hud.target.has_value());
}

TEST(LobbySnapshot, SpawnRequestsWaitForTheMatchAndObserverMode) {
    const auto session = tools::MakeQuietSession();
    EXPECT_TRUE(CanRequestSpawn(*session));
    EXPECT_FALSE(BuildLobbySnapshot(*session, 0, 0).spawn_blocked);
    EXPECT_EQ(BuildLobbySnapshot(*session, 0, 0).channel, session->ChatChannelLabel());
    session->HandleMessage({31, SystemLine(421)}, 0);  // the match is over
    EXPECT_FALSE(CanRequestSpawn(*session));
    EXPECT_TRUE(BuildLobbySnapshot(*session, 0, 0).spawn_blocked);
    session->HandleMessage({31, SystemLine(423)}, 0);  // it has started
    EXPECT_TRUE(CanRequestSpawn(*session));
}

}  // namespace
}  // namespace quarrix::client::ui
