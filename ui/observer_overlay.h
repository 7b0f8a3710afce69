#pragma once
// The observer's overlay over the 3-D view (live spectating or replay
// playback): the view mode and team filter, the key help, both team rosters
// with the health of each player's vehicle, and the panel of the followed
// player and vehicle. Drawn on a canvas of W x 480 units (W = the canvas
// width, 640 or more) in UI font 1; it reads the session and the observer
// camera and writes only pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client {

class GameSession;
class ObserverCamera;

// The value clamped to 0..1 as a whole percentage, rounded half up in 32-bit
// floats, followed by "%".
std::string FormatPercent(float value);

namespace ui {
// The text in font 1 at (x + 1, y + 1) in palette index 0, then at (x, y) in
// the colour.
void DrawShadowedText(Canvas& canvas, UiResources& resources, std::int32_t x, std::int32_t y, std::string_view text,
                      std::uint8_t color);
}  // namespace ui

class ObserverOverlay {
public:
    struct Text {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::string text;
        std::uint8_t color = 1;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // What Draw puts on the canvas, in drawing order: the panel's backdrop
    // first, then every text with its shadow.
    struct Layout {
        std::vector<ui::Rect> fills;  // palette index 14
        std::vector<Text> texts;
    };

    // The overlay of this frame for a canvas `width` wide and a font 1 line
    // of `lineHeight`; empty while the observer hides it.
    static Layout Arrange(const GameSession& session, const ObserverCamera& observer, std::int32_t width,
                          std::int32_t lineHeight);
    static void Draw(ui::Canvas& canvas, ui::UiResources& resources, const GameSession& session,
                     const ObserverCamera& observer);
};

}  // namespace quarrix::client
