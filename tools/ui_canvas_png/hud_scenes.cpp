/*
 * Draws HUD reference pictures from snapshots assembled in code. Field gives the radar settings
 * both radar scenes share, and AddUnits and SetTarget place units at offsets from the snapshot's
 * position. DrawRadarPanel layers radar, compass, round cut and cockpit frame, with the frame
 * last. MakeDemoMapPicture shades the demo map's land heights into a palette picture with halving
 * levels, which the long-range scene points its snapshot at. The player-list scenes build their
 * rows with Row, whose label, play state and current kills all follow from the player and kill
 * numbers.
 */
#include "tools/ui_canvas_png/hud_scenes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/asset_file.h"
#include "data/land_grid.h"
#include "ui/cockpit_radar.h"
#include "ui/hud_snapshot.h"
#include "ui/player_list.h"
#include "ui/shaded_palette.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

constexpr std::uint32_t kPictureSide = 128;
constexpr float kLandSide = 2560.0f;  // the demo map's extents

// The palette index of a land height t (0 lowest .. 1 highest), lit from the
// north-west by the slope s (height change per texel toward the light).
std::uint8_t LandColor(double t, double s) {
    // The slope moves the light 0.04 per unit around 0.45, clamped to 0.1..1. For example, s = 10
    // gives 0.85 and s = -20 gives 0.1. The height bands split at 0.35, 0.6 and 0.88, and only the
    // snow band brightens (+0.2, capped at 1).
    const double light = std::clamp(0.45 + s * 0.04, 0.1, 1.0);
    if (t < 0.35) return ui::RampColor(5, light * 0.9);   // grass
    if (t < 0.6) return ui::RampColor(2, light * 0.85);   // earth
    if (t < 0.88) return ui::RampColor(7, light * 0.8);   // rock
    return ui::RampColor(9, std::min(1.0, light + 0.2));  // snow
}

// Units of a scene: kind, team, and where they stand relative to the viewed
// vehicle (world units).
struct Placed {
    std::int32_t kind;
    std::int32_t team;
    float dx;
    float dy;
};

ui::HudEntity Unit(std::int32_t id, const Placed& p, const ui::HudSnapshot& s) {
    ui::HudEntity entity;
    entity.id = id;
    entity.unitKind = p.kind;
    entity.team = p.team;
    // Reads the snapshot's position, so that position must be set before units are made. The
    // height is always 0.
    entity.position = {s.position[0] + p.dx, s.position[1] + p.dy, 0.0f};
    return entity;
}

// Ids run up from firstId in list order. The long scene's 29 units get 10..38, and the short
// scene's 10 get 5..14, which keeps both clear of target id 99.
void AddUnits(ui::HudSnapshot& s, const std::vector<Placed>& units, std::int32_t firstId) {
    std::int32_t id = firstId;
    for (const Placed& p : units) s.entities.push_back(Unit(id++, p, s));
}

// Adds the target to the entity list and copies its HudEntity part into a TargetInfo; the
// TargetInfo's other fields stay at their defaults.
void SetTarget(ui::HudSnapshot& s, const ui::HudEntity& entity) {
    s.entities.push_back(entity);
    ui::TargetInfo target;
    static_cast<ui::HudEntity&>(target) = entity;
    s.target = target;
}

// The radar panel as the cockpit draws it: both maps, the compass rose, the
// round cut, and the cockpit's frame over them.
void DrawRadarPanel(ui::Canvas& canvas, ui::UiResources& resources, const ui::HudSnapshot& s, std::uint64_t timeMs) {
    // Clears first so nothing from an earlier scene remains. The frame map is drawn last so it
    // lies over the radar, compass and cut.
    canvas.Clear(ui::RampColor(16, 0.05));
    ui::DrawCockpitRadar(canvas, resources, s, timeMs);
    ui::DrawRadarCompassRose(canvas, s.orientation[2]);
    canvas.CutEllipse({2, 345, 106, 451});
    canvas.DrawStripMap(resources.GetStripMap("zodedadade_cockpit"), 0, 0);
}

ui::HudSnapshot Field() {
    ui::HudSnapshot s;
    s.worldWidth = kLandSide;
    s.worldHeight = kLandSide;
    s.mapScale = 0.9f;
    s.gridColumns = 8;
    s.gridRows = 8;
    s.team = 1;
    s.viewedEntity = 1;
    s.energyRadius = 300.0f;
    s.flakRangeInner = 150.0f;
    s.flakRangeOuter = 600.0f;
    s.gunRange = 500.0f;
    s.launcherRangeInner = 100.0f;
    s.launcherRangeOuter = 250.0f;
    return s;
}

// Every third player gets the "[QX]" label. Players with player % 5 == 4 are out of play and get
// entity -1. For example, player 9 is labelled and out of play, while player 43 (kills 10) is
// unlabelled, in play, with current kills 10 % 7 = 3.
ui::PlayerListRow Row(std::int32_t player, std::int32_t team, std::string name, std::int32_t kills,
                      std::int32_t deaths) {
    ui::PlayerListRow row;
    row.player = player;
    row.team = team;
    row.entity = 100 + player;
    row.name = std::move(name);
    row.label = player % 3 == 0 ? "[QX]" : "";
    row.kills = kills;
    row.deaths = deaths;
    row.currentKills = kills % 7;
    row.inPlay = player % 5 != 4;
    if (!row.inPlay) row.entity = -1;
    return row;
}

}  // namespace

client::assets::Bitmap MakeDemoMapPicture(ui::UiResources& resources) {
    const client::assets::Bytes bytes =
        client::assets::ReadAssetFile(resources.DataFolder() / "maps" / "melee" / "land");
    const client::assets::LandGrid land =
        client::assets::ParseLand(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const auto [low, high] = std::minmax_element(land.heights.begin(), land.heights.end());
    // The span is held to at least 0.001 so flat land does not divide by zero.
    const double span = std::max(1e-3, static_cast<double>(*high) - *low);

    client::assets::Bitmap picture;
    // Levels are 128, 64, ... 1 texels wide (eight in all). Halving 1 gives 0 and ends the loop.
    for (std::uint32_t side = kPictureSide; side >= 1; side /= 2) {
        const double texel = static_cast<double>(land.extent_x) / side;
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(side) * side);
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                // Rows from the top: north (high y) first.
                const double wx = (x + 0.5) * texel;
                const double wy = land.extent_z - (y + 0.5) * texel;
                const double h = land.HeightAt(static_cast<float>(wx), static_cast<float>(wy));
                const double lit = land.HeightAt(static_cast<float>(wx - texel), static_cast<float>(wy + texel));
                indices[static_cast<std::size_t>(y) * side + x] =
                    LandColor((h - *low) / span, (lit - h) * 64.0 / texel);
            }
        }
        // The levels carry only sizes; the pixels live in index_levels as palette indices.
        picture.levels.push_back({side, side, {}});
        picture.index_levels.push_back(std::move(indices));
    }
    return picture;
}

void DrawRadarLongScene(ui::Canvas& canvas, ui::UiResources& resources) {
    const client::assets::Bitmap picture = MakeDemoMapPicture(resources);
    ui::HudSnapshot s = Field();
    s.position = {1180.0f, 1020.0f, 30.0f};
    s.orientation = {0.0f, 0.0f, 1.2f};  // a little east of north
    // Points at a local, which stays valid only because the draw happens before this function
    // returns.
    s.mapImage = &picture;
    s.cargoKind = 25;
    AddUnits(s,
             {{0, 1, 300, 500},    {0, 2, -700, 900},    {1, 1, -400, -300},   {1, 2, 900, 1200},   {3, 2, 1300, -200},
              {3, 0, -1200, -900}, {5, 2, 200, 900},     {6, 1, -150, 700},    {6, 2, -300, 1100},  {8, 2, 500, 200},
              {9, 2, 650, 350},    {10, 1, -600, 200},   {11, 2, 700, 800},    {12, 2, 750, 600},   {13, 2, -900, 500},
              {15, 2, 400, -600},  {19, 1, -200, -900},  {20, 2, 1100, 300},   {21, 2, 1500, 1500}, {25, 1, -800, -500},
              {25, 2, 1400, 900},  {26, 1, -1000, 0},    {27, 1, -1100, -400}, {30, 2, 1000, -700}, {32, 2, 300, 1500},
              {33, 2, 600, -1200}, {33, 1, -500, -1300}, {35, 1, -300, 400},   {35, 2, 200, -300}},
             10);
    SetTarget(s, Unit(99, {29, 2, 150, 550}, s));
    // Pumps: counts on a few cells, skypump markings of both teams.
    const std::size_t cells = static_cast<std::size_t>(s.gridColumns) * s.gridRows;
    s.cellPumps.assign(cells, 0);
    s.cellPumpTeams.assign(cells, 0);
    // Cells are indexed row * 8 + column, matching gridColumns 8; changing the grid size would
    // move these cells. Some counts use the upper 32 bits: 3 << 32 | 1 puts 3 in the high half and
    // 1 in the low.
    s.cellPumps[2 * 8 + 5] = 1;
    s.cellPumps[3 * 8 + 3] = 2;
    s.cellPumps[6 * 8 + 2] = std::uint64_t{1} << 32;
    s.cellPumps[5 * 8 + 6] = std::uint64_t{3} << 32 | 1;
    s.cellPumpTeams[1 * 8 + 1] = 1;
    s.cellPumpTeams[6 * 8 + 5] = 2;
    s.cellPumpTeams[4 * 8 + 7] = 3;
    DrawRadarPanel(canvas, resources, s, 60105);
}

void DrawRadarShortScene(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::HudSnapshot s = Field();
    s.shortRadar = true;
    // This position is 260 units from the land's 2560 edge along y.
    s.position = {300.0f, 2300.0f, 30.0f};
    s.orientation = {0.0f, 0.0f, -0.4f};
    AddUnits(s,
             {{0, 2, 150, -110},
              {1, 1, -100, -180},
              {10, 2, 90, 60},
              {10, 2, 60, 110},
              {26, 1, -140, 50},
              {29, 1, -120, -150},
              {13, 2, 170, 20},
              {19, 2, 40, -200},
              {35, 2, -80, 100},
              {35, 1, 30, 120}},
             5);
    SetTarget(s, Unit(99, {32, 2, 120, -90}, s));
    // The mine of id 7 flashes at 61750..61999 ms; the target blinks white.
    DrawRadarPanel(canvas, resources, s, 61760);
}

void DrawPlayerListScene(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::PlayerListSnapshot list;
    list.teamNames = {"", "Crimson Legion", "Azure"};
    list.ownPlayer = 43;
    list.ownTeam = 1;
    list.inGame = true;
    // This gives 45 rows on team 1 and 6 on team 2. The own player 43 has kills 43 * 3 % 17 = 10
    // and deaths 43 % 6 = 1.
    for (std::int32_t i = 1; i <= 45; ++i)
        list.rows.push_back(Row(i, 1, "crimson" + std::to_string(i), i * 3 % 17, i % 6));
    for (std::int32_t i = 1; i <= 6; ++i)
        list.rows.push_back(Row(60 + i, 2, "azure" + std::to_string(i), i * 4, i % 3));
    canvas.Clear(0);
    ui::PlayerList::DrawBothTeams(canvas, resources, list, 1);
}

void DrawCarryingListScene(ui::Canvas& canvas, ui::UiResources& resources) {
    ui::PlayerListSnapshot list;
    list.teamNames = {"", "Crimson Legion", "Azure"};
    list.ownPlayer = 2;
    list.ownTeam = 1;
    list.inGame = true;
    const char* names[] = {"ann", "bo", "cy", "dee", "eve", "fay", "gus"};
    for (std::int32_t i = 0; i < 7; ++i) list.rows.push_back(Row(i + 1, 1, names[i], 5 + i, i));
    list.rows[0].carrying = "Shield";
    list.rows[0].status = "Commander";
    list.rows[1].carrying = "Refuel Pad";
    // This row stays in play with no entity. Player 4 (dee) is out of play through Row's rule.
    list.rows[2].entity = -1;  // in play, waiting for a vehicle
    list.rows[2].carrying = "Skypump";
    list.rows[5].status = "Enemy Uplink";
    list.rows.push_back(Row(20, 2, "azure1", 3, 1));
    canvas.Clear(0);
    ui::PlayerList::DrawTeam(canvas, resources, list, 0);
}

}  // namespace quarrix::tools
