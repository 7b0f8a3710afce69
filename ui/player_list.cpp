/*
 * Builds and draws the player list. BuildPlayerListSnapshot copies each player in the session's
 * player order into a PlayerListRow with score, vehicle, carried cargo and uplink role, so drawing
 * needs no session. PlayerList then lays the rows out: RowsPerPage sets the page size from the
 * canvas height, and PageCount with a clamped page picks which rows show. DrawBothTeams puts the
 * two teams side by side with short rows, while DrawTeam shows only the own team with extended
 * rows. DrawPageFooter adds a page line when there is more than one page.
 */
#include "ui/player_list.h"

#include <algorithm>
#include <cstdio>

#include "base/protected_text.h"
#include "net/connection.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "session/unit_kinds.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

// Protected text ids used for the status column.
constexpr std::uint32_t kUplinkCarrierText = 507;
constexpr std::uint32_t kCommanderText = 508;
constexpr std::uint32_t kEnemyUplinkRoleText = 292;
// Y of the column titles; rows start at kFirstRowY and step down by the font's cell height.
constexpr std::int32_t kTitleY = 30;
constexpr std::int32_t kFirstRowY = 50;

int ListRamp(std::int32_t team) {
    // Teams 1 and 2 have their own ramps; any other team uses ramp 1.
    return team == 1 ? 15 : team == 2 ? 11 : 1;
}

std::string CarriedName(std::uint32_t item) {
    // The captured cargo item is checked first, so it wins even when its value is below 12. Items
    // 0..11 are named by object type, and anything else reads "Unknown".
    if (item == kCapturedCargoItem) return ProtectedTextString(kCapturedCargoText);
    if (item < 12) return ObjectTypeName(item);
    return "Unknown";
}

CellSize Cell(UiResources& resources) {
    return resources.FontCellSize(kSmallFont);
}

std::int32_t TextWidth(const std::string& text, std::int32_t cellWidth) {
    // The width assumes one fixed-width cell per byte of text.
    return static_cast<std::int32_t>(text.size()) * cellWidth;
}

const std::string& TeamName(const PlayerListSnapshot& snapshot, std::int32_t team) {
    // Teams other than 1 and 2 use the name in slot 0.
    return team == 1 || team == 2 ? snapshot.teamNames[static_cast<std::size_t>(team)] : snapshot.teamNames[0];
}

}  // namespace

std::uint32_t PlayerListSnapshot::PageCount(std::int32_t team, std::uint32_t rowsPerPage) const {
    const auto count = static_cast<std::uint32_t>(
        std::count_if(rows.begin(), rows.end(), [team](const PlayerListRow& row) { return row.team == team; }));
    // A rows-per-page value below 1 counts as 1. An empty team still has one page, and 17 rows at
    // 8 per page give (17 + 7) / 8 = 3 pages.
    const std::uint32_t perPage = std::max<std::uint32_t>(rowsPerPage, 1);
    return std::max<std::uint32_t>((count + perPage - 1) / perPage, 1);
}

PlayerListSnapshot BuildPlayerListSnapshot(const GameSession& session) {
    PlayerListSnapshot snapshot;
    snapshot.ownPlayer = session.OwnPlayerId();
    snapshot.ownTeam = session.OwnTeam();
    snapshot.inGame = session.ConnectionOf().GetState() == net::ConnectionState::Ready;
    // Slots 1 and 2 take the first text of the session's teams 0 and 1; slot 0 keeps the
    // snapshot's default.
    for (std::size_t i = 0; i < 2; ++i) snapshot.teamNames[i + 1] = session.Teams().teams[i].texts[0];

    const auto& uplinks = session.Uplinks();
    const std::int32_t ownTeam = snapshot.ownTeam;
    for (const std::uint32_t id : session.PlayerOrder()) {
        // at() throws if PlayerOrder names an id that Players() lacks.
        const PlayerEntry& player = session.Players().at(id);
        PlayerListRow row;
        row.player = static_cast<std::int32_t>(id);
        row.team = static_cast<std::int32_t>(player.team);
        row.name = player.name;
        row.label = player.second_text;
        row.kills = static_cast<std::int32_t>(player.kills);
        row.deaths = static_cast<std::int32_t>(player.deaths);
        row.currentKills = static_cast<std::int32_t>(player.current_kills);
        const auto vehicle = session.PlayerVehicles().find(id);
        // Only a player with a vehicle entry counts as in play; all others keep the row's
        // defaults.
        if (vehicle != session.PlayerVehicles().end()) {
            row.inPlay = true;
            row.entity = static_cast<std::int32_t>(vehicle->second);
            const auto cargo = session.Cargo().find(id);
            if (cargo != session.Cargo().end() && cargo->second.carrying)
                row.carrying = CarriedName(cargo->second.item);
            // An entity of −1 marks an in-play player without a unit. Roles are shown only when
            // the own team is 1 or 2, which makes 3 − ownTeam the other team.
            if (row.entity != -1 && (ownTeam == 1 || ownTeam == 2)) {
                const auto& own = uplinks[static_cast<std::size_t>(ownTeam)];
                const auto& other = uplinks[static_cast<std::size_t>(3 - ownTeam)];
                const auto entity = static_cast<std::uint32_t>(row.entity);
                // Element 1 of an uplink record is matched against the entity, and element 2
                // chooses the own-side text; any value other than 2 or 3 leaves the status empty.
                if (own[1] == entity) {
                    if (own[2] == 2) row.status = ProtectedTextString(kUplinkCarrierText);
                    if (own[2] == 3) row.status = ProtectedTextString(kCommanderText);
                } else if (other[1] == entity) {
                    row.status = ProtectedTextString(kEnemyUplinkRoleText);
                }
            }
        }
        snapshot.rows.push_back(std::move(row));
    }
    return snapshot;
}

std::string PlayerScoreText(const PlayerListRow& row) {
    char text[64];
    // The ratio is printed only with at least one death, so there is no division by zero: 3
    // current kills, 9 kills and 4 deaths print " 3 2.25".
    if (row.deaths != 0) {
        std::snprintf(text, sizeof text, "%2d %4.2f", row.currentKills,
                      static_cast<double>(row.kills) / static_cast<double>(row.deaths));
    } else {
        std::snprintf(text, sizeof text, "%2d", row.currentKills);
    }
    return text;
}

std::uint32_t PlayerList::RowsPerPage(Canvas& canvas, UiResources& resources) {
    const std::int32_t ch = Cell(resources).height;
    // Cell heights below 2 count as a 1-unit line so the division stays valid, and 80 units are
    // left out for the space above the rows and the footer. A height of 480 with a cell of 10
    // gives 40 rows.
    const std::int32_t line = ch < 2 ? 1 : ch;
    const std::int32_t rows = (static_cast<std::int32_t>(canvas.Height()) - 80) / line;
    return static_cast<std::uint32_t>(std::max(rows, 1));
}

std::int32_t PlayerList::DrawRow(Canvas& canvas, UiResources& resources, const PlayerListRow& row,
                                 std::int32_t highlightedPlayer, std::int32_t x, std::int32_t y, bool extended,
                                 std::int32_t extraGap) {
    const CellSize cell = Cell(resources);
    const bool highlighted = row.player == highlightedPlayer;
    // In play, a row is at 0.75 brightness, or 1.0 when highlighted; out of play it is at 0.25, or
    // 0.5 when highlighted.
    const double brightness = row.inPlay ? (highlighted ? 1.0 : 0.75) : (highlighted ? 0.5 : 0.25);
    std::uint8_t color = RampColor(ListRamp(row.team), brightness);
    // Extended rows of players who carry cargo or hold a role switch to ramp 18.
    if (extended && row.inPlay && (!row.carrying.empty() || !row.status.empty())) {
        color = RampColor(18, highlighted ? 0.95 : 0.75);
    }
    canvas.DrawText(resources, kSmallFont, x, y, row.name, color);
    // The label starts half a cell after the name: a 6-character name with 8-wide cells puts it at
    // 52.
    const auto labelX = static_cast<std::int32_t>((static_cast<double>(row.name.size()) + 0.5) * cell.width);
    canvas.DrawText(resources, kSmallFont, x + labelX, y, row.label, RampColor(6, 0.75));
    canvas.DrawText(resources, kSmallFont, x + 27 * cell.width, y, PlayerScoreText(row), color);
    if (extended && row.inPlay) {
        // extraGap shifts the extended columns right; a dead player's "(dead)" text pushes the
        // rest to column 43.
        std::int32_t v = x + 36 * cell.width + extraGap;
        if (row.entity == -1) {
            canvas.DrawText(resources, kSmallFont, v, y, "(dead)", RampColor(1, 0.85));
            v = x + 43 * cell.width + extraGap;
        }
        if (!row.carrying.empty()) {
            canvas.DrawText(resources, kSmallFont, v, y, row.carrying, color);
            // The carried name gets 17 cells before the status text.
            v += 17 * cell.width;
        }
        canvas.DrawText(resources, kSmallFont, v, y, row.status, color);
    }
    // The cell height is returned so the caller can advance y by one line.
    return cell.height;
}

void PlayerList::DrawColumn(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                            std::int32_t team, std::int32_t x, std::int32_t width, std::int32_t rowX,
                            std::uint32_t page, std::uint32_t rowsPerPage) {
    const CellSize cell = Cell(resources);
    const std::string& title = TeamName(snapshot, team);
    canvas.DrawText(resources, kSmallFont, x + (width - TextWidth(title, cell.width)) / 2, kTitleY, title,
                    RampColor(ListRamp(team), 0.85));
    // The page range is computed in 64 bits so page × rows cannot overflow; i counts only this
    // team's rows.
    const std::uint64_t first = static_cast<std::uint64_t>(page) * rowsPerPage;
    const std::uint64_t end = first + rowsPerPage;
    std::uint64_t i = 0;
    std::int32_t y = kFirstRowY;
    for (const PlayerListRow& row : snapshot.rows) {
        if (row.team != team) continue;
        if (i >= first && i < end) y += DrawRow(canvas, resources, row, snapshot.ownPlayer, rowX, y, false, 0);
        ++i;
    }
}

void PlayerList::DrawBothTeams(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                               std::uint32_t page) {
    const std::uint32_t rows = RowsPerPage(canvas, resources);
    const std::uint32_t pages = std::max(snapshot.PageCount(1, rows), snapshot.PageCount(2, rows));
    // Both columns share one page, clamped to the larger team's last page, so a page number that
    // is too high shows the last page.
    const std::uint32_t p = std::min(pages - 1, page);
    const auto half = static_cast<std::int32_t>(canvas.Width() / 2);
    // The left column spans from x 0 and the right column from the middle; rows start 20 units
    // into each column.
    DrawColumn(canvas, resources, snapshot, 1, 0, half, 20, p, rows);
    DrawColumn(canvas, resources, snapshot, 2, half, half, half + 20, p, rows);
    DrawPageFooter(canvas, resources, p, pages);
}

void PlayerList::DrawTeam(Canvas& canvas, UiResources& resources, const PlayerListSnapshot& snapshot,
                          std::uint32_t page) {
    const std::int32_t team = snapshot.ownTeam;
    // Nothing is drawn outside a ready connection or for a team outside 0..2.
    if (!snapshot.inGame || team < 0 || team > 2) return;
    const CellSize cell = Cell(resources);
    const auto width = static_cast<std::int32_t>(canvas.Width());
    const std::string& title = TeamName(snapshot, team);
    canvas.DrawText(resources, kSmallFont, (width - TextWidth(title, cell.width)) / 2, kTitleY, title,
                    RampColor(ListRamp(team), 0.85));
    // b is the width left after 65 cells. The gap is b − 40, capped at 100, and 0 when that is 1
    // or less: width 640 with 8-wide cells gives b 120 and a gap of 80.
    const std::int32_t b = width - 65 * cell.width;
    const std::int32_t gap = b - 40 <= 1 ? 0 : std::min(b - 40, 100);
    const std::uint32_t rows = RowsPerPage(canvas, resources);
    const std::uint32_t pages = snapshot.PageCount(team, rows);
    const std::uint32_t p = std::min(pages - 1, page);
    const std::uint64_t first = static_cast<std::uint64_t>(p) * rows;
    // Rows start halfway into b minus the gap, which is x 20 in that example.
    const std::int32_t x = (b - gap) / 2;
    std::uint64_t i = 0;
    std::int32_t y = kFirstRowY;
    for (const PlayerListRow& row : snapshot.rows) {
        if (row.team != team) continue;
        if (i >= first && i < first + rows) y += DrawRow(canvas, resources, row, snapshot.ownPlayer, x, y, true, gap);
        ++i;
    }
    DrawPageFooter(canvas, resources, p, pages);
}

void PlayerList::DrawPageFooter(Canvas& canvas, UiResources& resources, std::uint32_t page, std::uint32_t pages) {
    // A single page needs no footer; shown page numbers count from 1.
    if (pages <= 1) return;
    const std::string text = "Page " + std::to_string(page + 1) + "/" + std::to_string(pages) + "  PgUp/PgDn";
    canvas.DrawText(resources, kSmallFont, 20, static_cast<std::int32_t>(canvas.Height()) - 25, text,
                    RampColor(1, 0.85));
}

}  // namespace quarrix::client::ui
