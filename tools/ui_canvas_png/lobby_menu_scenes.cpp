// The lobby menu's screens: the title screens with their prompts and the
// replay list, the teams screen, the entry page and the ranked banner, each
// from a fixed snapshot at fixed times.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/bitmap.h"
#include "lobby/lobby_menu.h"
#include "tools/ui_canvas_png/lobby_scenes.h"
#include "ui/message_line.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

// Sends the whole text as one text event at time 0.
void Type(ui::LobbyMenu& menu, std::string_view text) {
    ui::UiInput event;
    event.kind = ui::kUiText;
    event.text = std::string(text);
    menu.HandleInput(event, 0);
}

// Moves the pointer to (x, y) at time 0; no button is pressed.
void Point(ui::LobbyMenu& menu, std::int32_t x, std::int32_t y) {
    ui::UiInput event;
    event.kind = ui::kUiPointer;
    event.x = x;
    event.y = y;
    menu.HandleInput(event, 0);
}

ui::LobbyPlayerRow Player(std::string name, std::string tag, std::string rank, double kudos, std::uint32_t kills,
                          std::uint32_t deaths, std::uint32_t current, std::int32_t team) {
    ui::LobbyPlayerRow row;
    row.name = std::move(name);
    row.tag = std::move(tag);
    row.rank = std::move(rank);
    row.kudos = kudos;
    row.kills = kills;
    row.deaths = deaths;
    row.current_kills = current;
    row.team = team;
    return row;
}

// Two teams of a running match, their chat, and a map of 4096 x 4096 world units.
ui::LobbySnapshot Match(std::int32_t ownTeam) {
    // Team values 1 and 2 are the numbers that own_team and the player rows refer to. The flat
    // player list puts Dee first and adds a watcher on team 0. Match(0) gives a snapshot with no
    // own team.
    ui::LobbySnapshot snapshot;
    snapshot.teams[0] = {"Crimson Comets of the Northern Ridge", {}, 1};
    snapshot.teams[1] = {"Azure", {}, 2};
    snapshot.teams[0].players = {Player("Ann", "OWL", "Major", 1520, 27, 9, 3, 1),
                                 Player("Bartholomew_the_Long", "OWL", "Cadet", 310, 4, 0, 1, 1),
                                 Player("Cy", "", "Private", 45, 1, 6, 0, 1)};
    snapshot.teams[1].players = {Player("Dee", "ZEB", "Colonel", 2240, 40, 12, 5, 2)};
    snapshot.players = {snapshot.teams[1].players[0], snapshot.teams[0].players[0], snapshot.teams[0].players[1],
                        snapshot.teams[0].players[2], Player("watcher", "", "Guest", 0, 0, 0, 0, 0)};
    snapshot.messages = {{1, "Ann: form up at the north uplink", 192, {}},
                         {2, "Dee: gg, rematch later?", 139, {}},
                         {3, "The server restarts in 10 minutes.", 5, {}}};
    snapshot.own_team = ownTeam;
    snapshot.map_width = 4096.0f;
    snapshot.map_height = 4096.0f;
    return snapshot;
}

// An 8-bit picture of the land for the entry map: grass, a river and a ridge.
const client::assets::Bitmap& MapImage() {
    // Built once on first call and kept for the program's life, so the address that EntrySnapshot
    // stores in map_image stays valid.
    static const client::assets::Bitmap image = [] {
        constexpr std::uint32_t kSide = 64;
        client::assets::Bitmap bitmap;
        std::vector<std::uint8_t> indices(kSide * kSide);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                // The river band moves one column for every three rows. For example, x = 31, y = 0
                // gives 31, which falls in 30..32 and becomes water.
                const std::uint32_t river = (x + y / 3) % 64;
                std::uint8_t index = static_cast<std::uint8_t>(58 + (x * 7 + y * 3) % 5);  // grass
                if (river >= 30 && river <= 32) index = 128;                               // water
                // Rock comes last and overrides grass and water wherever x + y > 100. For example,
                // x = 60, y = 50 gives 88 + (60 ^ 50) % 4 = 88 + 14 % 4 = 90.
                if (x + y > 100) index = static_cast<std::uint8_t>(88 + (x ^ y) % 4);      // rock
                indices[y * kSide + x] = index;
            }
        }
        // The 32-bit pixels are left zeroed; only the index level carries the land.
        bitmap.levels.push_back({kSide, kSide, std::vector<std::uint32_t>(indices.size())});
        bitmap.index_levels.push_back(std::move(indices));
        return bitmap;
    }();
    return image;
}

void ServerPrompt(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    // The menu goes straight to the failed state with a long message and no connect attempt.
    menu.OnConnectionState(ui::kLobbyConnectionFailed,
                           "Cannot connect to game.example:2627: the server did not answer within 10 seconds. Check "
                           "the address and your connection, then try again.",
                           0);
    menu.Draw(canvas, {}, 1000, true, nullptr, false);
}

void PasswordPrompt(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    menu.Connect("game.example:2627");
    menu.OnConnectionState(ui::kLobbyEnterHandle, "", 0);
    ui::UiInput enter;
    enter.kind = ui::kUiKey;
    enter.key = ui::kUiKeyEnter;
    enter.key_name = "enter";
    enter.down = true;
    // Enter is sent while the handle prompt is up. The text is typed only after the state moves to
    // the password prompt.
    menu.HandleInput(enter, 0);
    menu.OnConnectionState(ui::kLobbyEnterPassword, "", 0);
    Type(menu, "hunter2");
    Point(menu, 260, 330);
    menu.Draw(canvas, {}, 1000, true, nullptr, false);
}

void ReplayBrowserPage2(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    // The screen is set directly and the opening prompt closed, so the replay list is drawn
    // without a connection.
    menu.screen = ui::LobbyMenu::kReplayBrowser;
    menu.prompt.Close();
    for (int i = 1; i <= 15; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "match-2026-12-%02d-melee.qxreplay", i);
        menu.replayFiles.push_back(std::filesystem::path("Replays") / name);
    }
    // The selection is zero-based, so 13 picks the fourteenth of the fifteen files.
    menu.replaySelection = 13;
    menu.Draw(canvas, {}, 1000, false, nullptr, false);
}

void TeamsMidFade(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    menu.OnConnectionState(ui::kLobbyReady, "", 0);
    // The first draw sees own_team 0. SetTeam at 2000 ms and the draw with own_team 1 follow, and
    // the kept picture is the third draw, at 2250.
    menu.Draw(canvas, Match(0), 1000, false, nullptr, false);
    // The server puts the player on the first team; 250 ms into its flash.
    menu.SetTeam(1, 2000);
    menu.Draw(canvas, Match(1), 2000, false, nullptr, false);
    Point(menu, 590, 470);  // over the ranked slot: lit
    menu.Draw(canvas, Match(1), 2250, true, nullptr, false);
}

ui::LobbySnapshot EntrySnapshot(std::uint64_t respawnTime) {
    // This builds on the team-1 match. Only respawn_time varies between callers: 9400 ms for the
    // entry page and 1000 ms for the banner.
    ui::LobbySnapshot snapshot = Match(1);
    snapshot.map_image = &MapImage();
    snapshot.spawn_points = {{11, 1, 800.0f, 900.0f, 0.0f},
                             {12, 1, 1400.0f, 600.0f, 0.0f},
                             {21, 2, 3300.0f, 3500.0f, 0.0f},
                             {31, 0, 2000.0f, 2100.0f, 0.0f}};
    const struct {
        std::int32_t id, kind, team;
        float x, y;
    } vehicles[] = {{101, 0, 1, 900.0f, 1000.0f},
                    {102, 1, 1, 1800.0f, 1500.0f},
                    {201, 0, 2, 3100.0f, 3300.0f},
                    {202, 3, 2, 2600.0f, 2800.0f},
                    {203, 21, 2, 3000.0f, 3000.0f}};
    for (const auto& vehicle : vehicles) {
        ui::HudEntity entity;
        entity.id = vehicle.id;
        entity.unitKind = vehicle.kind;
        entity.team = vehicle.team;
        entity.position = {vehicle.x, vehicle.y, 20.0f};
        // Vehicles go into the snapshot's HUD entity list at height 20 beside the spawn points.
        snapshot.hud.entities.push_back(entity);
    }
    snapshot.respawn_time = respawnTime;
    return snapshot;
}

void EntryPage(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    menu.OnConnectionState(ui::kLobbyReady, "", 0);
    menu.screen = ui::LobbyMenu::kEntry;
    const ui::LobbySnapshot snapshot = EntrySnapshot(9400);
    // The snapshot is given before the pointer moves. The loop then advances 26 times, 80 ms
    // apart, from 1000 to 3000 ms.
    menu.Update(snapshot, 1000);
    Point(menu, 357, 271);                                                     // on the first own spawn point: it glows
    for (std::uint64_t now = 1000; now <= 3000; now += 80) menu.Advance(now);  // a few animation steps
    menu.Draw(canvas, snapshot, 3000, true, nullptr, false);
}

void RankedBanner(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    ui::LobbyMenu menu(resources, "game.example:2627", "Ann", {}, {}, ui::MakeEntryMap());
    menu.OnConnectionState(ui::kLobbyReady, "", 0);
    menu.screen = ui::LobbyMenu::kEntry;
    menu.vehicle = 1;
    // The banner is shown at 4000 ms and drawn 1000 ms later, with vehicle 1 already chosen.
    menu.ShowRankedResult("RANKED VICTORY 2-1 | Rating 1512", 4000);
    menu.Draw(canvas, EntrySnapshot(1000), 5000, false, nullptr, false);
}

}  // namespace

// Appends the six lobby menu scenes in a fixed order.
void AppendLobbyMenuScenes(std::vector<ReferenceScene>& scenes) {
    scenes.push_back({"menu-server-prompt", ServerPrompt});
    scenes.push_back({"menu-password-prompt", PasswordPrompt});
    scenes.push_back({"menu-replay-browser", ReplayBrowserPage2});
    scenes.push_back({"menu-teams", TeamsMidFade});
    scenes.push_back({"menu-entry", EntryPage});
    scenes.push_back({"menu-ranked-banner", RankedBanner});
}

}  // namespace quarrix::tools
