#pragma once
// The two player lists shown while a key is held: both teams' rosters side by
// side, or, during a game, the own team alone with what each team-mate
// carries and their uplink role. The game loop takes a snapshot of the
// session each frame it shows one, darkens the world, clears the overlay
// canvas and draws the list; it keeps the page number, which the drawing
// clamps to the pages that exist. All text is UI font 1.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::client {
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::ui {

struct PlayerListRow {
    std::int32_t player = 0;
    std::int32_t team = 0;
    std::int32_t entity = -1;  // the player's vehicle, -1 none
    std::string name;
    std::string label;     // the second text of the player record, shown after the name
    std::string carrying;  // the name of what the player carries
    std::string status;    // the player's uplink role
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t currentKills = 0;
    bool inPlay = false;  // the session maps the player to a vehicle

    friend bool operator==(const PlayerListRow&, const PlayerListRow&) = default;
};

struct PlayerListSnapshot {
    std::array<std::string, 3> teamNames;  // index = team; 0 stays empty
    std::vector<PlayerListRow> rows;       // in the session's player order
    std::int32_t ownPlayer = 0;
    std::int32_t ownTeam = 0;
    bool inGame = false;

    // The pages of that team's rows, at least 1.
    std::uint32_t PageCount(std::int32_t team, std::uint32_t rowsPerPage) const;
};

// Throws std::out_of_range when the session's player order names a player
// without a record.
PlayerListSnapshot BuildPlayerListSnapshot(const GameSession& session);

class PlayerList {
public:
    // Both teams in two columns, with a page footer when there are pages.
    static void DrawBothTeams(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                              std::uint32_t page);
    // The own team with carried items and uplink roles; nothing outside a
    // game or for an observer outside the teams.
    static void DrawTeam(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                         std::uint32_t page);

    // The rows that fit under the title and above the footer, at least 1.
    static std::uint32_t RowsPerPage(Canvas& canvas, UiResources& resources);
    static void DrawColumn(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                           std::int32_t team, std::int32_t x, std::int32_t width, std::int32_t rowX, std::uint32_t page,
                           std::uint32_t rowsPerPage);
    // Returns the row's height (the next row's y is y plus it).
    static std::int32_t DrawRow(Canvas& canvas, UiResources& resources, const PlayerListRow& row,
                                std::int32_t highlightedPlayer, std::int32_t x, std::int32_t y, bool extended,
                                std::int32_t extraGap);
    static void DrawPageFooter(Canvas& canvas, UiResources& resources, std::uint32_t page, std::uint32_t pages);
};

// The kill column of a row: the current kills right-aligned in two
// characters, then, when the player has deaths, kills / deaths to two
// decimals.
std::string PlayerScoreText(const PlayerListRow& row);

}  // namespace quarrix::client::ui
