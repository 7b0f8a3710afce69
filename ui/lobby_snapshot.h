#pragma once
// The lobby's read model of the session. The game loop builds one from the
// GameSession for every lobby input event and every lobby frame, and the lobby
// menu keeps a copy: the lobby screens never read the session themselves.
//
// The rosters are sorted here. A team's roster lists its players by standing;
// the list of all players goes by squad value, then kudos, then standing
// (PlayerListBefore); both sorts are stable over the player table's order
// (ascending player id).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/hud_snapshot.h"
#include "ui/message_line.h"

namespace quarrix::client {
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::assets {
struct Bitmap;
}  // namespace quarrix::client::assets

namespace quarrix::client::ui {

struct LobbyPlayerRow {
    std::string name;
    std::string tag;   // the squad's tag; empty when the squad list does not hold the player's squad
    std::string rank;  // the player's second text
    double kudos = 0.0;
    std::uint32_t kills = 0;  // kills and deaths make the kill ratio
    std::uint32_t deaths = 0;
    std::uint32_t current_kills = 0;  // in the current life
    std::int32_t team = 0;

    friend bool operator==(const LobbyPlayerRow&, const LobbyPlayerRow&) = default;
};

struct LobbyTeam {
    std::string name;
    std::vector<LobbyPlayerRow> players;
    std::int32_t id = 0;  // the team number
};

// A live spawn pad (unit kind 27) that the own team can see; world units.
struct LobbySpawnPoint {
    std::int32_t id = 0;
    std::int32_t team = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const LobbySpawnPoint&, const LobbySpawnPoint&) = default;
};

struct LobbySnapshot {
    std::array<LobbyTeam, 2> teams{};
    std::vector<MessageLine> messages;
    std::string channel = "ALL";  // the chat channel's label
    std::vector<LobbyPlayerRow> players;
    std::vector<LobbySpawnPoint> spawn_points;
    std::int32_t own_team = 0;         // 0: none
    std::int32_t team_size_limit = 0;  // players per team; 0 or less: no limit
    bool in_game = false;              // the local player has a vehicle in the world
    bool spawn_blocked = false;
    bool bomber_allowed = false;
    float map_width = 0.0f;  // world units; 0 without a map
    float map_height = 0.0f;
    const assets::Bitmap* map_image = nullptr;  // the entry page's map picture, set by the game loop
    HudSnapshot hud;                            // the entities the own team sees, and the target's information
    std::uint64_t respawn_time = 0;             // ms from which a spawn may be requested
};

// The session's read model at timeMs. `target` is the frame's target (or the
// followed entity): its information is taken unless the own team cannot see it.
LobbySnapshot BuildLobbySnapshot(GameSession& session, std::uint64_t timeMs, std::int32_t target);

// The own team's live spawn pads, in entity order.
std::vector<std::int32_t> OwnSpawnPoints(const GameSession& session);
// Neither of the session's spawn blocks (the match is over, observer mode) is set.
bool CanRequestSpawn(const GameSession& session);

}  // namespace quarrix::client::ui
