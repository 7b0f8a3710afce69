/*
 * Fills the lobby's read model from a GameSession in one pass. Each player is first paired with
 * its squad's value and tag. That list is copied into the two team rosters and into the
 * all-players list, and MakeRow produces every row, so both carry the same fields. Spawn pads, map
 * extent, respawn time and chat come straight from the session. The HUD part is built like the
 * game's HUD, then cut down to what the own team can see. OwnSpawnPoints and CanRequestSpawn read
 * the session directly for spawn requests.
 */
#include "ui/lobby_snapshot.h"

#include <algorithm>

#include "data/world_assets.h"
#include "session/game_session.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kSpawnPadKind = 27;

// Points into the session's player table, so it is only good while that table is unchanged during
// a build. A player whose group is not in the squad list keeps value -1 and an empty tag.
struct ListedPlayer {
    const PlayerEntry* entry = nullptr;
    float squad_value = -1.0f;
    std::string tag;
};

LobbyPlayerRow MakeRow(const ListedPlayer& player) {
    const PlayerEntry& entry = *player.entry;
    LobbyPlayerRow row;
    row.name = entry.name;
    row.tag = player.tag;
    row.rank = entry.second_text;
    row.kudos = entry.first_ordering_value;
    row.kills = entry.kills;
    row.deaths = entry.deaths;
    row.current_kills = entry.current_kills;
    row.team = static_cast<std::int32_t>(entry.team);
    return row;
}

bool IsLiveSpawnPad(const Entity& entity) {
    return entity.unit_kind == kSpawnPadKind && entity.health > 0.0f && entity.Present();
}

}  // namespace

LobbySnapshot BuildLobbySnapshot(GameSession& session, std::uint64_t timeMs, std::int32_t target) {
    LobbySnapshot snapshot;
    snapshot.bomber_allowed = session.BomberPublicEnabled();

    // The players in the table's order, each with its squad's value and tag.
    std::vector<ListedPlayer> listed;
    listed.reserve(session.Players().size());
    for (const auto& [id, entry] : session.Players()) {
        ListedPlayer player{&entry, -1.0f, {}};
        // Linear search per player. With duplicate squad ids, the first one in the list wins.
        for (const server::protocol::NamedValue& squad : session.GroupList()) {
            if (squad.id == entry.group_id) {
                player.squad_value = squad.value;
                player.tag = squad.second_text;
                break;
            }
        }
        listed.push_back(std::move(player));
    }

    const server::protocol::TeamInfo& teams = session.Teams();
    for (std::size_t i = 0; i < snapshot.teams.size(); ++i) {
        LobbyTeam& team = snapshot.teams[i];
        team.name = teams.teams[i].texts[0];
        team.id = teams.teams[i].value;
        // Each team sorts a full copy and then keeps the rows with its id. Players on neither team
        // id appear only in the all-players list.
        std::vector<ListedPlayer> roster = listed;
        std::stable_sort(roster.begin(), roster.end(), [](const ListedPlayer& a, const ListedPlayer& b) {
            return CompareHighestFirst(a.entry->second_ordering_value, b.entry->second_ordering_value) < 0;
        });
        for (const ListedPlayer& player : roster) {
            if (static_cast<std::int32_t>(player.entry->team) == team.id) team.players.push_back(MakeRow(player));
        }
    }

    // This sorts in place only after the team rosters took their copies, so it does not change
    // their order.
    std::stable_sort(listed.begin(), listed.end(), [](const ListedPlayer& a, const ListedPlayer& b) {
        return PlayerListBefore(*a.entry, a.squad_value, *b.entry, b.squad_value);
    });
    snapshot.players.reserve(listed.size());
    for (const ListedPlayer& player : listed) snapshot.players.push_back(MakeRow(player));

    for (const auto& [id, entity] : session.World().Entities()) {
        // Pads of any team are listed, but only live, present ones the own team can see.
        if (!IsLiveSpawnPad(entity) || !session.IsVisibleToOwnTeam(entity)) continue;
        snapshot.spawn_points.push_back({id, entity.team, entity.position[0], entity.position[1], entity.position[2]});
    }

    snapshot.own_team = session.OwnTeam();
    snapshot.in_game = session.OwnVehicleId() != 0 && session.World().Find(session.OwnVehicleId()) != nullptr;
    snapshot.spawn_blocked = session.ObserverMode();
    snapshot.respawn_time = session.Respawn().earliest_respawn_ms;
    if (const assets::WorldAssets* assets = session.Assets()) {
        snapshot.map_width = assets->land.extent_x;
        snapshot.map_height = assets->land.extent_z;
    }
    // The settings record carries no per-team player limit: joins are never
    // refused locally.
    snapshot.team_size_limit = 0;

    // What the own team sees of the world, and of the target.
    BuildHudSnapshot(snapshot.hud, session, ControlState{}, 0.0f, timeMs, true, false, nullptr, 0);
    std::erase_if(snapshot.hud.entities, [&](const HudEntity& hud) {
        const Entity* entity = session.World().Find(hud.id);
        return entity == nullptr || !session.IsVisibleToOwnTeam(*entity);
    });
    // A target hidden from the own team becomes 0, so TargetInfo gets no information about it. A
    // target id that is not in the world is passed on unchanged.
    if (const Entity* entity = session.World().Find(target);
        entity != nullptr && !session.IsVisibleToOwnTeam(*entity)) {
        target = 0;
    }
    TargetInfo::Update(snapshot.hud, session, target, timeMs);

    snapshot.messages = BuildMessageLines(session);
    snapshot.channel = session.ChatChannelLabel();
    return snapshot;
}

// Unlike spawn_points, this checks neither Present() nor visibility. It keeps only the own team's
// pads with health above 0.
std::vector<std::int32_t> OwnSpawnPoints(const GameSession& session) {
    std::vector<std::int32_t> ids;
    const std::int32_t ownTeam = session.OwnTeam();
    for (const auto& [id, entity] : session.World().Entities()) {
        if (entity.unit_kind == kSpawnPadKind && entity.health > 0.0f && entity.team == ownTeam) ids.push_back(id);
    }
    return ids;
}

bool CanRequestSpawn(const GameSession& session) {
    return !session.FirstModeFlag() && !session.ObserverMode();
}

}  // namespace quarrix::client::ui
