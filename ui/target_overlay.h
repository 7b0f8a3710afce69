#pragma once
// The target overlay of the 3-D view: corner brackets around the current
// target with its health bar, one pip per friendly vehicle that tracks it, an
// energy bar for own energy units and its text lines; or, when the target
// does not project into the view, a pointer from the view centre toward it.
// Independently, the last targeting query near the bottom of the view.
// Positions are 640 x 480 interface units (wider canvases centre the label and
// keep text blocks inside the clip); colours are palette indices.

#include <cstdint>
#include <string>
#include <vector>

#include "base/camera.h"
#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

struct TargetLine {
    std::string text;
    std::uint8_t color = 1;
    std::string suffix;  // drawn after the text in its own colour

    friend bool operator==(const TargetLine&, const TargetLine&) = default;
};

// Name, description, uplink status, extra line and range line, in drawing
// order; empty texts are left out (the range line never is).
std::vector<TargetLine> BuildTargetLines(const TargetInfo& info);
// The range ("1999m", "2.00km"), then the hit points or a shield's stack.
std::string FormatTargetText(const TargetInfo& info);
// "our"/"enemy" uplink prefix followed directly by the state word.
std::string UplinkStatusText(const UplinkRecord& record, std::int32_t ownTeam);

// The overlay for a view of viewHeight lines (360 above a cockpit panel, else
// 480); the canvas clip is narrowed to the view for the call.
void DrawRadarPanel(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::int32_t viewHeight);

// The pointer from the view centre toward a target off the view, with the
// text block at its inner end.
void DrawTargetPointer(Canvas& canvas, UiResources& resources, const ProjectedPoint& point,
                       const std::vector<TargetLine>& lines, std::uint8_t color, std::int32_t viewHeight);
// The lines in font 1 from (x, y) down; on canvases wider than 640 the block
// is first moved inside the clip.
void DrawTargetLines(Canvas& canvas, UiResources& resources, const std::vector<TargetLine>& lines, std::int32_t x,
                     std::int32_t y);
// Two short lines at each corner, 15.5% of the side long (at least one pixel).
void DrawCornerBrackets(Canvas& canvas, const Rect& rect, std::uint8_t color);
// A meter: the rectangle in a dark colour, then the filled part (from the
// left, or from the bottom when vertical) coloured by the level. The
// rectangle is left as the filled part.
void DrawMeterBar(Canvas& canvas, Rect& rect, float fraction, bool horizontal);

}  // namespace quarrix::client::ui
