// TacticalMap: the read model built from the session, the state that follows
// it, the view's geometry and transforms, and the hit tests.
#include "ui/tactical_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "net/protocol/decoder.h"
#include "session/game_session.h"

namespace quarrix::client::ui {
namespace {

// Kind 21 is the kind in the legend's Starships row. Starships get their own hit-test priority and
// are shown in the commander panels regardless of the filters.
constexpr std::int32_t kStarshipKind = 21;
constexpr std::int32_t kFirstBuildableKind = 25;
constexpr std::int32_t kLastBuildableKind = 36;
constexpr std::int32_t kBombardmentBit = 12;
constexpr std::uint32_t kUplinkInUse = 3;
constexpr std::uint32_t kUplinkReady = 1;
// The bounds are inclusive, so the embedded view is 320 by 320 pixels.
constexpr Rect kEmbeddedView{303, 16, 622, 335};
// The open legend list: x range, and how far above and below an entry's top it reaches.
constexpr std::int32_t kListLeft = 162;
constexpr std::int32_t kListRight = 299;
constexpr std::int32_t kListAbove = 4;
constexpr std::int32_t kListBelow = 19;
// The entries of an open list are 23 pixels apart.
constexpr std::int32_t kListStep = 23;
constexpr std::int32_t kPlacementListTop = 238;

// Only the first kindCount entries of a row count. So the zero padding of shorter rows does not
// list kind 0, and the Markers row lists nothing. Kind 0 is listed only through the Vehicles row.
bool ListedInLegend(std::int32_t kind) {
    for (const MapLegendRow& row : kMapLegend) {
        for (std::int32_t i = 0; i < row.kindCount; ++i) {
            if (row.kinds[static_cast<std::size_t>(i)] == kind) return true;
        }
    }
    return false;
}

// A float that becomes a pixel coordinate: truncated, and kept far inside
// the integer range for points that are far away or not finite.
std::int32_t ToPixel(float value) {
    // NaN becomes half of INT_MIN, and huge values become ±1e9. Adding a view origin of a few
    // hundred pixels then cannot overflow, and such points land far outside the view.
    if (std::isnan(value)) return std::numeric_limits<std::int32_t>::min() / 2;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -1.0e9f, 1.0e9f));
}

}  // namespace

// Example: own team 2, whose uplink record names team 2, carried by the own vehicle, in state 3,
// commands. State 1 (ready) does not, and neither does a dead player (ownEntity 0).
bool TacticalMapSnapshot::IsCommander() const {
    return ownEntity > 0 && (ownTeam == 1 || ownTeam == 2) && ownTeam == uplinkTeam &&
           uplinkState == static_cast<std::int32_t>(kUplinkInUse) && ownEntity == uplinkCarrier;
}

TacticalMapSnapshot BuildTacticalMapSnapshot(const GameSession& session, std::uint64_t timeMs) {
    TacticalMapSnapshot out;
    // A dead player gets ownEntity 0. Sync treats this as a change, and it ends command through
    // IsCommander.
    out.ownEntity = session.Gauges().health > 0.0f ? session.OwnVehicleId() : 0;
    out.ownTeam = session.OwnTeam();
    out.grid = MapGrid::FromSession(session);
    for (const server::protocol::BytePair& pair : session.BytePairs().pairs) {
        // Negative counts are stored as 0. The list keeps the session's order, which IsMoveTarget
        // indexes as column x rows + row.
        out.cellPumps.push_back({std::max<std::int32_t>(pair.first, 0), std::max<std::int32_t>(pair.second, 0)});
    }

    // Only teams 1 and 2 index the uplink records. Any other team leaves the uplink fields at 0,
    // so that player never commands.
    if (out.ownTeam == 1 || out.ownTeam == 2) {
        const client::UplinkRecord& uplink = session.Uplinks()[static_cast<std::size_t>(out.ownTeam)];
        out.uplinkTeam = static_cast<std::int32_t>(uplink[0]);
        out.uplinkCarrier = static_cast<std::int32_t>(uplink[1]);
        out.uplinkState = static_cast<std::int32_t>(uplink[2]);
    }
    // Without a live carrier entity, the carrier counts as belonging to the own team.
    out.carrierTeam = out.ownTeam;
    // Carrier id 0 never counts as a carrier. A ready uplink without a carrier entity shows as a
    // starship; otherwise carrierKind keeps its default of 20.
    if (const Entity* carrier = session.World().Find(out.uplinkCarrier); carrier != nullptr && out.uplinkCarrier != 0) {
        out.carrierKind = carrier->unit_kind;
        out.carrierTeam = carrier->team;
    } else if (out.uplinkState == static_cast<std::int32_t>(kUplinkReady)) {
        out.carrierKind = kStarshipKind;
    }
    // Every player's vehicle is scanned. If several players map to the carrier, the last one in
    // map order gives the name.
    if (out.uplinkCarrier > 0) {
        for (const auto& [player, vehicle] : session.PlayerVehicles()) {
            if (vehicle != static_cast<std::uint32_t>(out.uplinkCarrier)) continue;
            if (const auto entry = session.Players().find(player); entry != session.Players().end()) {
                out.carrierName = entry->second.name;
            }
        }
    }
    // The commander name is set only while the uplink is in use. Sync keeps it per team after it
    // clears.
    if (out.uplinkState == static_cast<std::int32_t>(kUplinkInUse)) out.commanderName = out.carrierName;

    const double renderTime = session.RenderTime();
    // Every ship job is visited, but only live entities of the own team are kept. Ids missing from
    // the world are skipped.
    for (const auto& [id, job] : session.Ships()) {
        const Entity* entity = session.World().Find(static_cast<std::int32_t>(id));
        if (entity == nullptr || !(entity->health > 0.0f)) continue;
        TacticalMapShip ship;
        ship.id = static_cast<std::int32_t>(id);
        ship.healthPercent = static_cast<std::int32_t>(job.second_value);
        ship.status = static_cast<std::int32_t>(job.status);
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            ship.jobs[slot].kind = static_cast<std::int32_t>(job.jobs[slot].first_value);
            ship.jobs[slot].remainingMs =
                static_cast<std::int32_t>(std::min<std::uint32_t>(session.ShipJobRemaining(id, slot, timeMs), 0x7FFFFFFF));
        }
        ship.mode = job.mode;
        if (const auto label = session.ObjectTexts().find(id); label != session.ObjectTexts().end()) {
            ship.name = label->second.text;
        }
        const Vec3 position = entity->PositionAt(renderTime);
        ship.x = position[0];
        ship.y = position[1];
        ship.z = position[2];
        // Column and row come from the grid's own mapping of the position at render time.
        ship.column = out.grid.ColumnOf(ship.x);
        ship.row = out.grid.RowOf(ship.y);
        if (entity->team == out.ownTeam) out.ships.push_back(std::move(ship));
    }

    // Without decoder settings, buildMask keeps kDefaultBuildMask and buildMs stays all 0.
    if (const auto& settings = session.ConnectionOf().GetDecoder().Settings()) {
        out.buildMask = 0;
        for (std::size_t k = 0; k < settings->unit_kinds.size() && k < out.buildMs.size(); ++k) {
            const float minutes = settings->unit_kinds[k].build_minutes;
            const auto kind = static_cast<std::int32_t>(k);
            if (minutes > 0.0f) {
                // Kinds 25..36 set bits 0..11; for example, kind 27 sets bit 2. The bombardment
                // job sets bit 12. A kind with a zero or negative build time leaves its bit clear.
                if (kind >= kFirstBuildableKind && kind <= kLastBuildableKind) out.buildMask |= 1 << (kind - 25);
                if (kind == kBombardmentJob) out.buildMask |= 1 << kBombardmentBit;
            }
            // Minutes become milliseconds, so 1.5 becomes 90000. A non-finite result leaves the
            // entry at 0; other results are clamped into 0..INT32_MAX. Only kinds below 41 are
            // read.
            const double ms = static_cast<double>(minutes) * 60.0 * 1000.0;
            if (std::isfinite(ms)) out.buildMs[k] = static_cast<std::int32_t>(std::clamp(ms, 0.0, 2147483647.0));
        }
    }
    return out;
}

// Reset switches on every kind and marker filter, which the members' default of false would not
// do.
TacticalMap::TacticalMap() { Reset(); }

// Zoom, centre, filters, panel state and queued markers are left as they are.
void TacticalMap::ResetInteraction() {
    pointer_x_ = -1;
    pointer_y_ = -1;
    target_entity_ = 0;
    clicked_entity_ = 0;
    open_legend_row_ = -1;
    placing_marker_ = -1;
    dialog_.Close();
}

// buildable_kinds_ and build_slot_kinds_ are left untouched. current_ goes back to a default
// snapshot, whose buildMask is kDefaultBuildMask.
void TacticalMap::Reset() {
    embedded_ = false;
    zoom_ = 1.0f;
    center_x_ = 0.5f;
    center_y_ = 0.5f;
    zoom_mode_ = 0;
    kind_shown_.fill(true);
    marker_shown_.fill(true);
    open_legend_row_ = -1;
    pointer_x_ = -1;
    pointer_y_ = -1;
    target_entity_ = 0;
    clicked_entity_ = 0;
    placing_marker_ = -1;
    dialog_.Close();
    marker_queue_.clear();
    panel_state_ = kPanelMap;
    current_ = TacticalMapSnapshot{};
    for (std::string& name : commander_names_) name.clear();
    selected_ship_ = 0;
    selected_slot_ = -1;
    build_slot_ = -1;
    build_kind_ = 25;
    last_ship_mode_ = 0;
    ship_mode_ = 0;
    move_mode_ = false;
    order_text_.clear();
}

// Both flags compare against the previous snapshot, so they must be computed before current_ is
// overwritten.
void TacticalMap::Sync(const TacticalMapSnapshot& snapshot) {
    const bool changed = snapshot.ownTeam != current_.ownTeam || snapshot.ownEntity != current_.ownEntity;
    const bool becameCommander = snapshot.IsCommander() && !current_.IsCommander();
    current_ = snapshot;

    // Rebuilt on each call from bits 0..11, in kind order. The default mask 5567 sets bits 0-5, 7,
    // 8, 10 and 12. That gives kinds 25-30, 32, 33 and 35 (bit 12 is bombardment), the same list
    // the member starts with.
    buildable_kinds_.clear();
    for (std::int32_t kind = kFirstBuildableKind; kind <= kLastBuildableKind; ++kind) {
        if ((current_.buildMask & (1 << (kind - 25))) != 0) buildable_kinds_.push_back(kind);
    }
    // If the build kind is no longer buildable, it falls back to the first buildable kind. With an
    // empty list, build_kind_ is left unchanged.
    if (!buildable_kinds_.empty() &&
        std::find(buildable_kinds_.begin(), buildable_kinds_.end(), build_kind_) == buildable_kinds_.end()) {
        build_kind_ = buildable_kinds_.front();
    }
    // The build panel cannot stay open when nothing can be built.
    if (buildable_kinds_.empty() && panel_state_ == kPanelBuild) {
        panel_state_ = kPanelShip;
        build_slot_ = -1;
    }
    // Kept per team, so the last commander's name survives after the uplink leaves the in-use
    // state.
    if ((current_.ownTeam == 1 || current_.ownTeam == 2) && !current_.commanderName.empty()) {
        commander_names_[static_cast<std::size_t>(current_.ownTeam)] = current_.commanderName;
    }
    // All ship state is cleared on a new team or vehicle, on lost command, or when no selected
    // ship is in the snapshot. A ship or build panel then falls back to the uplink panel; the map
    // and uplink panels stay as they are.
    if (changed || !Commands() || SelectedShip() == nullptr) {
        selected_slot_ = -1;
        build_slot_ = -1;
        move_mode_ = false;
        selected_ship_ = 0;
        order_text_.clear();
        last_ship_mode_ = 0;
        ship_mode_ = 0;
        if (panel_state_ == kPanelShip || panel_state_ == kPanelBuild) panel_state_ = kPanelUplink;
    }
    // On becoming commander with exactly one ship, that ship is selected. SelectShip then opens
    // the ship panel, because Commands() is now true.
    if (becameCommander && panel_state_ == kPanelUplink && current_.ships.size() == 1) {
        SelectShip(current_.ships.front().id);
    }
    if (const TacticalMapShip* ship = SelectedShip()) {
        // ship_mode_ is overwritten only when the server reports a change. Example: the server
        // mode is 1 and ship_mode_ was set to 3, so 3 is kept. If the server switches to 2,
        // ship_mode_ becomes 2.
        if (ship->mode != last_ship_mode_) {
            last_ship_mode_ = ship->mode;
            ship_mode_ = ship->mode;
        }
        // The build panel closes as soon as any slot's job kind differs from build_slot_kinds_.
        if (panel_state_ == kPanelBuild) {
            for (std::size_t slot = 0; slot < 4; ++slot) {
                if (ship->jobs[slot].kind != build_slot_kinds_[slot]) {
                    panel_state_ = kPanelShip;
                    build_slot_ = -1;
                    break;
                }
            }
        }
    }
}

void TacticalMap::SyncHud(const HudSnapshot& hud) {
    if (dialog_.open) {
        // The dialog stays open only while the HUD still has a marker with this id, on the
        // player's team and by the player's name.
        const bool stillThere = std::any_of(hud.markers.begin(), hud.markers.end(), [&](const MapMarker& marker) {
            return marker.id == dialog_.marker.id && marker.team == static_cast<std::int32_t>(hud.team) &&
                   marker.author == hud.playerName;
        });
        if (!stillThere) dialog_.Close();
    }
    // Team 0 cancels placement and drops any queued markers.
    if (hud.team == 0) {
        placing_marker_ = -1;
        marker_queue_.clear();
    }
}

// The view is square and centred vertically. For canvas height 360: h = 360 and m = 22, giving
// {282, 17, 598, 333}, which is 316 pixels each way. Heights above 640 keep h at 640 and only
// widen the margin.
Rect TacticalMap::ViewRect() const {
    if (embedded_) return kEmbeddedView;
    const std::int32_t h = std::min(canvas_height_, 640);
    const std::int32_t m = (canvas_height_ - (h - 44)) / 2;
    return {642 - h, m - 5, 598, h - 49 + m};
}

Point TacticalMap::WorldToScreen(const HudSnapshot& hud, float x, float y) const {
    const Rect view = ViewRect();
    const float w = hud.worldWidth;
    const float h = hud.worldHeight;
    // s is the share of the world width that is visible: 1 at zoom 1 and 0.1 at zoom 0.
    const float s = zoom_ * 0.9f + 0.1f;
    const float sx = (x - (center_x_ - s / 2.0f) * w) / (w * s) * static_cast<float>(view.x1 - view.x0);
    // Both axes scale by w x s, so the square view shows a square area even for non-square worlds.
    // Screen y grows downward as world y shrinks. Example: at zoom 1, centre 0.5 and w = h = 1000,
    // world point (0, 1000) lands on the view's top-left corner.
    const float sy = (h * center_y_ + w * s / 2.0f - y) / (w * s) * static_cast<float>(view.y1 - view.y0);
    return {view.x0 + ToPixel(sx), view.y0 + ToPixel(sy)};
}

std::array<float, 2> TacticalMap::ScreenToWorld(const HudSnapshot& hud, std::int32_t px, std::int32_t py) const {
    const Rect view = ViewRect();
    const float w = hud.worldWidth;
    const float h = hud.worldHeight;
    const float s = zoom_ * 0.9f + 0.1f;
    // The inverse of WorldToScreen apart from its truncation. The vertical span also uses the
    // world width.
    const float x = (static_cast<float>(px - view.x0) / static_cast<float>(view.x1 - view.x0) - 0.5f) * s * w +
                    w * center_x_;
    const float y = (0.5f - static_cast<float>(py - view.y0) / static_cast<float>(view.y1 - view.y0)) * s * w +
                    h * center_y_;
    return {x, y};
}

bool TacticalMap::PointerIn(const Rect& rect) const {
    return pointer_x_ >= rect.x0 && pointer_x_ <= rect.x1 && pointer_y_ >= rect.y0 && pointer_y_ <= rect.y1;
}

bool TacticalMap::PointerInView() const { return PointerIn(ViewRect()); }

bool TacticalMap::PointerOverOpenList() const {
    // Any other open row index leaves entries at 0, so the test fails.
    if (open_legend_row_ < 0 || pointer_x_ < kListLeft || pointer_x_ > kListRight) return false;
    std::int32_t entries = 0;
    std::int32_t firstTop = 0;
    if (open_legend_row_ == kPlacementList) {
        entries = 3;
        firstTop = kPlacementListTop;
    } else if (open_legend_row_ < static_cast<std::int32_t>(kMapLegend.size())) {
        const MapLegendRow& row = kMapLegend[static_cast<std::size_t>(open_legend_row_)];
        // The Markers row's list has one entry per marker kind, instead of its kindCount of 0.
        entries = open_legend_row_ == kMarkersLegendRow ? 4 : row.kindCount;
        firstTop = row.y;
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        // Example: the Guns row at y 144 has entries at 144, 167 and 190. The first entry catches
        // pointer y from 140 to 163.
        const std::int32_t top = firstTop + kListStep * i;
        if (pointer_y_ >= top - kListAbove && pointer_y_ <= top + kListBelow) return true;
    }
    return false;
}

Point TacticalMap::CellUnderPointer(const HudSnapshot& hud) const {
    // A non-finite or empty world size gives no cell. A NaN world point also fails the bounds test
    // below.
    if (!PointerInView() || !(hud.worldWidth > 0.0f) || !(hud.worldHeight > 0.0f)) return {-1, -1};
    const auto [x, y] = ScreenToWorld(hud, pointer_x_, pointer_y_);
    const MapGrid& grid = current_.grid;
    if (!(x >= grid.originX && x <= grid.originX + grid.width && y >= grid.originY &&
          y <= grid.originY + grid.height)) {
        return {-1, -1};
    }
    const auto column = static_cast<std::int32_t>(std::trunc((x - grid.originX) / grid.width * static_cast<float>(grid.columns)));
    const auto row = static_cast<std::int32_t>(std::trunc((y - grid.originY) / grid.height * static_cast<float>(grid.rows)));
    // A point exactly on the far edge gives columns (or rows), which is pulled back into the last
    // cell.
    return {std::min(column, grid.columns - 1), std::min(row, grid.rows - 1)};
}

bool TacticalMap::ShownOnMap(const HudEntity& entity, std::int32_t viewerTeam) const {
    if (!(entity.health > 0.0f)) return false;
    if (entity.unitKind < 0 || entity.unitKind >= static_cast<std::int32_t>(kMapKindFlags)) return false;
    if (!kind_shown_[static_cast<std::size_t>(entity.unitKind)]) return false;
    // Darklight units are shown only to their own team.
    if (entity.unitKind == kDarklightKind && entity.team != viewerTeam) return false;
    return ListedInLegend(entity.unitKind);
}

bool TacticalMap::IsEntityShown(const HudEntity& entity, std::int32_t viewerTeam) const {
    // Outside the map panel, live starships ignore the legend filters.
    if (panel_state_ != kPanelMap && entity.unitKind == kStarshipKind) return entity.health > 0.0f;
    return ShownOnMap(entity, viewerTeam);
}

int TacticalMap::LegendRowState(std::int32_t row) const {
    // Example: in the Guns row, with kinds 30 and 32 shown but not 29, the state is 1.
    if (row < 0 || row >= static_cast<std::int32_t>(kMapLegend.size())) return 0;
    const MapLegendRow& legend = kMapLegend[static_cast<std::size_t>(row)];
    std::int32_t total = 0;
    std::int32_t shown = 0;
    if (row == kMarkersLegendRow) {
        total = 4;
        shown = static_cast<std::int32_t>(std::count(marker_shown_.begin(), marker_shown_.end(), true));
    } else {
        total = legend.kindCount;
        for (std::int32_t i = 0; i < legend.kindCount; ++i) {
            if (kind_shown_[static_cast<std::size_t>(legend.kinds[static_cast<std::size_t>(i)])]) ++shown;
        }
    }
    if (total == 0 || shown == 0) return 0;
    return shown == total ? 2 : 1;
}

const HudEntity* TacticalMap::FindEntityUnderPointer(const HudSnapshot& hud) const {
    // An open legend list covers the map, so nothing under it can be hit.
    if (!PointerInView() || !(hud.worldWidth > 0.0f) || !(hud.worldHeight > 0.0f) || PointerOverOpenList()) {
        return nullptr;
    }
    const Rect view = ViewRect();
    const HudEntity* best = nullptr;
    int bestPriority = 0;
    std::int64_t bestDistance = 0;
    for (const HudEntity& entity : hud.entities) {
        if (!(entity.health > 0.0f)) continue;
        // The viewed entity bypasses the filters.
        const bool viewed = entity.id == static_cast<std::int32_t>(hud.viewedEntity);
        if (!viewed && !IsEntityShown(entity, static_cast<std::int32_t>(hud.team))) continue;
        int priority = 4;
        // In the commander panels, only starships (priority 5) and the viewed entity (priority 4)
        // are candidates. So a starship within reach beats a nearer viewed entity.
        if (panel_state_ != kPanelMap) {
            if (entity.unitKind == kStarshipKind) {
                priority = 5;
            } else if (!viewed) {
                continue;
            }
        }
        const Point at = WorldToScreen(hud, entity.position[0], entity.position[1]);
        if (at.x < view.x0 || at.x > view.x1 || at.y < view.y0 || at.y > view.y1) continue;
        const std::int64_t dx = at.x - pointer_x_;
        const std::int64_t dy = at.y - pointer_y_;
        // Candidates must be within 10 pixels on each axis. Among equal priorities the nearest
        // wins, and an exact tie keeps the earlier entity.
        if (std::abs(dx) > 10 || std::abs(dy) > 10) continue;
        const std::int64_t distance = dx * dx + dy * dy;
        if (best == nullptr || priority > bestPriority || (priority == bestPriority && distance < bestDistance)) {
            best = &entity;
            bestPriority = priority;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<HudEntity> TacticalMap::EntityUnderPointer(const HudSnapshot& hud) const {
    const HudEntity* found = FindEntityUnderPointer(hud);
    if (found == nullptr) return std::nullopt;
    return *found;
}

const MapMarker* TacticalMap::FindMarkerUnderPointer(const HudSnapshot& hud) const {
    // Markers are hit only on the idle map panel, and never where a unit is hit.
    if (!PointerInView() || panel_state_ != kPanelMap || dialog_.open || placing_marker_ >= 0 || zoom_mode_ != 0 ||
        PointerOverOpenList() || FindEntityUnderPointer(hud) != nullptr) {
        return nullptr;
    }
    const Rect view = ViewRect();
    const MapMarker* best = nullptr;
    // Starting at 99 admits every marker in the 7-pixel box, whose farthest corner is 7² + 7² = 98
    // away.
    std::int64_t bestDistance = 99;
    for (const MapMarker& marker : hud.markers) {
        // Only the own team's markers of kinds 0..3 that pass the marker filter are considered.
        if (marker.kind < 0 || marker.kind > 3 || marker.team != static_cast<std::int32_t>(hud.team) ||
            !marker_shown_[static_cast<std::size_t>(marker.kind)]) {
            continue;
        }
        const Point at = WorldToScreen(hud, marker.x, marker.y);
        if (at.x < view.x0 || at.x > view.x1 || at.y < view.y0 || at.y > view.y1) continue;
        const std::int64_t dx = at.x - pointer_x_;
        const std::int64_t dy = at.y - pointer_y_;
        if (std::abs(dx) > 7 || std::abs(dy) > 7) continue;
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = &marker;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<MapMarker> TacticalMap::MarkerUnderPointer(const HudSnapshot& hud) const {
    const MapMarker* found = FindMarkerUnderPointer(hud);
    if (found == nullptr) return std::nullopt;
    return *found;
}

void TacticalMap::SelectShip(std::int32_t shipId) {
    // Reselecting the same ship keeps its slot, build and move state.
    if (shipId != selected_ship_) {
        selected_ship_ = shipId;
        last_ship_mode_ = 0;
        ship_mode_ = 0;
        selected_slot_ = -1;
        build_slot_ = -1;
        move_mode_ = false;
    }
    // The ship panel opens only when the ship is in the current snapshot and the player commands;
    // otherwise only the id is stored.
    if (SelectedShip() != nullptr && Commands()) panel_state_ = kPanelShip;
}

const TacticalMapShip* TacticalMap::SelectedShip() const {
    if (selected_ship_ == 0) return nullptr;
    for (const TacticalMapShip& ship : current_.ships) {
        if (ship.id == selected_ship_) return &ship;
    }
    return nullptr;
}

std::int32_t TacticalMap::SlotToBuild() const {
    const TacticalMapShip* ship = SelectedShip();
    if (ship == nullptr) return -1;
    // A chosen slot wins. Otherwise the first empty slot (job kind 40) is used, or -1 when there
    // is none.
    if (selected_slot_ >= 0) return selected_slot_;
    for (std::int32_t slot = 0; slot < 4; ++slot) {
        if (ship->jobs[static_cast<std::size_t>(slot)].kind == kEmptyJob) return slot;
    }
    return -1;
}

void TacticalMap::StepBuildKind(int step) {
    const auto found = std::find(buildable_kinds_.begin(), buildable_kinds_.end(), build_kind_);
    // A build kind that is not in the list gives position size + step, so a step of -1 picks the
    // last kind. Steps past either end change nothing; from the last kind, +1 stays where it is.
    const auto position = static_cast<std::ptrdiff_t>(found - buildable_kinds_.begin()) + step;
    if (position >= 0 && position < static_cast<std::ptrdiff_t>(buildable_kinds_.size())) {
        build_kind_ = buildable_kinds_[static_cast<std::size_t>(position)];
    }
}

bool TacticalMap::IsMoveTarget(std::int32_t column, std::int32_t row, const HudSnapshot& hud) const {
    const TacticalMapShip* ship = SelectedShip();
    const MapGrid& grid = current_.grid;
    if (ship == nullptr || column < 0 || column >= grid.columns || row < 0 || row >= grid.rows) return false;
    const std::int32_t dc = column - ship->column;
    const std::int32_t dr = row - ship->row;
    // Only the eight neighbouring cells qualify.
    if (std::abs(dc) > 1 || std::abs(dr) > 1 || (dc == 0 && dr == 0)) return false;
    if (current_.ownTeam != 1 && current_.ownTeam != 2) return false;
    // Example: with 8 rows, column 2 row 3 is cell 19. A cell with no entry counts as having no
    // pump.
    const std::int64_t cell = static_cast<std::int64_t>(column) * grid.rows + row;
    if (cell >= static_cast<std::int64_t>(current_.cellPumps.size())) return false;
    // The own team needs a positive count in the target cell.
    if (current_.cellPumps[static_cast<std::size_t>(cell)][static_cast<std::size_t>(current_.ownTeam - 1)] <= 0) {
        return false;
    }
    for (const HudEntity& entity : hud.entities) {
        // Another live starship in the cell blocks it. The selected ship itself does not.
        if (entity.unitKind != kStarshipKind || !(entity.health > 0.0f) || entity.id == ship->id) continue;
        if (grid.ColumnOf(entity.position[0]) == column && grid.RowOf(entity.position[1]) == row) return false;
    }
    return true;
}

// Closes one part per call, innermost first, so repeated cancels unwind the parts in turn.
bool TacticalMap::Cancel() {
    if (dialog_.open) {
        dialog_.Close();
        return true;
    }
    if (open_legend_row_ >= 0) {
        open_legend_row_ = -1;
        return true;
    }
    if (placing_marker_ >= 0) {
        placing_marker_ = -1;
        return true;
    }
    return false;
}

// The queue is empty afterwards, so each marker is handed out only once. TakeOrder empties the
// order text the same way.
std::vector<MapMarker> TacticalMap::TakeMarkers() { return std::exchange(marker_queue_, {}); }

std::string TacticalMap::TakeOrder() { return std::exchange(order_text_, {}); }

}  // namespace quarrix::client::ui
