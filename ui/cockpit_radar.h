#pragma once
// The two maps of the cockpit panel, drawn from the frame's HUD snapshot:
//
//   - the round radar at the left, turning with the viewed vehicle: the land
//     picture under it, a compass rose, the units around it as symbols, the
//     current target blinking with its weapon ranges, the own vehicle's icon;
//   - the 100 x 100 minimap at the right: the whole land (or, at short range,
//     a window around the vehicle) with the grid, the skypump markings of the
//     cells, dots for the units and an arrow for the own vehicle.
//
// Also the range rings, pulsing discs and annuli that brighten what lies
// under them, which the tactical map draws too. Positions are 640 x 480
// interface pixels; the heading is the snapshot's third orientation value
// (radians, 0 = world +x, pi/2 = +y = north).

#include <array>
#include <cstdint>

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/rect.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

// A rectangle of world units.
struct WorldRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    friend bool operator==(const WorldRect&, const WorldRect&) = default;
};

inline constexpr Rect kRadarSymbolClip{3, 346, 105, 448};
inline constexpr Rect kMinimapClip{534, 367, 634, 467};

// World units the radar's 103-pixel radius covers: 700 at short range, else 2000.
float RadarRange(const HudSnapshot& snapshot);

void DrawCockpitRadar(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot, std::uint64_t timeMs);
// Tick marks every 45 degrees around the radar and the letter N at north.
void DrawRadarCompassRose(Canvas& canvas, float heading);
// The radar pixel of a world point, forward up.
Point RadarProject(const HudSnapshot& snapshot, float x, float y);
// Whether the radar shows the entity: not the viewed one, alive, of a kind
// with a radar symbol; another team's mine only in its 250 ms slot of each
// minute (set by its id).
bool IsRadarVisible(const HudEntity& entity, std::int32_t viewedEntity, std::int32_t team, std::uint64_t timeMs);
// A 2 x 2 dot of the entity on the minimap, for the kinds the legend shows.
void DrawMinimapDot(Canvas& canvas, const HudSnapshot& snapshot, const HudEntity& entity, std::uint64_t timeMs,
                    bool blink);
// The part of the land the minimap shows.
WorldRect MinimapBounds(const HudSnapshot& snapshot);
// The minimap pixel of a world point inside `bounds`.
Point MinimapProject(const WorldRect& bounds, double x, double y);

// Up to 32 points of a circle in sixteenths of a pixel, the first n set (n at
// most 32), the rest zero.
struct CirclePolygon {
    std::array<std::array<std::int64_t, 2>, 32> points{};
    std::int32_t count = 0;
};
CirclePolygon CirclePoints(float cx, float cy, float r, std::int32_t n);
// The number of sides a ring of that outer radius is drawn with: 10 to 32.
std::int32_t RangeRingSides(float outer);

// Shade-blends the ring from inner to outer pixels around (cx, cy) (a disc
// when inner is 0) with a brightness that pulses every 6 s. Draws nothing
// unless the values are finite, the centre and the outer radius within
// 1 000 000 and 0 <= inner < outer.
void DrawRangeRing(Canvas& canvas, float cx, float cy, float inner, float outer, std::uint64_t timeMs);
// The supply disc of a carried energy unit; scale is world units per pixel.
void DrawPickupRing(Canvas& canvas, float cx, float cy, float range, float scale, std::uint64_t timeMs);
// The reach of a unit by kind (energy supply, turret and launcher ranges, a
// darklight's cover) around (cx, cy); scale is world units per pixel.
void DrawUnitRangeRings(Canvas& canvas, const HudSnapshot& snapshot, const HudEntity& entity, float cx, float cy,
                        float scale, std::uint64_t timeMs);

}  // namespace quarrix::client::ui
