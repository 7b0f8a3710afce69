#pragma once
// The cockpit's gauges and columns, drawn from the HUD snapshot in 640 x 480
// interface positions: the status line at the bottom of the panel (kills,
// push or glimpse, the countdown clock, the ping bar, the grid cell), the
// cargo panel at the top left, the weapon column at the right edge and the
// health and energy bars at the top. Text is font 1, counted at 6 pixels a
// character; pictures keep index 0 transparent unless said otherwise.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

void DrawStatusLine(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot);
// What is carried, where its deployment stands and the advice lines; nothing
// without a carried item.
void DrawCargoPanel(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot);
// The pulse cannon or repair beam with its charge, then every weapon the
// vehicle holds, one row each from y 16 without gaps, each keeping its own
// key label.
void DrawWeaponIcons(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot);
// One row of the weapon column at rowY: the count (when 0 or more), the
// picture right-aligned to x 615 and the key label; rowY moves below the
// picture. Returns the picture's top-left corner.
Point DrawIconRow(Canvas& canvas, UiResources& resources, std::string_view bitmapName, std::int32_t count,
                  std::int32_t keyLabel, std::int32_t& rowY);
// The icon at (iconX, 1) and a 218-pixel bar from barX at y 4..6: dim in the
// ramp, bright for the value's part.
void DrawGauge(Canvas& canvas, UiResources& resources, std::string_view iconName, std::int32_t iconX, std::int32_t barX,
               float value, int ramp);

// A fraction of the snapshot clamped to 0..1 (NaN counts as 0) before it sizes a bar.
float BarFraction(float value);

// "%02u:%02u" of the minutes (at most 99) and seconds of a countdown.
std::string CountdownText(std::uint32_t countdownMs);

}  // namespace quarrix::client::ui
