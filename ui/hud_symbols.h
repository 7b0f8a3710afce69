#pragma once
// The small pieces every map of the game screen draws: the colour of a unit's
// blip, the tiny pixel symbol of each unit kind with its blinking, the shell
// cross and the skypump marking of a grid cell. All are pure functions of the
// frame time in milliseconds; all drawing clips to the canvas's clip.

#include <cstdint>

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"

namespace quarrix::client::ui {

// Team colours of blips and symbols.
inline constexpr std::uint8_t kTeam1Color = 191;
inline constexpr std::uint8_t kTeam2Color = 127;
inline constexpr std::uint8_t kNeutralColor = 2;

// The colour ramp of a team: 15 for team 1, 11 for team 2, 1 otherwise.
int TeamRamp(std::int32_t team);

// The entity's team colour; while blink is set, (time / 35) mod 10 in 3..4
// gives index 1 and in 8..9 index 72 instead.
std::uint8_t BlipColor(const HudEntity& entity, std::uint64_t timeMs, bool blink);

// The unit's symbol at the point: a blip for vehicles, a cross for shells and
// missiles, a small picture for everything else (an own-team darklight only).
void DrawUnitSymbol(Canvas& canvas, const HudEntity& entity, Point point, std::int32_t ownTeam, std::uint64_t timeMs,
                    bool blink);
// The tactical map's name for the same symbols.
void DrawMapUnitSymbol(Canvas& canvas, const HudEntity& entity, Point point, std::int32_t ownTeam, std::uint64_t timeMs,
                       bool blink);

// A 3 x 3 cross brightest in the middle, dimmed to 0.35 every other 175 ms.
void DrawShellCross(Canvas& canvas, Point point, int ramp, std::int16_t overrideColor, std::uint64_t timeMs);

// The skypump marking of a grid cell: a two-armed spiral per team bit (bit 1
// team 1, bit 2 team 2; both side by side, 10 pixels apart) with a brightness
// wave running along its arms once every 2040 ms.
void DrawPumpGlyph(Canvas& canvas, Point centre, std::uint32_t teamBits, std::uint64_t timeMs);

}  // namespace quarrix::client::ui
