/*
 * Draws the tiny map symbols of units and grid cells from the HudEntity records of the snapshot.
 * Colours come from the entity's team and the frame time alone: no state survives between calls.
 * DrawUnitSymbol picks a base colour with BlipColor, then draws a per-kind shape with the local
 * Plot, Block and Column helpers or with DrawShellCross. DrawPumpGlyph lights the points of the
 * kPumpGlyph table with a brightness wave.
 */
#include "ui/hud_symbols.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

// Fixed colours of the symbols.
constexpr std::uint8_t kBrightWhite = 1;  // ramp 1's first colour
// The dark half of the blip's blink; BlipColor returns it in phases 8..9.
constexpr std::uint8_t kBlinkDark = 72;
constexpr std::uint8_t kPumpSpark = 73;
constexpr std::uint8_t kRefuelSpark = 244;

// A pixel position relative to the symbol's anchor point.
struct Offset {
    std::int32_t dx;
    std::int32_t dy;
};

struct GlyphPoint {
    std::int32_t dx;
    std::int32_t dy;
    // Step 0..16 of the 17-step brightness wave at which this point is brightest.
    std::int32_t phase;
};

// The skypump spiral: its two arms from the centre, each point with the step
// of the brightness wave it lights up at.
constexpr std::array<GlyphPoint, 37> kPumpGlyph{{
    {0, 0, 0},   {1, 0, 1},   {-1, 0, 1},  {2, -1, 2},  {-2, 1, 2},  {2, -2, 3},  {-2, 2, 3},  {1, -3, 4},
    {-1, 3, 4},  {0, -3, 5},  {0, 3, 5},   {-1, -3, 6}, {1, 3, 6},   {-2, -3, 7}, {2, 3, 7},   {-3, -2, 8},
    {3, 2, 8},   {-4, -1, 9}, {4, 1, 9},   {-4, 0, 10}, {4, 0, 10},  {-4, 1, 11}, {4, -1, 11}, {-4, 2, 12},
    {4, -2, 12}, {-4, 3, 13}, {4, -3, 13}, {-3, 4, 14}, {3, -4, 14}, {-2, 5, 15}, {2, -5, 15}, {-1, 5, 16},
    {1, -5, 16}, {0, -1, 10}, {0, 1, 10},  {1, -1, 16}, {1, 1, 16},
}};

// True in every second period; for example, with period 175 the time 200 gives 200 / 175 = 1,
// which is odd.
bool Odd(std::uint64_t timeMs, std::uint64_t period) {
    return (timeMs / period) % 2 == 1;
}

// Each offset sets one pixel; the canvas does the clipping.
void Plot(Canvas& canvas, Point at, std::initializer_list<Offset> offsets, std::uint8_t color) {
    for (const Offset& o : offsets) canvas.SetPixel({at.x + o.dx, at.y + o.dy}, color);
}

// A 2 x 2 block with its top-left corner at the point.
void Block(Canvas& canvas, Point at, std::uint8_t color) {
    Plot(canvas, at, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, color);
}

// A one-pixel-wide run of column x from row y0 to y1.
void Column(Canvas& canvas, std::int32_t x, std::int32_t y0, std::int32_t y1, std::uint8_t color) {
    canvas.FillRect({x, y0, x, y1}, color);
}

}  // namespace

int TeamRamp(std::int32_t team) {
    return team == 1 ? 15 : team == 2 ? 11 : 1;
}

std::uint8_t BlipColor(const HudEntity& entity, std::uint64_t timeMs, bool blink) {
    if (blink) {
        // The cycle is 350 ms long, and each substitution lasts 70 ms. For example, time 140 gives
        // 140 / 35 = 4, so white; time 300 gives 8, so dark.
        const std::uint64_t phase = (timeMs / 35) % 10;
        if (phase == 3 || phase == 4) return kBrightWhite;
        if (phase == 8 || phase == 9) return kBlinkDark;
    }
    return entity.team == 1 ? kTeam1Color : entity.team == 2 ? kTeam2Color : kNeutralColor;
}

void DrawShellCross(Canvas& canvas, Point point, int ramp, std::int16_t overrideColor, std::uint64_t timeMs) {
    // The centre is 0.8, edges 0.6 and corners 0.4, all times f. A corner in the dim phase is 0.4
    // x 0.35 = 0.14.
    const double f = Odd(timeMs, 175) ? 0.35 : 1.0;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const double brightness = (dx == 0 ? (dy == 0 ? 0.8 : 0.6) : (dy == 0 ? 0.6 : 0.4)) * f;
            const std::uint8_t color =
                overrideColor >= 0 ? static_cast<std::uint8_t>(overrideColor) : RampColor(ramp, brightness);
            canvas.SetPixel({point.x + dx, point.y + dy}, color);
        }
    }
}

void DrawUnitSymbol(Canvas& canvas, const HudEntity& entity, Point point, std::int32_t ownTeam, std::uint64_t timeMs,
                    bool blink) {
    const std::uint8_t s = BlipColor(entity, timeMs, blink);
    // h carries the blink colour only while the blink actually substitutes, so shapes drawn from
    // ramps keep their shading otherwise. s feeds the flat-coloured shapes in every case.
    const bool blinking = blink && (s == kBrightWhite || s == kBlinkDark);
    const std::int16_t h = blinking ? static_cast<std::int16_t>(s) : std::int16_t{-1};
    const Point p = point;
    switch (entity.unitKind) {
        case 0:
        case 1:
        case 3:
            // Kinds 0, 1 and 3 are blips in the team's ramp.
            canvas.DrawBlip(static_cast<float>(p.x), static_cast<float>(p.y), TeamRamp(entity.team), h, 1.0f);
            break;
        case 5:
        case 7:
        case 8:
        case 9:
        case 11:
        case 12:
        case 15:
            // These kinds share the fixed ramp 17; kind 6 below takes its team's ramp instead.
            DrawShellCross(canvas, p, 17, h, timeMs);
            break;
        case 6:
            DrawShellCross(canvas, p, TeamRamp(entity.team), h, timeMs);
            break;
        case 13:  // caltrop: a square outline
            canvas.DrawLine({p.x - 2, p.y - 2}, {p.x + 2, p.y - 2}, s);
            canvas.DrawLine({p.x + 2, p.y - 2}, {p.x + 2, p.y + 2}, s);
            canvas.DrawLine({p.x + 2, p.y + 2}, {p.x - 2, p.y + 2}, s);
            canvas.DrawLine({p.x - 2, p.y + 2}, {p.x - 2, p.y - 2}, s);
            break;
        case 19:  // cargo
            Block(canvas, p, s);
            break;
        case 20:  // uplink
            Plot(canvas, p, {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, -1}, {1, 0}}, s);
            break;
        case 21: {  // spaceship
            Column(canvas, p.x, p.y - 3, p.y + 3, s);
            Column(canvas, p.x - 1, p.y - 1, p.y + 2, s);
            Column(canvas, p.x + 1, p.y - 1, p.y + 2, s);
            Column(canvas, p.x - 2, p.y + 1, p.y + 2, s);
            Column(canvas, p.x + 2, p.y + 1, p.y + 2, s);
            // The three lights swap between two team shades every 700 ms.
            const bool odd = Odd(timeMs, 700);
            const std::uint8_t lights = entity.team == 1   ? (odd ? 217 : 191)
                                        : entity.team == 2 ? (odd ? 100 : 127)
                                                           : kBrightWhite;
            Plot(canvas, p, {{0, -3}, {-2, 3}, {2, 3}}, lights);
            break;
        }
        case 25: {  // energy: a disc whose core pulses every 550 ms
            Plot(canvas, p,
                 {{-1, -1},
                  {0, -1},
                  {-2, 0},
                  {-1, 0},
                  {0, 0},
                  {1, 0},
                  {-2, 1},
                  {-1, 1},
                  {0, 1},
                  {1, 1},
                  {-1, 2},
                  {0, 2}},
                 s);
            // This is a triangle wave over 1100 ms. For example, at time 1000, 450 / 550 = 0.818;
            // 1000 / 550 = 1 is odd, so the pulse is 0.182 and the brightness is 0.59.
            double pulse = static_cast<double>(timeMs % 550) / 550.0;
            if (Odd(timeMs, 550)) pulse = 1.0 - pulse;
            // These four core pixels overwrite the disc's centre drawn in s.
            Plot(canvas, p, {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}, RampColor(1, 0.5 + 0.5 * pulse));
            break;
        }
        case 26:  // refuel pad
            Plot(canvas, p, {{-2, -1}, {-2, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {2, -1}, {2, 0}}, s);
            if (Odd(timeMs, 500)) Plot(canvas, p, {{-2, -1}, {2, -1}}, kRefuelSpark);
            break;
        case 27:  // repair pad
            Plot(canvas, p, {{-2, 1}, {-1, 1}, {1, 1}, {2, 1}, {-1, 0}, {0, 0}, {1, 0}, {0, -2}, {1, -2}, {2, -2}}, s);
            // The two-pixel mast alternates between brightness 0.75 and 0.5 every 500 ms.
            Plot(canvas, p, {{0, -1}, {0, -2}}, RampColor(TeamRamp(entity.team), Odd(timeMs, 500) ? 0.75 : 0.5));
            break;
        case 29:  // flak turret
        case 32:  // missile launcher
            Plot(canvas, p, {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {-1, -1}, {0, -1}, {1, -1}, {0, -2}}, s);
            // The 140 ms flash whitens the centre, and for the launcher also the two pixels above
            // it.
            if (Odd(timeMs, 140)) {
                Plot(canvas, p, {{0, 0}}, kBrightWhite);
                if (entity.unitKind == 32) Plot(canvas, p, {{0, -1}, {0, -2}}, kBrightWhite);
            }
            break;
        case 30:  // gun turret
            Plot(canvas, p, {{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {-1, -1}, {0, -1}, {1, -1}, {0, 0}}, s);
            if (Odd(timeMs, 140)) Plot(canvas, p, {{0, -2}}, kBrightWhite);
            break;
        case 33: {  // skypump: a spark climbing its diagonal
            Plot(canvas, p, {{-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {-1, 1}, {0, 0}, {1, -1}},
                 s);
            // step cycles through 0..5 every 120 ms. Only steps 0..2 plot, moving the spark
            // through (-1,1), (0,0) and (1,-1), then it stays dark for 360 ms.
            const auto step = static_cast<std::int32_t>((timeMs / 120) % 6);
            if (step < 3) Plot(canvas, p, {{step - 1, 1 - step}}, kPumpSpark);
            break;
        }
        case 35:  // darklight: only its own team sees it
            // Darklights of other teams draw nothing.
            if (entity.team == ownTeam) {
                Plot(canvas, p, {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}, s);
            }
            break;
        default: {
            std::uint8_t color = 0;
            if (h >= 0) {
                color = static_cast<std::uint8_t>(h);
            } else {
                // Kind 10 uses ramp 19; otherwise teams map to 17, 9 or 1, which are not
                // TeamRamp's values.
                const int ramp = entity.unitKind == 10 ? 19 : entity.team == 1 ? 17 : entity.team == 2 ? 9 : 1;
                color = RampColor(ramp, 1.0);
            }
            Block(canvas, p, color);
            break;
        }
    }
}

void DrawMapUnitSymbol(Canvas& canvas, const HudEntity& entity, Point point, std::int32_t ownTeam, std::uint64_t timeMs,
                       bool blink) {
    // Forwards unchanged to DrawUnitSymbol.
    DrawUnitSymbol(canvas, entity, point, ownTeam, timeMs, blink);
}

void DrawPumpGlyph(Canvas& canvas, Point centre, std::uint32_t teamBits, std::uint64_t timeMs) {
    // With both bits set, the arms shift by -5 and +5; a single arm stays centred.
    const bool both = (teamBits & 3u) == 3u;
    struct Arm {
        std::uint32_t bit;
        int ramp;
        std::int32_t shift;
    };
    for (const Arm arm : {Arm{1u, 15, -5}, Arm{2u, 11, 5}}) {
        if ((teamBits & arm.bit) == 0) continue;
        const std::int32_t o = both ? arm.shift : 0;
        for (const GlyphPoint& g : kPumpGlyph) {
            // Adding 16 keeps the unsigned difference non-negative, since phase is at most 16. For
            // example, at time 0 a point of phase 0 gets wave 16, and a point of phase 8 gets wave
            // 8.
            const std::uint64_t wave = (timeMs / 120 + 16 - static_cast<std::uint64_t>(g.phase)) % 17;
            // The brightness spans 0.3..1.0. Wave 16 or 0 gives |1 - 2| or 1, so 1.0; wave 8 gives
            // 0, so 0.3.
            const double brightness = std::abs(1.0 - static_cast<double>(wave) * 0.125) * 0.7 + 0.3;
            canvas.SetPixel({centre.x + g.dx + o, centre.y + g.dy}, RampColor(arm.ramp, brightness));
        }
    }
}

}  // namespace quarrix::client::ui
