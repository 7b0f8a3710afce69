/*
 * Defines the cockpit reference scenes: one snapshot of the own tank on the demo map, varied four
 * ways by the Cockpit template argument. DrawCockpitScene builds that snapshot, sets the dimmed
 * and map flags, adds MakeBusy's entities in the busy case and draws the cockpit. Only the busy
 * case then also draws the compass, a readout box and the debug text, after feeding the HUD a key
 * press and a second of stats. CockpitScenes lists each variant at 640, 854 and 768.
 */
#include "tools/ui_canvas_png/cockpit_scenes.h"

#include <cmath>
#include <string>

#include "scene/scene_renderer.h"
#include "tools/ui_canvas_png/hud_scenes.h"
#include "ui/compass.h"
#include "ui/hud.h"
#include "ui/message_line.h"

namespace quarrix::tools {

namespace ui = client::ui;

namespace {

enum class Cockpit { Plain, Dimmed, MapShown, Busy };

// Every HUD call in a scene gets this one clock value, so repeated renders see the same time.
constexpr std::uint64_t kSceneTimeMs = 754321;
constexpr std::int32_t kOwnTank = 1;

// z defaults to 30, the own tank's height in the snapshot.
ui::HudEntity Unit(std::int32_t id, std::int32_t kind, std::int32_t team, float x, float y, float z = 30.0f) {
    ui::HudEntity entity;
    entity.id = id;
    entity.unitKind = kind;
    entity.team = team;
    entity.position = {x, y, z};
    return entity;
}

// Every character takes the line's default colour.
ui::MessageLine Line(const std::string& text, std::uint8_t color) {
    ui::MessageLine line;
    line.text = text;
    line.default_color = color;
    line.colors.assign(text.size(), color);
    return line;
}

// The own tank on the demo map, facing north-east, with its team around it.
ui::HudSnapshot CockpitSnapshot(const client::assets::Bitmap& picture) {
    ui::HudSnapshot s;
    s.viewedEntity = kOwnTank;
    s.unitKind = 0;
    s.team = 1;
    s.kills = 7;
    s.selectedWeapon = 8;
    s.position = {1180.0f, 1020.0f, 30.0f};
    s.orientation = {0.0f, 0.0f, 0.8f};
    s.health = 0.8f;
    s.energy = 0.55f;
    s.pulseCharge = 0.7f;
    s.jetControl = 0.6f;
    s.thrustLevel = 0.45f;
    s.quantities = {0, 0, 0, 0, 0, 4, 0, 6, 2, 0, 3, 1, 0};
    s.teamPlayers = {1, 12, 9};
    s.pingMs = 85;
    s.countdownMs = 754000;
    s.pushPhase = 1;
    s.energyNearby = 1;
    s.worldWidth = 2560.0f;
    s.worldHeight = 2560.0f;
    s.mapScale = 0.9f;
    s.gridColumns = 8;
    s.gridRows = 8;
    s.gridCell = "D4";
    s.chatChannel = "Team";
    s.mapImage = &picture;
    s.energyRadius = 300.0f;
    s.entities = {Unit(kOwnTank, 0, 1, 1180.0f, 1020.0f), Unit(11, 0, 1, 1400.0f, 1300.0f),
                  Unit(12, 1, 2, 900.0f, 1500.0f),        Unit(13, 25, 1, 1000.0f, 900.0f),
                  Unit(14, 29, 2, 1600.0f, 1100.0f),      Unit(15, 26, 1, 800.0f, 700.0f)};
    s.messageLines = {Line("Ann joined the game.", 192), Line("Ann: form up at the north uplink", 5),
                      Line("Bo: incoming from the east ridge", 139), Line("Cy: covering the refuel pad", 192)};
    // The eye sits 3 above the tank and looks 100 units along heading 0.8, the same angle as
    // orientation[2].
    s.camera =
        client::Camera::LookAt({1180.0f, 1020.0f, 33.0f},
                               {1180.0f + 100.0f * std::cos(0.8f), 1020.0f + 100.0f * std::sin(0.8f), 33.0f}, 640, 360);
    return s;
}

// What a busy moment adds: the target ahead, two missiles homing on the tank
// (one in view, one behind to the left), cargo, a notice.
void MakeBusy(ui::HudSnapshot& s) {
    // Points are placed as forward distance times (c, n) plus sideways distance times (-n, c): the
    // target at 300 forward and 40 sideways lands near (1360.3, 1263.1), about 302.7 from the
    // tank.
    const float c = std::cos(0.8f);
    const float n = std::sin(0.8f);
    s.entities.push_back(Unit(20, 0, 2, 1180.0f + 300.0f * c - 40.0f * n, 1020.0f + 300.0f * n + 40.0f * c, 36.0f));
    ui::TargetInfo target;
    // Copies the HudEntity part of the entity just pushed, so the target and that entity share id,
    // kind, team and position.
    static_cast<ui::HudEntity&>(target) = s.entities.back();
    target.health = 0.6f;
    target.hitPoints = 240;
    target.radius = 6.0f;
    target.distance = 302.0f;
    target.lineOfSight = true;
    target.trackerCount = 2;
    target.name = "Bo";
    target.description = "Tank";
    s.target = target;
    ui::HudEntity missile = Unit(30, 8, 2, 1180.0f + 200.0f * c + 30.0f * n, 1020.0f + 200.0f * n - 30.0f * c, 40.0f);
    // Both missiles carry kOwnTank in extraValue.
    missile.extraValue = kOwnTank;
    s.entities.push_back(missile);
    ui::HudEntity piercer = Unit(31, 11, 2, 1180.0f - 150.0f * c - 60.0f * n, 1020.0f - 150.0f * n + 60.0f * c, 34.0f);
    piercer.extraValue = kOwnTank;
    s.entities.push_back(piercer);
    s.cargoName = "Shield";
    s.cargoKind = 28;
    s.cargoTeam = 1;
    s.cargoStatus = 1;
    s.cargoLines = {"An energy unit is close by.", "Deploy it to protect the units around you."};
    s.notices = {{1, "The red team has captured the north uplink. Hold the bridge until the bombers are back."}};
    s.caption = "nearest enemy tank";
    s.captionAgeMs = 100;
}

template <Cockpit Kind>
void DrawCockpitScene(ui::Canvas& canvas, ui::UiResources& resources) {
    // s.mapImage points at picture, so picture has to live as long as s does.
    const client::assets::Bitmap picture = MakeDemoMapPicture(resources);
    ui::HudSnapshot s = CockpitSnapshot(picture);
    s.dimmed = Kind == Cockpit::Dimmed;
    s.mapShown = Kind == Cockpit::MapShown;
    // The ticker is off only in the map-shown variant.
    s.tickerEnabled = !s.mapShown;
    const bool busy = Kind == Cockpit::Busy;
    if (busy) MakeBusy(s);
    ui::Hud hud;
    hud.DrawCockpit(canvas, resources, s, kSceneTimeMs, busy);
    // Plain, Dimmed and MapShown end here.
    if (!busy) return;
    ui::DrawCompass(canvas, resources, s.orientation[2]);
    ui::DrawReadoutBox(canvas, resources, 0.5f, 360);
    // A '=' key press goes to the HUD before the stats are fed and the debug text is drawn.
    ui::UiInput debugKey;
    debugKey.kind = ui::kUiKey;
    debugKey.key = ui::kUiKeyEquals;
    debugKey.key_name = "=";
    debugKey.down = true;
    hud.HandleInput(debugKey, kSceneTimeMs);
    // 51 samples, t = 0, 20, ..., 1000, run from kSceneTimeMs - 1000 up to kSceneTimeMs with a
    // second value of 50 * t, from 0 to 50,000.
    for (std::uint64_t t = 0; t <= 1000; t += 20) hud.UpdateStats(kSceneTimeMs - 1000 + t, 50 * t);
    client::SceneDrawStats stats;
    stats.triangles = 18342;
    hud.DrawDebugText(canvas, resources, 23.5f, stats, kSceneTimeMs);
}

}  // namespace

// Built on first call; the returned reference stays valid for the rest of the program.
const std::vector<ReferenceScene>& CockpitScenes() {
    static const std::vector<ReferenceScene> scenes{
        {"cockpit-640", DrawCockpitScene<Cockpit::Plain>, 640},
        {"cockpit-640-dimmed", DrawCockpitScene<Cockpit::Dimmed>, 640},
        {"cockpit-640-map", DrawCockpitScene<Cockpit::MapShown>, 640},
        {"cockpit-640-busy", DrawCockpitScene<Cockpit::Busy>, 640},
        {"cockpit-854", DrawCockpitScene<Cockpit::Plain>, 854},
        {"cockpit-854-dimmed", DrawCockpitScene<Cockpit::Dimmed>, 854},
        {"cockpit-854-map", DrawCockpitScene<Cockpit::MapShown>, 854},
        {"cockpit-854-busy", DrawCockpitScene<Cockpit::Busy>, 854},
        {"cockpit-768", DrawCockpitScene<Cockpit::Plain>, 768},
        {"cockpit-768-dimmed", DrawCockpitScene<Cockpit::Dimmed>, 768},
        {"cockpit-768-map", DrawCockpitScene<Cockpit::MapShown>, 768},
        {"cockpit-768-busy", DrawCockpitScene<Cockpit::Busy>, 768},
    };
    return scenes;
}

}  // namespace quarrix::tools
