/*
 * Draws the cockpit's navigation displays: a heading-up radar disc around the own vehicle and a
 * north-up minimap that shows either the mapScale-scaled land or, on short radar, a window around
 * the player. DrawCockpitRadar runs the numbered stages in order, so later marks are drawn over
 * the land and the grid. RadarProject and MinimapProject turn world points into pixels, and
 * ToPixel keeps every conversion within int32. LandSampler reads the map picture's indices at
 * world points. Range rings are filled row by row from polygons in sixteenths of a pixel, with a
 * 6-second pulse.
 */
#include "ui/cockpit_radar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "data/bitmap.h"
#include "ui/hud_symbols.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

// A point RadarRange world units from the vehicle lands this many pixels from the radar centre.
constexpr double kRadarRadius = 103.0;  // pixels
constexpr double kRadarCentreX = 54.0;
constexpr double kRadarCentreY = 397.0;
constexpr double kRoseCentreX = 54.5;
constexpr double kRoseCentreY = 397.5;
// The rectangle is inclusive: 105 columns by 107 rows, each of which is redrawn every frame.
constexpr Rect kRadarLand{2, 345, 106, 451};
constexpr Rect kMinimapFrame{533, 366, 634, 467};
// Both axes of the minimap's bounds are spread over 100 pixels.
constexpr double kMinimapSide = 100.0;
constexpr double kPi = 3.14159265358979323846;

constexpr std::int32_t kEnergyKind = 25;
constexpr std::int32_t kFlakTurretKind = 29;
constexpr std::int32_t kGunTurretKind = 30;
constexpr std::int32_t kLauncherKind = 32;
constexpr std::int32_t kMineKind = 10;
constexpr float kDarklightCover = 155.0f;  // world units
// DrawRangeRing refuses any centre coordinate or outer radius larger than this.
constexpr double kRingReach = 1000000.0;

// Pixels of positions that come from the server: a value off the canvas stays
// off it, and nothing is turned into an integer outside its range.
constexpr double kPixelReach = 1048576.0;

// NaN goes to the far negative edge, so it is drawn nowhere. Other values are clamped before the
// cast, so 3e9 becomes 1048576 instead of an out-of-range conversion.
std::int32_t ToPixel(double value) {
    if (std::isnan(value)) return static_cast<std::int32_t>(-kPixelReach);
    return static_cast<std::int32_t>(std::clamp(value, -kPixelReach, kPixelReach));
}

// The heading is used as radians by every sin and cos call, and a non-finite heading counts as 0.
double Heading(const HudSnapshot& snapshot) {
    const float heading = snapshot.orientation[2];
    return std::isfinite(heading) ? heading : 0.0;
}

// Land needs a picture with both colour levels and index data, and a positive, finite world size.
// Without it, every sampler read is 0.
bool HasLand(const HudSnapshot& snapshot) {
    const assets::Bitmap* picture = snapshot.mapImage;
    return picture != nullptr && !picture->levels.empty() && !picture->index_levels.empty() &&
           snapshot.worldWidth > 0.0f && snapshot.worldHeight > 0.0f && std::isfinite(snapshot.worldWidth) &&
           std::isfinite(snapshot.worldHeight);
}

// The map picture's indices at world points, 0 off the land: SampleMapImage
// with the level of one footprint chosen once; all 0 without land.
class LandSampler {
public:
    // The mip level is chosen from the share of the map's width that one screen pixel covers. Long
    // range with a 4000-unit world gives 2000 / 103 / 4000, about 0.0049.
    LandSampler(const HudSnapshot& snapshot, double unitsPerPixel)
        : width_(snapshot.worldWidth), height_(snapshot.worldHeight) {
        // Without land, columns_ and rows_ stay 0, so RowStart and Column return kOff and AtTexel
        // returns 0 before pixels_ is ever read.
        if (!HasLand(snapshot)) return;
        const assets::Bitmap& picture = *snapshot.mapImage;
        const std::size_t level = MapImageLevel(picture, static_cast<float>(unitsPerPixel / width_));
        columns_ = picture.levels[level].width;
        rows_ = picture.levels[level].height;
        pixels_ = &picture.index_levels[level];
    }
    std::uint8_t At(double wx, double wy) const { return AtTexel(RowStart(wy), Column(wx)); }
    // The halves of At for points on a grid: the first texel of the row at
    // wy and the texel column at wx, kOff off the land.
    static constexpr std::size_t kOff = static_cast<std::size_t>(-1);
    // World y grows upward while picture rows go downward, hence 1 - wy / height_. The negated
    // range test also sends NaN to kOff.
    std::size_t RowStart(double wy) const {
        if (!(wy >= 0.0 && wy <= height_) || columns_ == 0 || rows_ == 0) return kOff;
        return static_cast<std::size_t>(MapImageTexel(static_cast<float>(1.0 - wy / height_), rows_)) * columns_;
    }
    std::size_t Column(double wx) const {
        if (!(wx >= 0.0 && wx <= width_) || columns_ == 0 || rows_ == 0) return kOff;
        return MapImageTexel(static_cast<float>(wx / width_), columns_);
    }
    std::uint8_t AtTexel(std::size_t rowStart, std::size_t column) const {
        if (rowStart == kOff || column == kOff) return 0;
        const std::size_t at = rowStart + column;
        // The sum is checked against the vector's size, so a texel outside the level's data reads
        // as 0.
        return at < pixels_->size() ? (*pixels_)[at] : 0;
    }

private:
    double width_;
    double height_;
    // These describe the chosen level, with 0 meaning no land.
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    const std::vector<std::uint8_t>* pixels_ = nullptr;
};

// The grid lines of the map's scaled square, in world units.
struct GridLines {
    double left = 0.0;    // world x of column line 0
    double bottom = 0.0;  // world y of row line 0
    double columnWidth = 0.0;
    double rowHeight = 0.0;

    // The mapScale square is centred in the world: width 4000 with scale 0.5 gives x 2000, so left
    // is 1000; with 8 columns each is 250 wide. Counts of 0 are treated as 1 to avoid a division
    // by zero.
    explicit GridLines(const HudSnapshot& s) {
        const double x = static_cast<double>(s.mapScale) * s.worldWidth;
        const double y = static_cast<double>(s.mapScale) * s.worldHeight;
        left = (s.worldWidth - x) / 2.0;
        bottom = (s.worldHeight - y) / 2.0;
        columnWidth = x / std::max<std::uint32_t>(s.gridColumns, 1);
        rowHeight = y / std::max<std::uint32_t>(s.gridRows, 1);
    }
    double Column(double b) const { return left + b * columnWidth; }
    double Row(double c) const { return bottom + c * rowHeight; }
};

// The style of a pump edge: team 1's or team 2's colour, brighter and two
// lines thick when the deciding count is above 1.
struct EdgeStyle {
    std::uint8_t color;
    std::int32_t lines;
};

EdgeStyle PumpEdge(bool team1, std::uint32_t count) {
    const bool many = count > 1;
    // Team 1 draws from ramp 15 and team 2 from ramp 11. More than one pump raises the brightness
    // and doubles the line.
    const std::uint8_t color = team1 ? RampColor(15, many ? 0.5 : 0.35) : RampColor(11, many ? 0.7 : 0.45);
    return {color, many ? 2 : 1};
}

// Each cellPumps entry packs team 1's count in its low 32 bits and team 2's in its high 32. Cells
// are indexed column-major as k * gridRows + c, and entries past the vector's end are skipped.
void DrawPumpCounts(Canvas& canvas, const HudSnapshot& s, const WorldRect& bounds, const GridLines& grid) {
    for (std::uint32_t k = 0; k < s.gridColumns; ++k) {
        for (std::uint32_t c = 0; c < s.gridRows; ++c) {
            const std::uint64_t index = static_cast<std::uint64_t>(k) * s.gridRows + c;
            if (index >= s.cellPumps.size()) continue;
            const auto p = static_cast<std::uint32_t>(s.cellPumps[index] & 0xFFFFFFFFu);
            const auto q = static_cast<std::uint32_t>(s.cellPumps[index] >> 32);
            if (p == 0 && q == 0) continue;
            // Row c + 1 has the larger world y, so a is the cell's top-left pixel and b its
            // bottom-right.
            const Point a = MinimapProject(bounds, grid.Column(k), grid.Row(c + 1.0));
            const Point b = MinimapProject(bounds, grid.Column(k + 1.0), grid.Row(c));
            const std::int32_t l = a.x;
            const std::int32_t r = b.x;
            const std::int32_t t = std::min(a.y, b.y);
            const std::int32_t bottom = std::max(a.y, b.y);
            // The top and left edges take team 1's style when it has pumps, and the bottom and
            // right edges take team 2's. When only one team has pumps, both styles are that
            // team's. Extra lines step n pixels inward.
            const EdgeStyle first = p > 0 ? PumpEdge(true, p) : PumpEdge(false, q);
            const EdgeStyle second = q > 0 ? PumpEdge(false, q) : PumpEdge(true, p);
            for (std::int32_t n = 0; n < first.lines; ++n) {
                canvas.DrawLine({l + 1 + n, t + 1 + n}, {r - 1 - n, t + 1 + n}, first.color);
                canvas.DrawLine({l + 1 + n, t + 2 + n}, {l + 1 + n, bottom - 2 - n}, first.color);
            }
            for (std::int32_t n = 0; n < second.lines; ++n) {
                canvas.DrawLine({l + 1 + n, bottom - 1 - n}, {r - 1 - n, bottom - 1 - n}, second.color);
                canvas.DrawLine({r - 1 - n, t + 2 + n}, {r - 1 - n, bottom - 2 - n}, second.color);
            }
        }
    }
}

// The clip holds for the whole function. Pump edges come first, then a glyph for each cell whose
// low two team bits are set, then crosses at all (gridColumns + 1) x (gridRows + 1) grid corners,
// with 8-pixel arms on short radar and 3-pixel arms otherwise.
void DrawMinimapGrid(Canvas& canvas, const HudSnapshot& s, const WorldRect& bounds, std::uint64_t timeMs) {
    const ClipScope clip(canvas, kMinimapClip);
    const GridLines grid(s);
    if (s.gridColumns > 0) DrawPumpCounts(canvas, s, bounds, grid);
    for (std::uint32_t k = 0; k < s.gridColumns; ++k) {
        for (std::uint32_t c = 0; c < s.gridRows; ++c) {
            const std::uint64_t index = static_cast<std::uint64_t>(k) * s.gridRows + c;
            if (index >= s.cellPumpTeams.size() || (s.cellPumpTeams[index] & 3u) == 0) continue;
            DrawPumpGlyph(canvas, MinimapProject(bounds, grid.Column(k + 0.5), grid.Row(c + 0.5)),
                          s.cellPumpTeams[index], timeMs);
        }
    }
    const std::uint8_t cross = RampColor(17, 1.0);
    const std::int32_t reach = s.shortRadar ? 8 : 3;
    for (std::uint32_t b = 0; b <= s.gridColumns; ++b) {
        for (std::uint32_t c = 0; c <= s.gridRows; ++c) {
            const Point at = MinimapProject(bounds, grid.Column(b), grid.Row(c));
            canvas.DrawLine({at.x - reach, at.y}, {at.x + reach, at.y}, cross);
            canvas.DrawLine({at.x, at.y - reach}, {at.x, at.y + reach}, cross);
        }
    }
}

// The direction 0..7 (north, then clockwise by 45 degrees) nearest to the
// heading; between two, the first of them.
std::int32_t ArrowDirection(double heading) {
    std::int32_t best = 0;
    double bestValue = -2.0;
    for (std::int32_t d = 0; d < 8; ++d) {
        // The value is cos(angle - heading), so direction 0 has angle pi/2 and direction 2 has
        // angle 0. A heading of pi/2 picks 0 and a heading of 0 picks 2. Starting at -2, below any
        // cosine, makes d = 0 always taken first.
        const double angle = kPi / 2.0 - d * kPi / 4.0;
        const double value = std::sin(angle) * std::sin(heading) + std::cos(angle) * std::cos(heading);
        // Equal directions differ by rounding only: a later one must win clearly.
        if (value > bestValue + 1e-9) {
            best = d;
            bestValue = value;
        }
    }
    return best;
}

// Moves the span lo..hi, whole, back inside from..to across the edge it
// passes: the low edge first, then the high one.
void PushInside(float& lo, float& hi, float from, float to) {
    // The span is shifted, not shrunk: lo -50 and hi 150 inside 0..1000 become 0..200. A span
    // wider than from..to would end past the low edge, and MinimapBounds returns the full land
    // before that can happen.
    if (lo < from) {
        const float d = from - lo;
        lo += d;
        hi += d;
    }
    if (hi > to) {
        const float d = hi - to;
        lo -= d;
        hi -= d;
    }
}

// The world radius becomes pixels by dividing by units per pixel and is enlarged by 1.1, then
// drawn as a filled disc with no hole.
void DrawRing(Canvas& canvas, float cx, float cy, float radius, float scale, std::uint64_t timeMs) {
    DrawRangeRing(canvas, cx, cy, 0.0f, radius / scale * 1.1f, timeMs);
}

// The crossings of a polygon's edges with the row at height y16 (sixteenths):
// false when the row misses it.
bool RowSpan(const CirclePolygon& polygon, std::int64_t y16, std::int64_t& xmin, std::int64_t& xmax) {
    bool any = false;
    for (std::int32_t k = 0; k < polygon.count; ++k) {
        const auto& p = polygon.points[static_cast<std::size_t>(k)];
        const auto& q = polygon.points[static_cast<std::size_t>((k + 1) % polygon.count)];
        const auto& low = p[1] <= q[1] ? p : q;
        const auto& high = p[1] <= q[1] ? q : p;
        if (!(low[1] <= y16 && y16 < high[1])) continue;
        const std::int64_t rise = high[1] - low[1];
        const std::int64_t numerator = low[0] * rise + (high[0] - low[0]) * (y16 - low[1]);
        const std::int64_t denominator = 16 * rise;
        std::int64_t x = numerator / denominator;
        if (numerator % denominator > 0) ++x;
        if (!any) {
            xmin = xmax = x;
            any = true;
        } else {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        }
    }
    return any && xmin < xmax;
}

}  // namespace

float RadarRange(const HudSnapshot& snapshot) {
    return snapshot.shortRadar ? 700.0f : 2000.0f;
}

// The offset is turned into forward and right parts; forward points up and right goes to larger x.
// With heading 0 on short range, a point 700 units ahead along +x gives 103 pixels up, at y 294.
Point RadarProject(const HudSnapshot& snapshot, float x, float y) {
    const double k = kRadarRadius / RadarRange(snapshot);
    const double theta = Heading(snapshot);
    const double dx = static_cast<double>(x) - snapshot.position[0];
    const double dy = static_cast<double>(y) - snapshot.position[1];
    const double forward = dx * std::cos(theta) + dy * std::sin(theta);
    const double right = dx * std::sin(theta) - dy * std::cos(theta);
    return {static_cast<std::int32_t>(kRadarCentreX) + ToPixel(std::trunc(right * k)),
            static_cast<std::int32_t>(kRadarCentreY) - ToPixel(std::trunc(forward * k))};
}

bool IsRadarVisible(const HudEntity& entity, std::int32_t viewedEntity, std::int32_t team, std::uint64_t timeMs) {
    // The negated health test also rejects NaN health, and kinds outside 0..35 are never shown.
    if (entity.id == viewedEntity || !(entity.health > 0.0f) || entity.unitKind > 35 || entity.unitKind < 0) {
        return false;
    }
    switch (entity.unitKind) {
        case 2:
        case 4:
        case 14:
        case 16:
        case 17:
        case 18:
        case 21:
        case 22:
        case 23:
        case 24:
        case 28:
        case 31:
        case 34:
            return false;
        // The id chooses one 250 ms slot among 240, a cycle of 60 s, in which another team's mine
        // appears.
        case kMineKind:
            // Another team's mine shows for 250 ms once a minute, when its id says.
            return entity.team == team || static_cast<std::uint32_t>(entity.id) % 240 == (timeMs / 250) % 240;
        default:
            return true;
    }
}

void DrawRadarCompassRose(Canvas& canvas, float heading) {
    const double theta = std::isfinite(heading) ? heading : 0.0;
    const std::uint8_t color = RampColor(17, 1.0);
    const auto at = [](double x, double y) { return Point{ToPixel(std::trunc(x)), ToPixel(std::trunc(y))}; };
    for (std::int32_t i = 0; i < 8; ++i) {
        const double a = i * kPi / 4.0 - theta;
        if (i == 4) {
            // The letter N pointing outward at north.
            const double tx = kRoseCentreX + 50.5 * std::cos(a);
            const double ty = kRoseCentreY - 50.5 * std::sin(a);
            // p is half the letter's width across the spoke and q runs 6 pixels toward the centre.
            // The three strokes m-o, o-u and u-r form the N.
            const double px = -2.5 * std::sin(a);
            const double py = -2.5 * std::cos(a);
            const double qx = -6.0 * std::cos(a);
            const double qy = 6.0 * std::sin(a);
            const Point m = at(tx + px + qx, ty + py + qy);
            const Point o = at(tx + px, ty + py);
            const Point u = at(tx - px + qx, ty - py + qy);
            const Point r = at(tx - px, ty - py);
            canvas.DrawLine(m, o, color);
            canvas.DrawLine(o, u, color);
            canvas.DrawLine(u, r, color);
            continue;
        }
        const double outer = 44.5 + (i % 2 == 0 ? 6.6 : 3.63);
        canvas.DrawLine(at(kRoseCentreX + 44.5 * std::cos(a), kRoseCentreY - 44.5 * std::sin(a)),
                        at(kRoseCentreX + outer * std::cos(a), kRoseCentreY - outer * std::sin(a)), color);
    }
}

// The full view is the centred mapScale square: w 4000 with scale 0.5 gives 1000..3000. Short
// radar uses a window whose half-side is 1.3 x half a grid column: 8 columns of 250 give 162.5,
// for 325 units across.
WorldRect MinimapBounds(const HudSnapshot& s) {
    const float w = s.worldWidth;
    const float h = s.worldHeight;
    const float scale = s.mapScale;
    const WorldRect full{(w - scale * w) / 2.0f, (h - scale * h) / 2.0f, (w + scale * w) / 2.0f,
                         (h + scale * h) / 2.0f};
    if (!s.shortRadar) return full;
    const float half = scale * w * 0.5f / static_cast<float>(std::max<std::uint32_t>(s.gridColumns, 1)) * 1.3f;
    const float px = s.position[0];
    const float py = s.position[1];
    // A window larger than the shown land would show what lies off it: the
    // whole land instead.
    if (2.0f * half > full.x1 - full.x0 || 2.0f * half > full.y1 - full.y0) return full;
    WorldRect window{px - half, py - half, px + half, py + half};
    PushInside(window.x0, window.x1, full.x0, full.x1);
    PushInside(window.y0, window.y1, full.y0, full.y1);
    // A NaN position makes these comparisons false, so the full land is shown instead of an empty
    // window.
    return window.x1 > window.x0 && window.y1 > window.y0 ? window : full;
}

Point MinimapProject(const WorldRect& bounds, double x, double y) {
    // Bounds map linearly onto 100 pixels, and v is subtracted from the bottom row so a larger
    // world y is drawn higher. A point halfway across bounds lands at kMinimapClip.x0 + 50.
    const double u = kMinimapSide * (x - bounds.x0) / (static_cast<double>(bounds.x1) - bounds.x0);
    const double v = kMinimapSide * (y - bounds.y0) / (static_cast<double>(bounds.y1) - bounds.y0);
    return {kMinimapClip.x0 + ToPixel(std::trunc(u)), kMinimapClip.y1 - ToPixel(std::trunc(v))};
}

void DrawMinimapDot(Canvas& canvas, const HudSnapshot& snapshot, const HudEntity& entity, std::uint64_t timeMs,
                    bool blink) {
    const std::int32_t kind = entity.unitKind;
    // Kinds beyond kindShown's size are rejected before indexing it.
    if (entity.id == static_cast<std::int32_t>(snapshot.viewedEntity) || !(entity.health > 0.0f) || kind < 0 ||
        kind >= static_cast<std::int32_t>(snapshot.kindShown.size()) ||
        !snapshot.kindShown[static_cast<std::size_t>(kind)]) {
        return;
    }
    // Only the listed kinds get a dot, and kDarklightKind only when it belongs to the viewer's
    // team.
    switch (kind) {
        case 0:
        case 1:
        case 3:
        case 19:
        case 20:
        case 21:
        case 25:
        case 26:
        case 27:
        case 29:
        case 30:
        case 32:
        case 33:
            break;
        case kDarklightKind:
            if (entity.team != static_cast<std::int32_t>(snapshot.team)) return;
            break;
        default:
            return;
    }
    const Point at = MinimapProject(MinimapBounds(snapshot), entity.position[0], entity.position[1]);
    // The rectangle's ends are inclusive, so each dot is 2 x 2 pixels.
    canvas.FillRect({at.x, at.y, at.x + 1, at.y + 1}, BlipColor(entity, timeMs, blink));
}

CirclePolygon CirclePoints(float cx, float cy, float r, std::int32_t n) {
    CirclePolygon polygon;
    // Points are stored in sixteenths of a pixel, rounded down, to give RowSpan sub-pixel
    // crossings.
    polygon.count = std::clamp(n, 0, 32);
    for (std::int32_t k = 0; k < polygon.count; ++k) {
        const float angle = static_cast<float>(k) / static_cast<float>(n) * static_cast<float>(2.0 * kPi);
        polygon.points[static_cast<std::size_t>(k)] = {
            static_cast<std::int64_t>(std::floor((std::cos(angle) * r + cx) * 16.0f)),
            static_cast<std::int64_t>(std::floor((std::sin(angle) * r + cy) * 16.0f))};
    }
    return polygon;
}

// One side per 3 pixels of radius, kept within 10..32: radius 60 gives 20 sides, and radius 15
// gives 10.
std::int32_t RangeRingSides(float outer) {
    return static_cast<std::int32_t>(std::clamp(outer / 3.0f, 10.0f, 32.0f));
}

void DrawRangeRing(Canvas& canvas, float cx, float cy, float inner, float outer, std::uint64_t timeMs) {
    // Non-finite values, centres or radii past kRingReach, a negative inner radius and an inner
    // radius not below the outer one all draw nothing.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(inner) || !std::isfinite(outer) ||
        std::abs(cx) > kRingReach || std::abs(cy) > kRingReach || outer > kRingReach || inner < 0.0f ||
        !(inner < outer)) {
        return;
    }
    const std::int32_t n = RangeRingSides(outer);
    const CirclePolygon outside = CirclePoints(cx, cy, outer, n);
    const CirclePolygon inside = CirclePoints(cx, cy, inner, n);
    // The pulse repeats every 6000 ms: it is 1 at 0 ms, 0 at 3000 ms and 1 again at 6000 ms.
    const float factor =
        static_cast<float>(0.5 + 0.5 * std::cos(2.0 * kPi * static_cast<double>(timeMs % 6000) / 6000.0));
    const Rect clip = canvas.Clip();
    // Only rows inside the current clip are scanned, one ShadeBlend span per row piece.
    for (std::int32_t y = clip.y0; y <= clip.y1; ++y) {
        const std::int64_t y16 = static_cast<std::int64_t>(y) * 16;
        std::int64_t xmin = 0;
        std::int64_t xmax = 0;
        if (!RowSpan(outside, y16, xmin, xmax)) continue;
        // Spans are cut to the clip by ShadeBlend; their ends stay within the
        // ring's reach of two million pixels, so they fit the rectangle.
        const auto span = [&](std::int64_t from, std::int64_t to) {
            canvas.ShadeBlend({static_cast<std::int32_t>(from), y, static_cast<std::int32_t>(to), y}, 1.5f, 1.8f,
                              factor);
        };
        std::int64_t imin = 0;
        std::int64_t imax = 0;
        // Each span stops one pixel before a crossing. With a hole, the row splits into xmin..imin
        // - 1 and imax..xmax - 1; an inner row that misses the hole shades the whole outer span.
        if (inner > 0.0f && RowSpan(inside, y16, imin, imax)) {
            span(xmin, imin - 1);
            span(imax, xmax - 1);
        } else {
            span(xmin, xmax - 1);
        }
    }
}

void DrawPickupRing(Canvas& canvas, float cx, float cy, float range, float scale, std::uint64_t timeMs) {
    // DrawRing divides by scale, so a non-positive, NaN or infinite scale draws nothing.
    if (!std::isfinite(scale) || !(scale > 0.0f)) return;
    DrawRing(canvas, cx, cy, range, scale, timeMs);
}

void DrawUnitRangeRings(Canvas& canvas, const HudSnapshot& snapshot, const HudEntity& entity, float cx, float cy,
                        float scale, std::uint64_t timeMs) {
    if (!std::isfinite(scale) || !(scale > 0.0f)) return;
    // The inner and outer radii are scaled exactly as DrawRing scales its single radius.
    const auto ring = [&](float inner, float outer) {
        DrawRangeRing(canvas, cx, cy, inner / scale * 1.1f, outer / scale * 1.1f, timeMs);
    };
    switch (entity.unitKind) {
        case kEnergyKind:
            DrawRing(canvas, cx, cy, snapshot.energyRadius, scale, timeMs);
            break;
        case kFlakTurretKind:
            ring(snapshot.flakRangeInner, snapshot.flakRangeOuter);
            break;
        case kGunTurretKind:
            DrawRing(canvas, cx, cy, snapshot.gunRange, scale, timeMs);
            break;
        case kLauncherKind:
            ring(snapshot.launcherRangeInner, snapshot.launcherRangeOuter);
            break;
        case kDarklightKind:
            if (entity.team == static_cast<std::int32_t>(snapshot.team)) {
                DrawRing(canvas, cx, cy, kDarklightCover, scale, timeMs);
            }
            break;
        default:
            break;
    }
}

// The radar uses unitsPerPixel both to sample land and to size rings: long range gives 2000 / 103,
// about 19.4 world units per pixel.
void DrawCockpitRadar(Canvas& canvas, UiResources& resources, const HudSnapshot& s, std::uint64_t timeMs) {
    const double range = RadarRange(s);
    const double unitsPerPixel = range / kRadarRadius;
    const double theta = Heading(s);
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    const bool land = HasLand(s);
    const double px = s.position[0];
    const double py = s.position[1];

    // 1. The land under the radar, forward up. A pixel's world point is the
    // row's forward part plus the column's right part, each product formed
    // once for its row or column.
    const LandSampler radarLand(s, unitsPerPixel);
    constexpr auto kRadarColumns = static_cast<std::size_t>(kRadarLand.x1 - kRadarLand.x0 + 1);
    std::array<double, kRadarColumns> rightSin{};
    std::array<double, kRadarColumns> rightCos{};
    // The radius pixel is used with range / kRadarRadius here, so pixel j's right offset matches
    // RadarProject's scale.
    for (std::int32_t j = kRadarLand.x0; j <= kRadarLand.x1; ++j) {
        const double right = (j - kRadarCentreX) * range / kRadarRadius;
        rightSin[static_cast<std::size_t>(j - kRadarLand.x0)] = right * sinTheta;
        rightCos[static_cast<std::size_t>(j - kRadarLand.x0)] = right * cosTheta;
    }
    // Without land the row keeps its zeroed values, so the radar area is filled with index 0.
    std::array<std::uint8_t, kRadarColumns> radarRow{};
    for (std::int32_t i = kRadarLand.y0; i <= kRadarLand.y1; ++i) {
        if (land) {
            const double forward = (kRadarCentreY - i) * range / kRadarRadius;
            const double forwardX = px + forward * cosTheta;
            const double forwardY = py + forward * sinTheta;
            for (std::size_t c = 0; c < kRadarColumns; ++c) {
                // This inverts RadarProject: dx = forward cos + right sin and dy = forward sin -
                // right cos.
                radarRow[c] = radarLand.At(forwardX + rightSin[c], forwardY - rightCos[c]);
            }
        }
        canvas.DrawRow({kRadarLand.x0, i}, radarRow);
    }

    // 2. The minimap's land: its rows and columns lie along the map's, so
    // each row's and each column's texel is found once.
    canvas.FillRect(kMinimapFrame, 0);
    // The frame was cleared to index 0 just before, so without land the minimap stays blank under
    // the grid.
    const WorldRect bounds = MinimapBounds(s);
    if (land) {
        const double spanX = static_cast<double>(bounds.x1) - bounds.x0;
        const double spanY = static_cast<double>(bounds.y1) - bounds.y0;
        // The mip level follows the bounds' width per minimap pixel, so the short-radar window
        // samples a finer level.
        const LandSampler minimapLand(s, spanX / kMinimapSide);
        constexpr auto kMinimapColumns = static_cast<std::size_t>(kMinimapClip.x1 - kMinimapClip.x0 + 1);
        std::array<std::size_t, kMinimapColumns> columns{};
        for (std::int32_t k = kMinimapClip.x0; k <= kMinimapClip.x1; ++k) {
            const double wx = bounds.x0 + spanX * (k - kMinimapClip.x0) / kMinimapSide;
            columns[static_cast<std::size_t>(k - kMinimapClip.x0)] = minimapLand.Column(wx);
        }
        std::array<std::uint8_t, kMinimapColumns> minimapRow{};
        for (std::int32_t j = kMinimapClip.y0; j <= kMinimapClip.y1; ++j) {
            // Rows run downward from bounds.y1, matching MinimapProject's flipped v.
            const double wy = bounds.y0 + spanY * (kMinimapClip.y1 - j) / kMinimapSide;
            const std::size_t rowStart = minimapLand.RowStart(wy);
            for (std::size_t c = 0; c < kMinimapColumns; ++c) minimapRow[c] = minimapLand.AtTexel(rowStart, columns[c]);
            canvas.DrawRow({kMinimapClip.x0, j}, minimapRow);
        }
    }

    // 3 to 6. Grid, pump counts and markings, grid crosses.
    DrawMinimapGrid(canvas, s, bounds, timeMs);

    // 7. The units, the target's own entry aside.
    const auto viewed = static_cast<std::int32_t>(s.viewedEntity);
    const auto team = static_cast<std::int32_t>(s.team);
    // The target's own entry is skipped here and drawn in stage 8 so it lies above the others.
    // Every other entity can get both a radar symbol and a minimap dot, each under its own clip.
    for (const HudEntity& entity : s.entities) {
        if (s.target && entity.id == s.target->id) continue;
        if (IsRadarVisible(entity, viewed, team, timeMs)) {
            const ClipScope clip(canvas, kRadarSymbolClip);
            DrawUnitSymbol(canvas, entity, RadarProject(s, entity.position[0], entity.position[1]), team, timeMs,
                           false);
        }
        const ClipScope clip(canvas, kMinimapClip);
        DrawMinimapDot(canvas, s, entity, timeMs, false);
    }

    // 8. The target, blinking, with its ranges.
    if (s.target && s.target->visible) {
        // The ring centre keeps its fractional pixel, unlike RadarProject, which truncates to
        // whole pixels.
        const HudEntity& target = *s.target;
        if (IsRadarVisible(target, viewed, team, timeMs)) {
            const ClipScope clip(canvas, kRadarSymbolClip);
            DrawUnitSymbol(canvas, target, RadarProject(s, target.position[0], target.position[1]), team, timeMs, true);
            const double dx = static_cast<double>(target.position[0]) - px;
            const double dy = static_cast<double>(target.position[1]) - py;
            const double forward = dx * cosTheta + dy * sinTheta;
            const double right = dx * sinTheta - dy * cosTheta;
            DrawUnitRangeRings(canvas, s, target, static_cast<float>(kRadarCentreX + right * kRadarRadius / range),
                               static_cast<float>(kRadarCentreY - forward * kRadarRadius / range),
                               static_cast<float>(unitsPerPixel), timeMs);
        }
        const ClipScope clip(canvas, kMinimapClip);
        DrawMinimapDot(canvas, s, target, timeMs, true);
    }

    // 9. The supply disc of a carried energy unit.
    if (s.cargoKind == kEnergyKind) {
        // The disc is centred on the rose centre, where the own vehicle sits, and uses the same
        // pixel scale as the radar.
        const ClipScope clip(canvas, kRadarSymbolClip);
        DrawPickupRing(canvas, static_cast<float>(kRoseCentreX), static_cast<float>(kRoseCentreY), s.energyRadius,
                       static_cast<float>(unitsPerPixel), timeMs);
    }

    // 10. The own vehicle in the radar's middle; 11. its arrow on the minimap.
    canvas.DrawBitmap(resources.GetBitmap("radartank1"), 50, 393, 0, 1.0f, kBitmapKeyZero);
    // The arrow picture is named radartank1..radartank8 from the direction. It is placed 4 pixels
    // up and left of the own point, just as radartank1 sits 4 up and left of the radar centre 54,
    // 397.
    const ClipScope clip(canvas, kMinimapClip);
    const Point own = MinimapProject(bounds, px, py);
    const std::string arrow = "radartank" + std::to_string(ArrowDirection(theta) + 1);
    canvas.DrawBitmap(resources.GetBitmap(arrow), own.x - 4, own.y - 4, 0, 1.0f, kBitmapKeyZero);
}

}  // namespace quarrix::client::ui
