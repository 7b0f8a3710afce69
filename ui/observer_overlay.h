#pragma once
// The observer's overlay over the 3-D view (live spectating or replay
// playback): the reticle of a first-person view, the followed unit's target
// overlay during a replay, the view mode and team filter, the key help, both
// team rosters with the health of each player's vehicle, labels over the
// vehicles in view, and the panel of the followed player and vehicle. Drawn on
// a canvas of W x 480 units (W = the canvas width, 640 or more) in UI font 1;
// it reads the session, the frame's HUD snapshot and the observer camera and
// writes only pixels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client {

class GameSession;
class ObserverCamera;

// The value clamped to 0..1 as a whole percentage, rounded half up in 32-bit
// floats, followed by "%".
std::string FormatPercent(float value);

class ObserverOverlay {
public:
    struct Text {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::string text;
        std::uint8_t color = 1;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // The texts Draw puts on the canvas, each with its shadow: the rosters'
    // first, then (after the unit labels) the panel's backdrop and the
    // panel's texts from index `panelStart` on.
    struct Layout {
        std::vector<ui::Rect> fills;  // palette index 14
        std::vector<Text> texts;
        std::size_t panelStart = 0;
    };

    // The texts of this frame for a canvas `width` wide and a font 1 line of
    // `lineHeight`, with the followed unit's target when it has one; empty
    // while the observer hides them.
    static Layout Arrange(const GameSession& session, const ObserverCamera& observer, std::int32_t width,
                          std::int32_t lineHeight, const ui::TargetInfo* unitTarget = nullptr);
    // The whole overlay for the frame's snapshot (its camera places labels).
    static void Draw(ui::Canvas& canvas, ui::UiResources& resources, GameSession& session,
                     const ui::HudSnapshot& snapshot, const ObserverCamera& observer, std::uint64_t timeMs);
    // The player whose roster row lies under an interface point of a canvas
    // `width` wide with rows `rowHeight` tall; 0 for none, and while the
    // observer hides the overlay.
    static std::int32_t PlayerAt(const GameSession& session, const ObserverCamera& observer, std::int32_t x,
                                 std::int32_t y, std::int32_t width, std::int32_t rowHeight);
    // A target overlay label over every live vehicle in front of the camera
    // and on the canvas, except the viewed one.
    static void DrawUnitLabels(ui::Canvas& canvas, ui::UiResources& resources, GameSession& session,
                               const ui::HudSnapshot& snapshot, std::uint64_t timeMs);
};

}  // namespace quarrix::client
