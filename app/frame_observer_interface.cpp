// The observer's interface in "remaining_render" (live spectating and replay
// playback): the world over the whole window, the observer overlay or, in a
// cinematic replay, its chosen parts (radar panel, unit labels, reticle,
// letterbox, the followed unit's cockpit), then the replay's controls and
// message log and the team box.
#include <algorithm>
#include <string>

#include "app/frame.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/replay_controls.h"
#include "base/protected_text.h"
#include "ui/compass.h"
#include "ui/observer_overlay.h"
#include "ui/target_overlay.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kFirstPersonText = 272;
constexpr std::uint32_t kThirdPersonText = 273;
constexpr std::uint32_t kTimelineHintText = 278;
constexpr std::uint32_t kControlsHintText = 279;
constexpr std::uint32_t kTeamBoxTitleText = 282;
constexpr std::uint32_t kTeamBoxFirstEntryText = 283;  // then 284, 285
// The hover or hint line under the timeline is cut to this many characters.
constexpr std::size_t kHoverLineLength = 96;

// The replay's buttons, timeline with its event ticks and the line under it.
void DrawReplayControls(GameScreen& screen, ui::Canvas& canvas) {
    const ReplayPlayer& player = *screen.replay->Player();
    ui::UiResources& resources = *screen.ui_resources;
    const std::uint8_t highlight = ui::RampColor(17, 1.0);
    const std::string times = FormatPlaybackTime(static_cast<std::uint64_t>(player.Time())) + " / " +
                              FormatPlaybackTime(player.Duration());
    // Without the free pointer there are no buttons or timeline, only a one-line strip with the
    // times and the controls hint.
    if (!screen.free_pointer) {
        canvas.FillRect({8, 338, 632, 358}, 14);
        canvas.DrawText(resources, ui::kSmallFont, 14, 345,
                        "REPLAY " + times + ProtectedTextString(kControlsHintText), highlight);
        return;
    }
    canvas.FillRect({8, 338, 632, 397}, 14);
    // The pointer is mapped into canvas coordinates, so the button hover test and the tick
    // distance use the same space the controls are drawn in.
    const ui::Point pointer = screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y);
    const auto button = [&](ReplayButton which, std::string_view label) {
        DrawTimelineButton(canvas, resources, which, label, pointer.x, pointer.y, highlight);
    };
    button(ReplayButton::kSeekBack, "-5s");
    button(ReplayButton::kPause, player.Paused() ? "PLAY" : "PAUSE");
    button(ReplayButton::kSeekForward, "+5s");
    canvas.DrawText(resources, ui::kSmallFont, 188, 346, times, highlight);
    button(ReplayButton::kSpeed, FormatFixed(player.Speed(), 2) + "x speed");
    button(ReplayButton::kCamera,
           ProtectedTextString(screen.observer->FirstPerson() ? kFirstPersonText : kThirdPersonText));
    button(ReplayButton::kFly, "F7: FLY");

    // Clamped to at least 1, so a replay of duration 0 still passes a nonzero length to TimelineX.
    const std::uint64_t length = std::max<std::uint64_t>(player.Duration(), 1);
    const std::int32_t playX = TimelineX(player.Time(), length);
    canvas.FillRect({kTimelineLeft, 373, kTimelineLeft + kTimelineWidth, 377}, 8);
    canvas.FillRect({kTimelineLeft, 373, playX, 377}, ui::RampColor(11, 1.0));
    const ReplayEvent* hovered = nullptr;
    // Starting at 9 means only ticks within 8 pixels of the pointer can be hovered. The nearest
    // one wins, and with strict < a tie keeps the earlier event.
    std::int32_t hoveredDistance = 9;
    for (const ReplayEvent& event : player.Timeline()) {
        const std::int32_t x = TimelineX(static_cast<double>(event.time), length);
        // Events whose text holds "kill" or "destroyed" get ramp colour 17; all others get 11.
        const bool kill = event.text.find("kill") != std::string::npos ||
                          event.text.find("destroyed") != std::string::npos;
        canvas.FillRect({x - 1, 369, x + 1, 381}, ui::RampColor(kill ? 17 : 11, 1.0));
        const std::int32_t distance = std::abs(x - pointer.x);
        if (distance < hoveredDistance) {
            hoveredDistance = distance;
            hovered = &event;
        }
    }
    // The play head is drawn after the ticks, so it covers any tick under it.
    canvas.FillRect({playX - 2, 367, playX + 2, 383}, 1);
    // The hovered event's time and text replace the hint only while the pointer's y is within
    // 366..386 and some tick is near enough.
    const bool overTimeline = pointer.y >= 366 && pointer.y <= 386;
    std::string line = overTimeline && hovered != nullptr
                           ? FormatPlaybackTime(hovered->time) + "  " + hovered->text
                           : ProtectedTextString(kTimelineHintText);
    if (line.size() > kHoverLineLength) line.resize(kHoverLineLength);
    canvas.DrawText(resources, ui::kSmallFont, 14, 387, line, 1);
}

void DrawTeamBox(GameScreen& screen, ui::Canvas& canvas) {
    ui::UiResources& resources = *screen.ui_resources;
    canvas.FillRect({120, 120, 520, 300}, 14);
    canvas.DrawText(resources, ui::kSmallFont, 144, 136, ProtectedTextString(kTeamBoxTitleText), 1);
    // Three entries use text ids 283, 284 and 285, each in a 36-pixel-high box at 40-pixel steps;
    // i = 2 gives y 240..276.
    for (std::int32_t i = 0; i < 3; ++i) {
        canvas.FillRect({140, 160 + 40 * i, 500, 196 + 40 * i}, 8);
        canvas.DrawText(resources, ui::kSmallFont, 156, 172 + 40 * i,
                        ProtectedTextString(kTeamBoxFirstEntryText + static_cast<std::uint32_t>(i)), 1);
    }
}

}  // namespace

void DrawObserverInterface(GameScreen& screen) {
    GameSession& session = *screen.session;
    const ReplayViewFlags& view = screen.replay_view;
    const bool replay = ReplayPlaying(screen);
    const bool cinematic = replay && view.cinematic;
    // A value of 0 means no unit is followed, which also rules out first person.
    const std::int32_t followed = screen.observer->FollowedEntity(session);
    const bool firstPerson = followed != 0 && screen.observer->FirstPerson();
    const bool cockpit = ObserverCockpit(screen);

    ge::renderer::Backend& backend = *screen.backend;
    backend.ResetStateCache();
    backend.Clear(kOpaqueBlack, 1.0f, true, true);
    // The world is composited first, so every later layer is presented over it.
    screen.presenter->CompositeSharedFull(screen.world_backend, cockpit);

    ui::UiResources& resources = *screen.ui_resources;
    ui::Canvas& wide = WideCanvas(screen, screen.wide_canvas, false);
    ui::HudSnapshot& snapshot = screen.hud_snapshot;
    // The observer has no controls of its own, so the snapshot gets empty controls and is built
    // around the followed entity.
    ui::BuildHudSnapshot(snapshot, session, ControlState{}, 0.0f, screen.now, false, screen.preferences->radar_ranges,
                         nullptr, followed, nullptr, &screen.message_lines);
    snapshot.camera = CanvasCamera(screen.game_camera, wide.Width());
    if (const Entity* unit = session.World().Find(followed)) {
        ui::TargetInfo::Update(snapshot, session, unit->stack_value, screen.now);
    }
    const bool statusLine = screen.observer->OverlayShown();
    if (!cinematic) {
        // The radar panel shows only when the status overlay is on, and during a replay only when
        // no unit is followed.
        if (statusLine && (!replay || followed == 0)) ui::DrawRadarPanel(wide, resources, snapshot, 480);
        ObserverOverlay::Draw(wide, resources, session, snapshot, *screen.observer, screen.now);
    } else {
        if (view.cinema_targets) {
            // With the cockpit shown the radar panel is drawn with 360 instead of 480.
            ui::DrawRadarPanel(wide, resources, snapshot, cockpit ? 360 : 480);
            ObserverOverlay::DrawUnitLabels(wide, resources, session, snapshot, screen.now);
        }
        // The reticle needs first person and no cockpit, because the cockpit is drawn later in its
        // own layer.
        if (view.cinema_reticle && !cockpit && firstPerson) {
            if (const Entity* unit = session.World().Find(followed)) wide.DrawReticle(resources, unit->unit_kind, 480);
        }
        if (view.letterbox && !cockpit) {
            // The letterbox covers 38 rows at the top (0..38) and at the bottom (442..480) across
            // the canvas's full width.
            const std::int32_t right = static_cast<std::int32_t>(wide.Width());
            wide.FillRect({0, 0, right, 38}, 0);
            wide.FillRect({0, 442, right, 480}, 0);
        }
    }
    screen.presenter->PresentFullScreen(wide);

    // The cockpit gets its own snapshot from the submitted controls and the game map image,
    // separate from the observer's snapshot.
    if (cockpit) {
        ui::HudSnapshot& unitHud = screen.observer_hud_snapshot;
        ui::BuildHudSnapshot(unitHud, session, screen.submitted_controls, 0.0f, screen.now, true,
                             screen.preferences->radar_ranges, GameMapImage(screen), followed, nullptr,
                             &screen.message_lines);
        unitHud.camera = screen.game_camera;
        // The map panel takes the view above the cockpit, which then draws
        // only its frame over it (both painters start from a cleared canvas).
        if (view.cinema_map && session.Assets() != nullptr) {
            const ui::TacticalMapSnapshot map = ui::BuildTacticalMapSnapshot(session, screen.now);
            ui::Canvas& canvas = *screen.main_canvas;
            canvas.SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
            screen.tactical_map->Draw(canvas, resources, unitHud, screen.now, false, &session, 360,
                                      screen.hud->MapDisplayType(), &map, false);
            screen.presenter->PresentMain(canvas);
            unitHud.mapShown = true;
        }
        ui::Canvas& panel = WideCanvas(screen, screen.wide_overlay_canvas, true);
        screen.hud->DrawCockpit(panel, resources, unitHud, screen.now, true);
        // The compass is drawn only when the preference is on, and it takes the unit's third
        // orientation value.
        if (screen.preferences->settings.compass) ui::DrawCompass(panel, resources, unitHud.orientation[2]);
        screen.presenter->PresentFullOverlay(panel);
    }

    // Live spectating stops here; the replay controls, message panel and team box belong to replay
    // playback only.
    if (!replay) return;
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    if (statusLine && !cinematic) {
        DrawReplayControls(screen, overlay);
        screen.wide_message_panel->Draw(overlay, resources, snapshot.messageLines, static_cast<std::int32_t>(snapshot.team),
                                        screen.now, "ALL");
    }
    if (view.teams) DrawTeamBox(screen, overlay);
    // The overlay is presented only when something was drawn on it this frame.
    if ((statusLine && !cinematic) || view.teams) screen.presenter->PresentOverlay(overlay);
}

}  // namespace quarrix::client
