// The game view's interface in "remaining_render": the HUD snapshot, the
// world composited into the window, the tactical map, the wide layouts'
// radar and cockpit, the cockpit of the 4:3 layout, the radar markers, the
// tooltip, zoom readout and debug lines, and the load-out selection.
#include <algorithm>
#include <stdexcept>

#include "app/frame.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "base/protected_text.h"
#include "ui/compass.h"
#include "ui/hud.h"
#include "ui/target_overlay.h"

namespace quarrix::client {
namespace {

// Shade passed to both the composited frame and the wide radar while the load-out is open at the
// own team's pad.
constexpr float kFriendlyPadShade = 0.22f;
constexpr std::uint32_t kBombRadiusText = 280;  // "Bomb radius " + metres + " m"
constexpr std::uint32_t kMetresText = 281;

// Team 0 never counts: own 0 and pad 0 give false.
bool LoadoutAtFriendlyPad(const GameScreen& screen) {
    const ui::LoadSelectSnapshot& load = screen.load_select->Current();
    return screen.load_select->IsOpen() && load.ownTeam > 0 && load.ownTeam == load.padTeam;
}

}  // namespace

// Fills the snapshot through ui::BuildHudSnapshot, then sets the target, caption, map filters,
// load-out cursor and dimming. DrawGameInterface calls it for the HUD, and DrawTacticalMap calls
// it when no HUD snapshot exists.
void BuildGameHudSnapshot(GameScreen& screen, ui::HudSnapshot& snapshot, std::uint64_t timeMs) {
    GameSession& session = *screen.session;
    // The cockpit view needs the eye chase mode and no script view.
    const bool cockpitView = screen.chase->Mode() == ChaseCamera::kEye && !screen.script_view;
    ui::BuildHudSnapshot(snapshot, session, screen.submitted_controls, screen.game_mapper->RateFactor(), timeMs,
                         cockpitView, screen.preferences->radar_ranges, GameMapImage(screen), 0, nullptr,
                         &screen.message_lines);
    ui::TargetInfo::Update(snapshot, session, screen.targeting->CurrentTarget(), timeMs);
    const Targeting& targeting = *screen.targeting;
    snapshot.camera = screen.game_camera;  // the missile arrows and radar markers project with the view's camera
    snapshot.caption = targeting.LastQuery();
    // The min keeps the age from wrapping: a query at 5000 gives 0 at time 4900 and 300 at time
    // 5300.
    snapshot.captionAgeMs = timeMs - std::min(timeMs, targeting.QueryTime());
    snapshot.mapShown = screen.tactical_map_shown;
    snapshot.kindShown = screen.tactical_map->KindShown();
    snapshot.markerShown = screen.tactical_map->MarkerShown();
    snapshot.selectedWeapon = screen.load_select->Cursor();
    snapshot.dimmed = LoadoutAtFriendlyPad(screen);
}

namespace {

// Uses the HUD's snapshot when there is one. Otherwise it builds into the caller's `fresh`, which
// DrawGameInterface reuses for the tooltip.
void DrawTacticalMap(GameScreen& screen, const ui::HudSnapshot* hud, ui::HudSnapshot& fresh) {
    GameSession& session = *screen.session;
    const ui::HudSnapshot* snapshot = hud;
    if (snapshot == nullptr) {
        BuildGameHudSnapshot(screen, fresh, screen.now);
        snapshot = &fresh;
    }
    // 360 with the HUD shown, 480 without.
    const std::int32_t height = hud != nullptr ? 360 : 480;
    const ui::TacticalMapSnapshot mapSnapshot = ui::BuildTacticalMapSnapshot(session, screen.now);
    ui::Canvas& canvas = *screen.main_canvas;
    canvas.SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
    screen.tactical_map->Draw(canvas, *screen.ui_resources, *snapshot, screen.now, false, &session, height,
                              screen.hud->MapDisplayType(), &mapSnapshot, true);
    screen.presenter->PresentMain(canvas);
    // Assets() is non-null here, because the caller draws the map only when assets are loaded.
    if (session.Shapes() != nullptr) {
        screen.tactical_map->DrawSelectedModel(*screen.main_renderer, *screen.backend, *session.Assets(),
                                               *session.Shapes(), screen.now, screen.presenter->ContentViewport());
    }
}

// While the bomb is armed: the ground point under the aim with the bomb's
// radius, and the line naming it.
void DrawBombAim(GameScreen& screen, ui::Canvas& canvas) {
    GameSession& session = *screen.session;
    const BomberTuning& bomber = session.Bomber();
    // Range and radius are read from entries 3 and 2 of the bomber tuning.
    const float range = bomber[3];
    const float radius = bomber[2];
    const assets::LandGrid& land = std::as_const(session).Assets()->land;
    const TerrainAimPoint aim = PickTerrainAlongView(land, screen.game_camera, range);
    // The ring needs a terrain hit within range; the radius line below is drawn either way.
    if (aim.valid) DrawRangeRing(canvas, land, screen.game_camera, aim.x, aim.y, radius);
    const std::string line =
        ProtectedTextString(kBombRadiusText) + std::to_string(static_cast<int>(radius)) + ProtectedTextString(kMetresText);
    canvas.DrawText(*screen.ui_resources, ui::kSmallFont, 20, 310, line, ui::RampColor(19, 1.0));
}

}  // namespace

// Layers in a fixed order: world composite and shade, tactical map, wide radar, cockpit, markers,
// bomb aim, tooltip, readout and debug lines, and cursor. Then the canvases are presented, and the
// load-out is drawn last on the overlay, cleared again.
void DrawGameInterface(GameScreen& screen) {
    GameSession& session = *screen.session;
    const bool own = session.OwnVehicleId() != 0;
    // The HUD needs an own vehicle (id not 0) and the HUD preference.
    const bool hudShown = own && screen.preferences->hud;
    const bool mapShown = screen.tactical_map_shown && session.Assets() != nullptr;
    const bool wide = screen.preferences->settings.aspect_ratio != 0;
    ui::HudSnapshot& snapshot = screen.hud_snapshot;
    if (hudShown) {
        BuildGameHudSnapshot(screen, snapshot, screen.now);
        // Model insets are drawn only while the map is hidden and both assets and shapes are
        // loaded.
        if (!screen.tactical_map_shown && session.Assets() != nullptr && session.Shapes() != nullptr) {
            ui::Hud::DrawModelInsets(*screen.world_renderer, *screen.world_backend, *session.Assets(),
                                     *session.Shapes(), snapshot, screen.now);
        }
    }

    ge::renderer::Backend& backend = *screen.backend;
    backend.ResetStateCache();
    backend.Clear(kOpaqueBlack, 1.0f, true, true);
    screen.presenter->CompositeSharedFull(screen.world_backend, hudShown);
    const bool friendlyPad = LoadoutAtFriendlyPad(screen);
    if (friendlyPad) ShadeFrame(backend, kFriendlyPadShade);

    ui::HudSnapshot mapHud;
    // mapHud is filled only when the map is shown without the HUD.
    if (mapShown) DrawTacticalMap(screen, hudShown ? &snapshot : nullptr, mapHud);

    // The wide layouts: radar and markers over the whole width, the cockpit
    // on a wide overlay.
    const bool wideRadar = wide && !screen.tactical_map_shown && own;
    // With an own vehicle but the HUD off, the wide canvas is still fetched and presented at the
    // end, without panel or markers.
    ui::Canvas* radar = nullptr;
    if (wideRadar) {
        radar = &WideCanvas(screen, screen.wide_canvas, false);
        if (hudShown) {
            ui::DrawRadarPanel(*radar, *screen.ui_resources, snapshot, 360);
            if (friendlyPad) {
                // Shading comes after the panel and before the markers, so the markers stay
                // unshaded.
                radar->ShadeRect({0, 0, static_cast<std::int32_t>(radar->Width()) - 1, ui::kInterfaceHeight - 1},
                                 kFriendlyPadShade);
            }
        }
        if (hudShown) ui::DrawRadarMarkers(*radar, snapshot, 360);
    }

    // Cleared every frame; in the 4:3 layout it also carries the cockpit.
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    ui::Canvas* cockpit = &overlay;
    const bool wideCockpit = hudShown && wide && !screen.tactical_map_shown;
    // In the wide layout the cockpit, compass and bomb aim go to the wide overlay instead.
    if (wideCockpit) cockpit = &WideCanvas(screen, screen.wide_overlay_canvas, true);
    if (hudShown) {
        screen.hud->DrawCockpit(*cockpit, *screen.ui_resources, snapshot, screen.now, !wideRadar);
        if (screen.preferences->settings.compass && !screen.tactical_map_shown) {
            ui::DrawCompass(*cockpit, *screen.ui_resources, snapshot.orientation[2]);
        }
    }
    // Without the wide radar, the markers go on the overlay.
    if (!wideRadar && !screen.tactical_map_shown && hudShown) ui::DrawRadarMarkers(overlay, snapshot, 360);
    if (screen.bomb_armed && session.Assets() != nullptr && !screen.tactical_map_shown && own) {
        DrawBombAim(screen, *cockpit);
    }
    if (mapShown) {
        // The tooltip reads the HUD snapshot, or the one DrawTacticalMap built into mapHud.
        screen.tactical_map->DrawTooltip(overlay, *screen.ui_resources, hudShown ? snapshot : mapHud, &session,
                                         screen.now, true);
    }
    if (own) {
        // The readout sits at 355 with the HUD and at 475 without.
        ui::DrawReadoutBox(overlay, *screen.ui_resources, screen.game_mapper->Axis("zoom_level"), hudShown ? 355 : 475);
        if (screen.hud->DebugText()) {
            float speed = 0.0f;
            // Speed stays 0 without a prediction or an owner body.
            if (const Prediction* prediction = session.GetPrediction()) {
                if (const std::optional<physics::BodyState> body = prediction->OwnerBody()) {
                    speed = physics::Length(body->velocity);
                }
            }
            screen.hud->DrawDebugText(overlay, *screen.ui_resources, speed, screen.draw_stats, screen.now);
        }
    }
    // Hidden runs draw no map cursor.
    if (screen.tactical_map_shown && screen.options->hidden == 0) {
        screen.tactical_map->DrawCursor(overlay, *screen.ui_resources);
    }

    if (wideCockpit) {
        screen.presenter->PresentFullOverlay(*cockpit);
        screen.presenter->PresentOverlay(overlay);
    } else if (hudShown || screen.tactical_map_shown || own) {
        screen.presenter->PresentOverlay(overlay);
    }
    // The wide radar is presented after the overlays.
    if (radar != nullptr) screen.presenter->PresentFullScreen(*radar);
    if (screen.load_select->IsOpen()) {
        // The overlay is cleared and redrawn with only the load-out, then presented a second time.
        overlay.Clear(0);
        screen.load_select->Draw(overlay, *screen.ui_resources);
        screen.presenter->PresentOverlay(overlay);
    }
}

}  // namespace quarrix::client
