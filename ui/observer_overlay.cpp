/*
 * Builds and draws the observer's overlay. Arrange turns the session, the observer camera and an
 * optional target into a Layout of positioned texts plus one backdrop rectangle, using TeamRoster
 * to pick each team's page of players. PlayerAt calls TeamRoster with the same geometry to map a
 * point back to a player, so the two must stay in step. Draw draws the reticle and, during a
 * replay, the followed unit's own target panel. It then draws the roster texts, the labels over
 * visible vehicles from DrawUnitLabels, the backdrop, and finally the panel texts over them.
 */
#include "ui/observer_overlay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "session/game_session.h"
#include "session/observer_camera.h"
#include "session/unit_kinds.h"
#include "ui/shaded_palette.h"
#include "ui/target_overlay.h"

namespace quarrix::client {
namespace {

constexpr std::uint8_t kTextColor = 1;
constexpr std::uint8_t kPanelColor = 14;
constexpr std::int32_t kScreenHeight = 480;
constexpr std::int32_t kRosterTop = 60;
// This is the number of players per roster page; PlayerAt's hit area spans exactly these rows
// under each column title.
constexpr std::size_t kRosterRows = 8;
constexpr std::int32_t kRosterWidth = 180;
// Roster names are cut to this many characters.
constexpr std::size_t kNameLength = 14;
// A unit's energy is shown only when this bit of its written_mask is set; otherwise the text reads
// "--".
constexpr std::uint32_t kEnergyGroupBit = 0x80;

std::uint8_t RosterTeamColor(std::uint32_t team) {
    // Teams 1 and 2 each get their own ramp; any other team falls back to ramp 1.
    const int ramp = team == 1 ? 15 : team == 2 ? 11 : 1;
    return ui::RampColor(ramp, 0.85);
}

std::string_view TeamName(std::uint32_t team) {
    // Every team other than 1, including 0, is named AZURE.
    return team == 1 ? "CRIMSON" : "AZURE";
}

std::string_view TeamFilterName(std::int32_t filter) {
    // Filter 0, or any value other than 1 or 2, reads as both teams.
    return filter == 1 ? "CRIMSON" : filter == 2 ? "AZURE" : "BOTH TEAMS";
}

// The player's current vehicle when it lives and is present.
const Entity* LiveVehicle(const GameSession& session, std::uint32_t playerId) {
    const auto vehicle = session.PlayerVehicles().find(playerId);
    if (vehicle == session.PlayerVehicles().end()) return nullptr;
    const Entity* entity = session.World().Find(static_cast<std::int32_t>(vehicle->second));
    // A vehicle whose entity is missing, not present or at zero health counts as not live, so its
    // roster row reads "waiting".
    return entity != nullptr && entity->Present() && entity->health > 0.0f ? entity : nullptr;
}

// A team's roster column: its players in player-table order and the first
// one of the page of kRosterRows that holds the followed player.
struct RosterPage {
    // These point at the session's player entries, so a page must not outlive changes to that
    // table.
    std::vector<const PlayerEntry*> players;
    // Index of the first player shown; it is always a multiple of kRosterRows.
    std::size_t start = 0;
    // Left edge of the column in interface units.
    std::int32_t x = 0;
};

RosterPage TeamRoster(const GameSession& session, const ObserverCamera& observer, std::uint32_t team,
                      std::int32_t width) {
    RosterPage page;
    for (const auto& [id, player] : session.Players()) {
        // Players keep the order in which session.Players() iterates.
        if (player.team == team) page.players.push_back(&player);
    }
    // Team 1 sits at x 10. The other column is right-aligned but never left of 320: width 640
    // gives max(460, 320) = 460, while width 400 gives 320.
    page.x = team == 1 ? 10 : std::max(width - kRosterWidth, 320);
    const auto followed = static_cast<std::uint32_t>(observer.FollowedPlayer());
    for (std::size_t i = 0; i < page.players.size(); ++i) {
        if (observer.FollowedPlayer() != 0 && page.players[i]->player_id == followed) {
            // The start rounds the followed player's index down to its page: with 8 rows, index 11
            // gives start 8 and shows players 9-16. With no followed player on this team, the
            // start stays 0.
            page.start = i / kRosterRows * kRosterRows;
        }
    }
    return page;
}

}  // namespace

std::string FormatPercent(float value) {
    // Values below 0 read "0%" and values above 1 read "100%".
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    // Adding 0.5 before truncating rounds half up: 0.456 becomes 46.1, which prints as "46%".
    const float scaled = clamped * 100.0f + 0.5f;
    return std::to_string(static_cast<std::int32_t>(scaled)) + "%";
}


ObserverOverlay::Layout ObserverOverlay::Arrange(const GameSession& session, const ObserverCamera& observer,
                                                 std::int32_t width, std::int32_t lineHeight,
                                                 const ui::TargetInfo* unitTarget) {
    Layout layout;
    // A hidden overlay gives an empty layout with panelStart 0, so Draw has no texts to draw.
    if (!observer.OverlayShown()) return layout;
    const std::int32_t h = lineHeight;
    auto add = [&layout](std::int32_t x, std::int32_t y, std::string text, std::uint8_t color) {
        layout.texts.push_back({x, y, std::move(text), color});
    };

    // Following either a player or a single entity counts as a chase for the mode name.
    const bool following = observer.FollowedPlayer() != 0 || observer.FollowedEntityId() != 0;
    const std::string_view mode =
        following ? (observer.FirstPerson() ? "FIRST PERSON" : "THIRD PERSON") : "FREE FLIGHT";
    add(10, 8, "OBSERVER | " + std::string(mode) + " | " + std::string(TeamFilterName(observer.TeamFilter())),
        kTextColor);
    add(10, h + 10, "PgUp/PgDn: player   F2: first/third person   Backspace: free flight", kTextColor);
    // The third help line differs between replay playback and live observing.
    add(10, 2 * h + 12,
        session.ReplayPlayback() ? "F1: teams  Shift 1-9: save  1-9: follow  Wheel: speed  F10: cinema"
                                 : "T: team filter   +/-: orbit distance   H: clean view",
        kTextColor);

    const auto followed = static_cast<std::uint32_t>(observer.FollowedPlayer());
    for (const std::uint32_t team : {1u, 2u}) {
        const RosterPage page = TeamRoster(session, observer, team, width);
        const std::vector<const PlayerEntry*>& players = page.players;
        const std::size_t n = players.size();
        const std::int32_t x = page.x;
        const std::size_t start = page.start;
        const std::uint8_t color = RosterTeamColor(team);
        add(x, kRosterTop, std::string(TeamName(team)) + " (" + std::to_string(n) + ")", color);
        // k counts from 1 so that row k sits k lines below the title. The second test stops at the
        // last player of a short final page.
        for (std::size_t k = 1; k <= kRosterRows && start + k - 1 < n; ++k) {
            const PlayerEntry& player = *players[start + k - 1];
            const bool isFollowed = observer.FollowedPlayer() != 0 && player.player_id == followed;
            const Entity* vehicle = LiveVehicle(session, player.player_id);
            std::string row = isFollowed ? "> " : "  ";
            row += player.name.substr(0, kNameLength);
            row += ' ';
            row += vehicle != nullptr ? FormatPercent(vehicle->health) : "waiting";
            add(x, kRosterTop + static_cast<std::int32_t>(k) * h, std::move(row), color);
        }
        // The counter appears only when the team fills more than one page, one line plus 18 below
        // the eighth row: 11 players on the page starting at 8 read "Players 9-11 / 11".
        if (n >= kRosterRows + 1) {
            add(x, 9 * h + 78,
                "Players " + std::to_string(start + 1) + "-" + std::to_string(std::min(n, start + kRosterRows)) +
                    " / " + std::to_string(n),
                kTextColor);
        }
    }

    // Texts from this index on belong to the followed player's panel, which Draw puts after the
    // unit labels and the backdrop.
    layout.panelStart = layout.texts.size();
    const auto player = session.Players().find(followed);
    // Without a followed player in the table, the layout ends after the rosters and has no fill.
    if (observer.FollowedPlayer() == 0 || player == session.Players().end()) return layout;
    const PlayerEntry& info = player->second;
    // Five rows a line apart: name, score, unit, its target, key help.
    const std::int32_t b = 462 - 5 * h;
    // The backdrop starts four units above the first panel row and reaches the bottom of the
    // 480-tall screen.
    layout.fills.push_back({8, b - 4, width - 9, kScreenHeight - 1});
    add(14, b, info.name + " " + info.second_text + " | " + std::string(TeamName(info.team)),
        RosterTeamColor(info.team));
    add(14, b + h,
        "Kills " + std::to_string(info.kills) + "  Deaths " + std::to_string(info.deaths) + "  Score " +
            std::to_string(static_cast<std::int64_t>(info.first_ordering_value)),
        kTextColor);
    // A followed player with no unit yet gives 0, which ends the panel after its first two rows.
    const std::int32_t unitId = observer.FollowedEntity(session);
    if (unitId == 0) {
        add(14, b + 2 * h, "Waiting for spawn / vehicle data", kTextColor);
        return layout;
    }
    // The unit is dereferenced without a null check, so a non-zero id from FollowedEntity must
    // resolve in the world.
    const Entity& unit = *session.World().Find(unitId);
    const Vec3& v = unit.velocity;
    // Speed is the velocity's length, later truncated to whole metres per second.
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    add(14, b + 2 * h,
        UnitDisplayName(unit.unit_kind) + " | Hull " + FormatPercent(unit.health) + " | Energy " +
            ((unit.written_mask & kEnergyGroupBit) != 0 ? FormatPercent(unit.energy) : std::string("--")) +
            " | Speed " + std::to_string(static_cast<std::int64_t>(speed)) + " m/s",
        kTextColor);
    if (unitTarget != nullptr) {
        std::string line = ui::FormatTargetText(*unitTarget);
        // The description and the extra line are each appended after two spaces, but only when
        // they are non-empty.
        for (const std::string* part : {&unitTarget->description, &unitTarget->extraLine}) {
            if (!part->empty()) line += "  " + *part;
        }
        add(14, b + 3 * h, std::move(line), kTextColor);
    }
    add(14, b + 4 * h, "Mouse/arrows: orbit   PgUp/PgDn/F: chase behind vehicle.", kTextColor);
    return layout;
}

std::int32_t ObserverOverlay::PlayerAt(const GameSession& session, const ObserverCamera& observer, std::int32_t x,
                                       std::int32_t y, std::int32_t width, std::int32_t rowHeight) {
    if (!observer.OverlayShown() || rowHeight <= 0) return 0;
    if (y < kRosterTop + rowHeight || y >= kRosterTop + (static_cast<std::int32_t>(kRosterRows) + 1) * rowHeight) {
        return 0;
    }
    for (const std::uint32_t team : {1u, 2u}) {
        const RosterPage page = TeamRoster(session, observer, team, width);
        if (x < page.x || x >= page.x + kRosterWidth) continue;
        const std::size_t row = page.start + static_cast<std::size_t>((y - kRosterTop) / rowHeight) - 1;
        return row < page.players.size() ? static_cast<std::int32_t>(page.players[row]->player_id) : 0;
    }
    return 0;
}

void ObserverOverlay::Draw(ui::Canvas& canvas, ui::UiResources& resources, GameSession& session,
                           const ui::HudSnapshot& snapshot, const ObserverCamera& observer, std::uint64_t timeMs) {
    const std::int32_t unitId = observer.FollowedEntity(session);
    const Entity* unit = unitId != 0 ? session.World().Find(unitId) : nullptr;
    const bool replay = session.ReplayPlayback();

    // The reticle needs a first-person chase of a known unit; during a replay it is drawn even
    // while the overlay is hidden.
    if ((observer.OverlayShown() || replay) && observer.Chase() && observer.FirstPerson() && unit != nullptr) {
        canvas.DrawReticle(resources, unit->unit_kind, kScreenHeight);
    }

    // The followed unit's own target overlay during a replay; live, the
    // frame's snapshot already targets for it.
    std::optional<ui::TargetInfo> unitTarget = snapshot.target;
    // The copy points targeting at the followed unit: its id, its team (negative teams become 0)
    // and its position at render time. Update then fills view.target using the unit's stack_value.
    if (replay && unit != nullptr) {
        ui::HudSnapshot view = snapshot;
        view.viewedEntity = static_cast<std::uint32_t>(unitId);
        view.team = static_cast<std::uint32_t>(std::max(unit->team, 0));
        view.position = unit->PositionAt(session.RenderTime());
        ui::TargetInfo::Update(view, session, unit->stack_value, timeMs);
        ui::DrawRadarPanel(canvas, resources, view, kScreenHeight);
        unitTarget = view.target;
    }
    // Everything below needs the overlay shown; the replay's radar panel above is drawn either
    // way.
    if (!observer.OverlayShown()) return;

    const Layout layout = Arrange(session, observer, static_cast<std::int32_t>(canvas.Width()),
                                  resources.FontCellSize(ui::kSmallFont).height, unitTarget ? &*unitTarget : nullptr);
    auto drawTexts = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Text& text = layout.texts[i];
            canvas.DrawTextWithShadow(resources, text.x, text.y, text.text, text.color);
        }
    };
    // Order matters here. Roster texts come first, then the unit labels, then the panel fill,
    // which covers any labels behind it, and last the panel texts on top of it.
    drawTexts(0, layout.panelStart);
    DrawUnitLabels(canvas, resources, session, snapshot, timeMs);
    for (const ui::Rect& fill : layout.fills) canvas.FillRect(fill, kPanelColor);
    drawTexts(layout.panelStart, layout.texts.size());
}

void ObserverOverlay::DrawUnitLabels(ui::Canvas& canvas, ui::UiResources& resources, GameSession& session,
                                     const ui::HudSnapshot& snapshot, std::uint64_t timeMs) {
    const auto width = static_cast<float>(canvas.Width());
    const double renderTime = session.RenderTime();
    std::vector<std::int32_t> labelled;
    for (const auto& [id, entity] : session.World().Entities()) {
        const std::int32_t kind = entity.unit_kind;
        // Only unit kinds 0, 1 and 3 that are alive, present and not the viewed entity get labels;
        // the negated health test also skips NaN health.
        if ((kind != 0 && kind != 1 && kind != 3) || !(entity.health > 0.0f) || !entity.Present() ||
            static_cast<std::uint32_t>(id) == snapshot.viewedEntity) {
            continue;
        }
        const Vec3 at = entity.PositionAt(renderTime);
        const ProjectedPoint point = Camera::Project({at[0], at[1], at[2]}, snapshot.camera);
        // A label is kept only when its point lies in front of the camera, has finite coordinates
        // and falls inside the canvas width and the 480-unit height.
        if (point.depth > 0.0f && std::isfinite(point.screen_x) && std::isfinite(point.screen_y) &&
            point.screen_x >= 0.0f && point.screen_x < width && point.screen_y >= 0.0f &&
            point.screen_y < static_cast<float>(kScreenHeight)) {
            labelled.push_back(id);
        }
    }
    if (labelled.empty()) return;
    // One copy serves every label: the update replaces only its target.
    ui::HudSnapshot view = snapshot;
    for (const std::int32_t id : labelled) {
        // Each Update overwrites view.target for this id, so that id's panel must be drawn before
        // the next Update.
        ui::TargetInfo::Update(view, session, id, timeMs);
        ui::DrawRadarPanel(canvas, resources, view, kScreenHeight);
    }
}

}  // namespace quarrix::client
