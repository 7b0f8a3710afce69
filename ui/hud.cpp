/*
 * Draws the cockpit HUD for one frame from a HudSnapshot, laid out for 640 by 480. On a wider
 * canvas the extra width e is spread out: right-hand parts move by e, centred parts by h = e / 2,
 * and the frame's column 300 is stretched across the gap. Parts drawn at fixed places go into a
 * reused 640 by 480 work canvas and are layer-copied with that offset. Order matters: first the
 * frame, then the instruments, then, when dimmed, a shade over everything with the frame and
 * weapon icons drawn again on top.
 */
#include "ui/hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/cpu_zones.h"
#include "data/bitmap.h"
#include "ui/cockpit_gauges.h"
#include "ui/cockpit_radar.h"
#include "ui/missile_warnings.h"
#include "ui/model_inset.h"
#include "ui/shaded_palette.h"
#include "ui/target_overlay.h"

namespace quarrix::client::ui {
namespace {

constexpr std::int32_t kLayoutWidth = 640;
constexpr std::int32_t kLayoutHeight = 480;
constexpr std::int32_t kViewHeight = 360;  // above the cockpit panel
// Shade factor laid over the whole cockpit when the snapshot is dimmed.
constexpr float kDimShade = 0.22f;
constexpr std::uint8_t kCountColor = 246;
constexpr std::int32_t kGlyphAdvance = 6;  // font 1's advance, as the layout counts it
constexpr Rect kRadarCut{2, 345, 106, 451};
constexpr std::int32_t kStretchedColumn = 300;  // the frame's column spread over a wide layout's extra width

const char* TeamWord(std::uint32_t team) {
    // Any team but 2 counts as red, which picks bitmap names such as bar_alt_red.
    return team == 2 ? "blue" : "red";
}

// The altitude bar at the left edge and the thrust bar below it, each
// revealed up to its value.
void DrawThrustBars(Canvas& canvas, UiResources& resources, const HudSnapshot& s) {
    const int teamRamp = s.team == 2 ? 11 : 15;
    canvas.FillRect({4, 259, 9, 330}, RampColor(teamRamp, 0.1));
    {
        // The bar fills upward: at a fraction of 0.5, a = 35, and the clip shows rows 295 to 330
        // of the bitmap drawn from row 259.
        const auto a = static_cast<std::int32_t>(71.0f * BarFraction(s.jetControl));
        const ClipScope clip(canvas, {4, 330 - a, 9, 330});
        canvas.DrawBitmap(resources.GetBitmap(std::string("bar_alt_") + TeamWord(s.team)), 4, 259, 0, 1.0f,
                          kBitmapKeyZero);
    }
    canvas.FillRect({12, 333, 23, 338}, RampColor(6, 0.1));
    canvas.FillRect({24, 333, 83, 338}, RampColor(teamRamp, 0.1));
    // Grows rightward from x 12; a full bar reaches 12 + 71 = 83, the end of the filled
    // background.
    const auto t = static_cast<std::int32_t>(71.0f * BarFraction(s.thrustLevel));
    const ClipScope clip(canvas, {12, 333, 12 + t, 338});
    canvas.DrawBitmap(resources.GetBitmap(std::string("bar_thrust_") + TeamWord(s.team)), 12, 333, 0, 1.0f,
                      kBitmapKeyZero);
}

// The reticle of the viewed vehicle centred on the view (x centre cx).
void DrawCockpitReticle(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::int32_t cx) {
    if (!s.showReticle) return;
    // unitKind 1 takes the scout reticle; any other kind takes the tank one.
    const assets::Bitmap& reticle = resources.GetBitmap(s.unitKind == 1 ? "reticle_scout1" : "reticle_tank");
    if (reticle.levels.empty()) return;
    const auto w = static_cast<std::int32_t>(reticle.levels[0].width);
    const auto h = static_cast<std::int32_t>(reticle.levels[0].height);
    // (w - 1) / 2 puts the middle pixel of an odd width on cx, so a 31-wide reticle starts at cx -
    // 15. Vertically it centres on row 180 of the 360-row view.
    canvas.DrawBitmap(reticle, cx - (w - 1) / 2, kViewHeight / 2 - (h - 1) / 2, 0, 1.0f, kBitmapKeyZero);
}

void DrawBadConnection(Canvas& canvas, UiResources& resources, const HudSnapshot& s) {
    if (s.badConnection) {
        canvas.DrawBitmap(resources.GetBitmap("bad_connection_icon"), 5, 30, 0, 1.0f, kBitmapKeyZero);
    }
}

void DrawTeamStrips(Canvas& canvas, const HudSnapshot& s, std::int32_t e) {
    // Right-hand strips move by e and the bottom strips lengthen by e, so they meet the shifted
    // frame on wide canvases.
    const std::uint8_t k = CockpitTeamColor(s.team);
    canvas.FillRect({130, 357, 142, 453}, k);
    canvas.FillRect({e + 510, 364, e + 516, 436}, k);
    canvas.FillRect({109, 463, e + 523, 474}, k);
    canvas.FillRect({137, 455, e + 509, 458}, k);
}

// The lamp, the energy indicator, both gauges and the team counts; the
// energy gauge moves right by e, the team counts by h.
void DrawTopGauges(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::int32_t e, std::int32_t h) {
    if (!s.lampOff) canvas.DrawBitmap(resources.GetBitmap("tournlighton"), 48, 459, 0, 1.0f, kBitmapKeyZero);
    if (s.energyNearby != 0) {
        canvas.DrawBitmap(resources.GetBitmap(s.energyNearby == 1 ? "eindicator_red" : "eindicator_blue"), 9, 466, 0,
                          1.0f, kBitmapKeyZero);
    }
    DrawGauge(canvas, resources, "shield", 4, 17, s.health, 6);
    DrawGauge(canvas, resources, "lightning", e + 402, e + 412, s.energy, 19);
    canvas.DrawBitmap(resources.GetBitmap("tankblue"), h + 260, 1, 0, 1.0f, kBitmapKeyZero);
    canvas.DrawBitmap(resources.GetBitmap("tankred"), h + 351, 2, 0, 1.0f, kBitmapKeyZero);
    canvas.DrawTextWithShadow(resources, h + 286, 0, std::to_string(s.teamPlayers[2]), kCountColor);
    const std::string red = std::to_string(s.teamPlayers[1]);
    // The blue count starts at a fixed x; the red count is right-aligned to end at h + 350, so
    // "12" starts at h + 338.
    const std::int32_t x = h + 350 - kGlyphAdvance * static_cast<std::int32_t>(red.size());
    // The shadow goes first, one pixel right in colour 0, then the count over it.
    canvas.DrawText(resources, kSmallFont, x + 1, 1, red, 0);
    canvas.DrawText(resources, kSmallFont, x, 0, red, kCountColor);
}

void DrawRadarPanelOf(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs) {
    DrawCockpitRadar(canvas, resources, s, timeMs);
    DrawRadarCompassRose(canvas, s.orientation[2]);
    canvas.CutEllipse(kRadarCut);
}

}  // namespace

std::uint8_t CockpitTeamColor(std::uint32_t team) {
    // Team 1 maps to colour 228, team 2 to 151, and any other team to 14.
    return team == 1 ? 228 : team == 2 ? 151 : 14;
}

Hud::Hud() = default;
Hud::~Hud() = default;

void Hud::DrawModelInsets(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                          assets::ShapeLibrary& shapes, const HudSnapshot& snapshot, std::uint64_t timeMs) {
    DrawHudModelInsets(sceneRenderer, backend, world, shapes, snapshot, timeMs);
}

Canvas& Hud::Work(UiResources& resources) {
    // Created once with the UI palette. Every call then resets the clip and clears the canvas, so
    // each Work call erases the previous contents, and callers must copy out what they drew before
    // the next call.
    if (!work_) work_ = std::make_unique<Canvas>(resources.Palette(), kLayoutWidth, kLayoutHeight, true);
    work_->SetClip({0, 0, kLayoutWidth - 1, kLayoutHeight - 1});
    work_->Clear(0);
    return *work_;
}

void Hud::DrawCockpit(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs,
                      bool targetOverlay) {
    const CpuZoneScope zone(zones_, kCockpitZone);
    const auto width = static_cast<std::int32_t>(canvas.Width());
    // Set on every frame from the canvas width, so the message panel ends 130 pixels before the
    // right edge in both layouts: at width 640 it spans x 142 to 510.
    panel_.rect = {142, 358, width - 130, 458};
    panel_.scrollbar.rect = {width - 139, 361, width - 131, 455};
    if (width > kLayoutWidth) {
        DrawWideCockpit(canvas, resources, s, timeMs, targetOverlay);
        return;
    }
    canvas.Clear(0);
    // When dimmed without the map, the frame is skipped here and drawn after the shade instead;
    // with the map shown, only the frame is drawn.
    if (!s.dimmed || s.mapShown) DrawCockpitFrame(canvas, resources, s, timeMs);
    if (s.mapShown) return;
    DrawThrustBars(canvas, resources, s);
    if (targetOverlay) DrawRadarPanel(canvas, resources, s, kViewHeight);
    DrawWeaponIcons(canvas, resources, s);
    DrawCargoPanel(canvas, resources, s);
    DrawCockpitReticle(canvas, resources, s, kLayoutWidth / 2);
    DrawBadConnection(canvas, resources, s);
    DrawMissileWarnings(canvas, resources, s);
    DrawNoticeTicker(canvas, resources, s, timeMs);
    // The shade darkens everything drawn so far; the frame and weapon icons are then redrawn over
    // it without the shade.
    if (s.dimmed) {
        canvas.ShadeRect({0, 0, width - 1, static_cast<std::int32_t>(canvas.Height()) - 1}, kDimShade);
        DrawCockpitFrame(canvas, resources, s, timeMs);
        DrawWeaponIcons(canvas, resources, s);
    }
}

void Hud::DrawCockpitFrame(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs) {
    if (canvas.Width() > static_cast<std::uint32_t>(kLayoutWidth)) {
        DrawWideFrame(canvas, resources, s, timeMs);
        return;
    }
    DrawRadarPanelOf(canvas, resources, s, timeMs);
    DrawTeamStrips(canvas, s, 0);
    panel_.Draw(canvas, resources, s.messageLines, static_cast<std::int32_t>(s.team), timeMs, s.chatChannel);
    // The cockpit strip map covers the radar, the strips and the message panel; the status line
    // and gauges go on top of it.
    canvas.DrawStripMap(resources.GetStripMap("zodedadade_cockpit"), 0, 0);
    DrawStatusLine(canvas, resources, s);
    DrawTopGauges(canvas, resources, s, 0, 0);
}

void Hud::DrawWideCockpit(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs,
                          bool targetOverlay) {
    const auto width = static_cast<std::int32_t>(canvas.Width());
    // At width 800, e = 160 and h = 80.
    const std::int32_t e = width - kLayoutWidth;
    const std::int32_t h = e / 2;
    const Rect whole{0, 0, kLayoutWidth - 1, kLayoutHeight - 1};
    canvas.Clear(0);
    if (!s.dimmed || s.mapShown) DrawWideFrame(canvas, resources, s, timeMs);
    if (s.mapShown) return;
    DrawThrustBars(canvas, resources, s);
    if (targetOverlay) {
        // Each part goes through the work canvas right before its copy, because the next Work call
        // clears it: centred parts shift by h, weapon icons by e.
        DrawRadarPanel(Work(resources), resources, s, kViewHeight);
        canvas.LayerCopy(*work_, whole, {h, 0});
    }
    DrawWeaponIcons(Work(resources), resources, s);
    canvas.LayerCopy(*work_, whole, {e, 0});
    // The cargo panel, reticle and connection icon draw straight onto the canvas; the reticle
    // centres on width / 2.
    DrawCargoPanel(canvas, resources, s);
    DrawCockpitReticle(canvas, resources, s, width / 2);
    DrawBadConnection(canvas, resources, s);
    DrawMissileWarnings(Work(resources), resources, s);
    canvas.LayerCopy(*work_, whole, {h, 0});
    DrawNoticeTicker(Work(resources), resources, s, timeMs);
    canvas.LayerCopy(*work_, whole, {h, 0});
    if (s.dimmed) {
        canvas.ShadeRect({0, 0, width - 1, static_cast<std::int32_t>(canvas.Height()) - 1}, kDimShade);
        DrawWideFrame(canvas, resources, s, timeMs);
        DrawWeaponIcons(Work(resources), resources, s);
        canvas.LayerCopy(*work_, whole, {e, 0});
    }
}

void Hud::DrawWideFrame(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs) {
    const std::int32_t e = static_cast<std::int32_t>(canvas.Width()) - kLayoutWidth;
    const std::int32_t h = e / 2;
    // The radar at the left edge, the minimap at the right.
    DrawRadarPanelOf(Work(resources), resources, s, timeMs);
    // The radar's left part stays at x 0 to 119, while the part from 520 to 639 moves right by e.
    canvas.LayerCopy(*work_, {0, 340, 119, 479}, {0, 340});
    canvas.LayerCopy(*work_, {520, 340, 639, 479}, {e + 520, 340});
    DrawTeamStrips(canvas, s, e);
    // The frame's two halves apart, its column at x 300 stretched between them.
    Work(resources).DrawStripMap(resources.GetStripMap("zodedadade_cockpit"), 0, 0);
    canvas.LayerCopy(*work_, {0, 0, kStretchedColumn - 1, 479}, {0, 0});
    canvas.LayerCopy(*work_, {kStretchedColumn, 0, 639, 479}, {e + kStretchedColumn, 0});
    // At e = 160 the left half covers x 0 to 299 and the right half 460 to 799, and column 300 is
    // stretched over 300 to 459.
    canvas.LayerStretchColumn(*work_, kStretchedColumn, 0, 479, {kStretchedColumn, 0}, e);
    // Unlike the narrow path, the message panel is drawn here after the frame.
    panel_.Draw(canvas, resources, s.messageLines, static_cast<std::int32_t>(s.team), timeMs, s.chatChannel);
    DrawStatusLine(Work(resources), resources, s);
    // The status line is split at x 300, like the frame.
    canvas.LayerCopy(*work_, {0, 460, 299, 479}, {0, 460});
    canvas.LayerCopy(*work_, {300, 460, 639, 479}, {e + 300, 460});
    DrawTopGauges(canvas, resources, s, e, h);
}

}  // namespace quarrix::client::ui
