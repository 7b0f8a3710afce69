/*
 * Builds reference pictures of the tactical map from read models made in code. MapMatchScene makes
 * the HUD snapshot of one match over the demo map picture. Command makes the map snapshot, with
 * the own tank either commanding or not. Each scene sets the canvas height, feeds clicks, pointer
 * moves or typed text through TacticalMap::HandleInput, and then draws once more for the picture.
 * Screen points for world positions come from the map's own WorldToScreen, so the clicks land
 * where the map draws. TacticalMapScenes lists the scenes under their names.
 */
#include "tools/ui_canvas_png/tactical_map_scenes.h"

#include <string>

#include "tools/ui_canvas_png/hud_scenes.h"
#include "ui/tactical_map.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

constexpr float kMapLand = 2560.0f;  // the demo map's extents
constexpr std::int32_t kMapOwnTank = 5;
constexpr std::int32_t kMapShip = 1047;
// A fixed time passed to every Draw, so anything that depends on time comes out the same on each
// run.
constexpr std::uint64_t kMapTime = 73440;

ui::HudEntity MapUnit(std::int32_t id, std::int32_t kind, std::int32_t team, float x, float y) {
    ui::HudEntity entity;
    entity.id = id;
    entity.unitKind = kind;
    entity.team = team;
    entity.position = {x, y, 0.0f};
    // Units of kind 21 get 5000 hit points and all others get 300. The kind-21 units 1047 and 1048
    // stand where Command places its two ships.
    entity.hitPoints = kind == 21 ? 5000 : 300;
    return entity;
}

// Every marker belongs to team 1 and carries the same comment. Only the id, kind, position, title
// and author vary.
ui::MapMarker MapMarkerAt(std::int32_t id, std::int32_t kind, float x, float y, const char* title, const char* author) {
    ui::MapMarker marker;
    marker.id = id;
    marker.kind = kind;
    marker.team = 1;
    marker.x = x;
    marker.y = y;
    marker.title = title;
    marker.comment = "Meet here after the next respawn, bring cargo.";
    marker.author = author;
    return marker;
}

// A match seen by the own tank of team 1: units of every legend row, pumps,
// two starships of the own team, markers of both kinds of author.
ui::HudSnapshot MapMatchScene(const client::assets::Bitmap& picture) {
    ui::HudSnapshot s;
    s.worldWidth = kMapLand;
    s.worldHeight = kMapLand;
    s.mapScale = 0.875f;
    s.gridColumns = 8;
    s.gridRows = 8;
    s.team = 1;
    s.viewedEntity = kMapOwnTank;
    // The viewer's position matches the own tank's entity, so the map's view follows that tank.
    s.position = {900.0f, 1100.0f, 30.0f};
    // Only a pointer is stored, so the picture must outlive the snapshot. MapScene keeps both
    // together for this reason.
    s.mapImage = &picture;
    s.playerName = "Ace";
    s.flakRangeInner = 150.0f;
    s.flakRangeOuter = 400.0f;
    s.gunRange = 350.0f;
    s.entities = {
        MapUnit(kMapOwnTank, 0, 1, 900, 1100), MapUnit(6, 0, 2, 1700, 1500),        MapUnit(7, 1, 1, 600, 800),
        MapUnit(8, 3, 2, 2000, 2100),          MapUnit(kMapShip, 21, 1, 500, 1900), MapUnit(1048, 21, 1, 1400, 500),
        MapUnit(1090, 21, 2, 2200, 600),       MapUnit(10, 25, 1, 700, 1300),       MapUnit(11, 27, 1, 760, 1250),
        MapUnit(12, 26, 2, 1900, 1800),        MapUnit(13, 30, 2, 1600, 1900),      MapUnit(14, 29, 2, 1650, 1700),
        MapUnit(15, 32, 1, 1100, 700),         MapUnit(16, 33, 1, 450, 1500),       MapUnit(17, 35, 1, 1000, 1600),
        MapUnit(18, 20, 1, 1250, 1250),        MapUnit(19, 19, 2, 1500, 1000),      MapUnit(20, 35, 2, 2100, 1200)};
    s.markers = {MapMarkerAt(1, 0, 1500, 1400, "Gun nest", "Ace"), MapMarkerAt(2, 1, 800, 2200, "Mines", "Bo"),
                 MapMarkerAt(3, 3, 1150, 1050, "Rally", "Ace"), MapMarkerAt(4, 2, 2000, 400, "", "Cy")};
    // One entry per cell of the 8 x 8 grid, indexed by row * 8 + column.
    const std::size_t cells = 64;
    s.cellPumps.assign(cells, 0);
    s.cellPumpTeams.assign(cells, 0);
    s.cellPumps[1 * 8 + 5] = 1;
    s.cellPumps[2 * 8 + 6] = 2;
    s.cellPumps[2 * 8 + 5] = 1;
    // The entries are 64-bit. Here the upper 32-bit half is 1 and the lower half is 0. On the next
    // line the upper half is 2 and the lower half is 1.
    s.cellPumps[6 * 8 + 6] = std::uint64_t{1} << 32;
    s.cellPumps[5 * 8 + 4] = std::uint64_t{2} << 32 | 1;
    s.cellPumpTeams[1 * 8 + 5] = 1;
    s.cellPumpTeams[6 * 8 + 6] = 2;
    s.cellPumpTeams[5 * 8 + 4] = 3;
    return s;
}

// The own team commands: the tank carries the uplink while it is in use.
ui::TacticalMapSnapshot Command(bool commanding) {
    ui::TacticalMapSnapshot m;
    m.ownEntity = kMapOwnTank;
    m.ownTeam = 1;
    m.uplinkTeam = 1;
    // Without command, the uplink sits on unit 1048, of kind 21, with empty carrier and commander
    // names. With command it sits on the own tank under the name "Ace".
    m.uplinkCarrier = commanding ? kMapOwnTank : 1048;
    m.uplinkState = 3;
    m.carrierKind = commanding ? 0 : 21;
    m.carrierTeam = 1;
    m.carrierName = commanding ? "Ace" : "";
    m.commanderName = m.carrierName;
    // The grid starts at 2560 * 0.0625 = 160 on each axis and is 2240 wide, so it ends at 2400 and
    // each of its 8 cells is 280 units across.
    m.grid.originX = kMapLand * 0.0625f;
    m.grid.originY = kMapLand * 0.0625f;
    m.grid.width = kMapLand * 0.875f;
    m.grid.height = kMapLand * 0.875f;
    m.grid.columns = 8;
    m.grid.rows = 8;
    // These pump pairs differ from the HUD's cellPumps. Cell 0 * 8 + 6 has a pump here and none in
    // the HUD snapshot.
    m.cellPumps.assign(64, {0, 0});
    m.cellPumps[1 * 8 + 5] = {1, 0};
    m.cellPumps[2 * 8 + 6] = {2, 0};
    m.cellPumps[2 * 8 + 5] = {1, 0};
    m.cellPumps[0 * 8 + 6] = {1, 0};
    // Kinds 25 to 36 get times that rise 15000 per kind, from 60000 for kind 25 to 225000 for kind
    // 36.
    for (std::int32_t k = 25; k <= 36; ++k) m.buildMs[static_cast<std::size_t>(k)] = 60000 + 15000 * (k - 25);
    ui::TacticalMapShip ship;
    ship.id = kMapShip;
    ship.healthPercent = 87;
    ship.status = 1;
    // Four job slots, each a kind and a time. The slots with kind 40 have a time of 0.
    ship.jobs = {{{26, 95000}, {40, 0}, {29, 240000}, {40, 0}}};
    ship.mode = 2;
    ship.name = "Indomitable";
    ship.x = 500.0f;
    ship.y = 1900.0f;
    ship.column = m.grid.ColumnOf(ship.x);
    ship.row = m.grid.RowOf(ship.y);
    m.ships.push_back(ship);
    // The second ship copies the first and then changes its id, name and position. It is added
    // only when commanding, so Command(false) has a single ship.
    ui::TacticalMapShip second = ship;
    second.id = 1048;
    second.name = "Resolve";
    second.x = 1400.0f;
    second.y = 500.0f;
    second.column = m.grid.ColumnOf(second.x);
    second.row = m.grid.RowOf(second.y);
    if (commanding) m.ships.push_back(second);
    return m;
}

// A press of the first mouse button at a screen point. No release event follows.
ui::UiInput MapClick(std::int32_t x, std::int32_t y) {
    ui::UiInput event;
    event.kind = ui::kUiKey;
    event.key = ui::kUiKeyMouse1;
    event.down = true;
    event.x = x;
    event.y = y;
    return event;
}

// A pointer move with no key, used for hover state before the final draw.
ui::UiInput MapPointer(std::int32_t x, std::int32_t y) {
    ui::UiInput event;
    event.kind = ui::kUiPointer;
    event.x = x;
    event.y = y;
    return event;
}

// The map's screen point of a world point (the map must have drawn once at
// the scene's height).
ui::UiInput MapClickAt(const ui::TacticalMap& map, const ui::HudSnapshot& s, float x, float y) {
    const client::ui::Point at = map.WorldToScreen(s, x, y);
    return MapClick(at.x, at.y);
}

struct MapScene {
    // Declared before hud, so it is built first: hud's initialiser stores a pointer to it.
    client::assets::Bitmap picture;
    ui::HudSnapshot hud;
    ui::TacticalMap map;
    explicit MapScene(ui::UiResources& resources)
        : picture(MakeDemoMapPicture(resources)), hud(MapMatchScene(picture)) {}
};

void DrawMapScene(MapScene& scene, ui::Canvas& canvas, ui::UiResources& resources,
                  const ui::TacticalMapSnapshot& snapshot, std::int32_t height, std::int32_t displayType = 0) {
    // Every scene draws with the same fixed time and flags. Only the snapshot, the height and the
    // display type vary.
    scene.map.Draw(canvas, resources, scene.hud, kMapTime, true, nullptr, height, displayType, &snapshot, true);
}

void DrawLegend480(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    const ui::TacticalMapSnapshot snapshot = Command(false);
    scene.map.SetCanvasHeight(480);
    ui::TacticalMap& map = scene.map;
    // The enemy gun turret targeted; the pointer resting on the enemy scout.
    map.HandleInput(MapClickAt(map, scene.hud, 1650, 1700), &scene.hud, &snapshot);
    ui::TargetInfo target;
    // Assigns entity 14, at 1650, 1700, into the HudEntity part of the target, so the target's
    // other fields keep their defaults.
    static_cast<ui::HudEntity&>(target) = scene.hud.entities[11];
    scene.hud.target = target;
    // The pointer rests three pixels right of world point 1700, 1500, where unit 6 stands.
    map.HandleInput(
        MapPointer(map.WorldToScreen(scene.hud, 1700, 1500).x + 3, map.WorldToScreen(scene.hud, 1700, 1500).y),
        &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480);
}

void DrawZoomed360(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    const ui::TacticalMapSnapshot snapshot = Command(false);
    ui::TacticalMap& map = scene.map;
    // The clicks below are fixed screen points for the layout at height 360 and each relies on the
    // state the one before it leaves.
    map.SetCanvasHeight(360);
    map.HandleInput(MapClick(40, 307), &scene.hud, &snapshot);            // Zoom In
    map.HandleInput(MapClick(440, 175), &scene.hud, &snapshot);           // zoom to 0.75 around the centre
    map.HandleInput(MapClick(400, 150), &scene.hud, &snapshot);           // and to 0.5
    map.HandleInput(MapClick(150, 144 + 8), &scene.hud, &snapshot);       // the "Guns" arrow: its list
    map.HandleInput(MapClick(230, 144 + 23 + 8), &scene.hud, &snapshot);  // the flak turrets off
    map.HandleInput(MapPointer(230, 144 + 8), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 360, 1);
}

void DrawUplinkPanel(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    const ui::TacticalMapSnapshot snapshot = Command(false);
    scene.map.SetCanvasHeight(480);
    // Without command there is a single ship, so this tab click opens the panel directly.
    scene.map.HandleInput(MapClick(120, 30), &scene.hud, &snapshot);  // the uplink tab
    scene.map.HandleInput(MapPointer(600, 470), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480);
}

void DrawShipPanel(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    // Commanding, so two ships are listed and one must be picked on the map before its slots can
    // be used.
    const ui::TacticalMapSnapshot snapshot = Command(true);
    ui::TacticalMap& map = scene.map;
    map.SetCanvasHeight(480);
    map.HandleInput(MapClick(120, 30), &scene.hud, &snapshot);                      // two ships: none chosen yet
    map.HandleInput(MapClickAt(map, scene.hud, 500, 1900), &scene.hud, &snapshot);  // the first ship
    map.HandleInput(MapClick(60, 162), &scene.hud, &snapshot);                      // its third slot
    map.HandleInput(MapClick(80, 274), &scene.hud, &snapshot);                      // move mode
    const client::ui::Point target = map.WorldToScreen(scene.hud, 650, 1650);
    // The pointer rests on the world point 650, 1650 while move mode is active.
    map.HandleInput(MapPointer(target.x, target.y), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480);
}

void DrawBuildPanel(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    // Same steps as the ship scene up to picking the first ship, then the build controls.
    const ui::TacticalMapSnapshot snapshot = Command(true);
    ui::TacticalMap& map = scene.map;
    map.SetCanvasHeight(480);
    map.HandleInput(MapClick(120, 30), &scene.hud, &snapshot);
    map.HandleInput(MapClickAt(map, scene.hud, 500, 1900), &scene.hud, &snapshot);
    map.HandleInput(MapClick(40, 232), &scene.hud, &snapshot);   // Request: the first empty slot
    map.HandleInput(MapClick(120, 234), &scene.hud, &snapshot);  // Next kind
    map.HandleInput(MapPointer(120, 253), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480);
}

void DrawMarkerDialogScene(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    const ui::TacticalMapSnapshot snapshot = Command(false);
    ui::TacticalMap& map = scene.map;
    map.SetCanvasHeight(480);
    // This first Draw lays the map out at height 480 before MapClickAt converts a world point. The
    // picture comes from the later DrawMapScene.
    map.Draw(canvas, resources, scene.hud, kMapTime, false, nullptr, 480, 0, &snapshot, false);
    map.HandleInput(MapClickAt(map, scene.hud, 1150, 1050), &scene.hud, &snapshot);  // the own rally point
    ui::UiInput typed;
    typed.kind = ui::kUiText;
    // A text event that carries " north" to the dialog opened by the click.
    typed.text = " north";
    map.HandleInput(typed, &scene.hud, &snapshot);
    // The point is read from the dialog box after the click, which is why it is computed only
    // after the dialog has opened.
    map.HandleInput(MapPointer(map.Dialog().boxX + 20, map.Dialog().boxY + 115), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480);
}

void DrawMarkerHover(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    const ui::TacticalMapSnapshot snapshot = Command(false);
    ui::TacticalMap& map = scene.map;
    map.SetCanvasHeight(480);
    map.Draw(canvas, resources, scene.hud, kMapTime, false, nullptr, 480, 0, &snapshot, false);
    const client::ui::Point mines = map.WorldToScreen(scene.hud, 800, 2200);
    map.HandleInput(MapPointer(mines.x + 2, mines.y - 1), &scene.hud, &snapshot);
    DrawMapScene(scene, canvas, resources, snapshot, 480, 2);
}

void DrawEmbedded(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    ui::TacticalMap& map = scene.map;
    // Embedded form, with no map snapshot: input and Draw both get nullptr instead of the
    // commander data.
    map.SetEmbedded(true);
    map.SetCanvasHeight(480);
    // A known background wherever the embedded map draws nothing.
    canvas.Clear(ui::RampColor(16, 0.1));
    // The pointer rests on the world point of unit 1048.
    const client::ui::Point ship = map.WorldToScreen(scene.hud, 1400, 500);
    map.HandleInput(MapPointer(ship.x, ship.y), &scene.hud, nullptr);
    map.Draw(canvas, resources, scene.hud, kMapTime, true, nullptr, 480, 0, nullptr, true);
}

void DrawRadarMarkersScene(ui::Canvas& canvas, ui::UiResources& resources) {
    MapScene scene(resources);
    ui::HudSnapshot& s = scene.hud;
    canvas.Clear(ui::RampColor(10, 0.35));
    canvas.FillRect({0, 240, 639, 479}, ui::RampColor(5, 0.3));
    s.position = {1150.0f, 700.0f, 40.0f};
    // The camera stands at the viewer's position and looks toward larger y. Marker 7 at y 100 is
    // therefore behind it.
    s.camera = client::Camera::LookAt({1150.0f, 700.0f, 40.0f}, {1150.0f, 1400.0f, 20.0f}, 640, 480);
    s.camera.focal = 480.0;
    s.markers.push_back(MapMarkerAt(5, 1, 1130, 760, "Close", "Ace"));  // near: the largest glyph
    // The near marker's height is 30, ten below the camera.
    s.markers.back().z = 30.0f;
    s.markers.push_back(MapMarkerAt(6, 0, 1300, 5000, "Far", "Ace"));    // far away: the smallest
    s.markers.push_back(MapMarkerAt(7, 3, 1150, 100, "Behind", "Ace"));  // behind the camera: left out
    ui::DrawRadarMarkers(canvas, s, 360);
}

}  // namespace

// Builds a new list on each call.
std::vector<ReferenceScene> TacticalMapScenes() {
    return {
        {"tactical-map-480", DrawLegend480},
        {"tactical-map-360-zoomed", DrawZoomed360},
        {"tactical-map-uplink", DrawUplinkPanel},
        {"tactical-map-ship", DrawShipPanel},
        {"tactical-map-build", DrawBuildPanel},
        {"tactical-map-marker-dialog", DrawMarkerDialogScene},
        {"tactical-map-marker-hover", DrawMarkerHover},
        {"tactical-map-embedded", DrawEmbedded},
        {"radar-markers", DrawRadarMarkersScene},
    };
}

}  // namespace quarrix::tools
