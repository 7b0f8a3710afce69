// EntryScreenRenderer: the elevation and slope images of the land, and the
// slope measure they use.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ui/entry_screen_renderer.h"
#include "ui/shaded_palette.h"

namespace quarrix::client::ui {
namespace {

// Both the elevation and the slope image are 256 x 256 pixels, and each pixel samples the land at
// a spacing of one 256th of the land's extent.
constexpr std::uint32_t kHeightImageSide = 256;
// A slope measure at or above this value takes the last slope colour; the measure runs from 0 for
// flat land to 1 for vertical, so 0.65 is 58.5 degrees.
constexpr float kSteepSlope = 0.65f;

// A point of the land: x and y in the map plane, z the height.
struct LandPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A triangle clipped by four half-planes has at most seven corners.
struct Polygon {
    // Eight slots, one more than a clipped triangle can reach; Add does not check the bound, so
    // callers must keep to it.
    std::array<LandPoint, 8> points{};
    std::size_t size = 0;

    void Add(const LandPoint& p) { points[size++] = p; }
};

// One Sutherland-Hodgman step: keeps the part where sign x (coordinate -
// limit) >= 0 of the chosen axis (0 x, 1 y).
Polygon ClipToHalfPlane(const Polygon& polygon, int axis, double limit, double sign) {
    // Each edge a to b keeps a when a is inside and adds the crossing point when the edge changes
    // side, so each clip adds at most one corner; an empty polygon skips the loop and stays empty.
    Polygon out;
    const auto side = [&](const LandPoint& p) { return sign * ((axis == 0 ? p.x : p.y) - limit); };
    for (std::size_t i = 0; i < polygon.size; ++i) {
        const LandPoint& a = polygon.points[i];
        const LandPoint& b = polygon.points[(i + 1) % polygon.size];
        const double da = side(a);
        const double db = side(b);
        if (da >= 0.0) out.Add(a);
        if ((da >= 0.0) != (db >= 0.0)) {
            // Signs differ here, so da - db is never zero; for da = 2 and db = -2, t is 0.5 and
            // the crossing is the edge's midpoint, with its height interpolated too.
            const double t = da / (da - db);
            out.Add({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    return out;
}

Polygon Triangle(const LandPoint& a, const LandPoint& b, const LandPoint& c) {
    Polygon triangle;
    triangle.Add(a);
    triangle.Add(b);
    triangle.Add(c);
    return triangle;
}

// The colour lists of the two images: index 0 first, then ramp colours.
std::vector<std::uint8_t> ElevationColors() {
    // Entry 0 is palette index 0, which is used wherever no height band applies; the list holds 1
    // + 12 + 7 + 7 + 2 = 29 palette indices from low to high.
    std::vector<std::uint8_t> colors{0};
    for (const double brightness : {0.001, 0.08, 0.16, 0.24}) {
        for (const int ramp : {3, 4, 6}) colors.push_back(RampColor(ramp, brightness));
    }
    for (const double brightness : {0.31, 0.39, 0.47, 0.54, 0.62, 0.7, 0.77}) colors.push_back(RampColor(4, brightness));
    for (const double brightness : {0.54, 0.62, 0.7, 0.77, 0.85, 0.93, 1.0}) colors.push_back(RampColor(18, brightness));
    colors.push_back(RampColor(1, 0.95));
    colors.push_back(RampColor(1, 1.0));
    return colors;
}

std::vector<std::uint8_t> SlopeColors() {
    // Entry 0, then 15 ramp-2 indices from dark to bright, 16 entries in all.
    std::vector<std::uint8_t> colors{0};
    for (const double brightness :
         {0.01, 0.08, 0.16, 0.24, 0.3, 0.38, 0.46, 0.53, 0.61, 0.69, 0.76, 0.84, 0.84, 0.92, 1.0}) {
        colors.push_back(RampColor(2, brightness));
    }
    return colors;
}

// The list entry of a value above the bottom and below the top of a range
// split into as many bands as the list has entries.
std::size_t Band(float aboveBottom, float range, std::size_t count) {
    // The band also counts entry 0 as its lowest band; for example a value of 100 in a range of
    // 290 with 29 entries gives bands of 10 and entry 10. The min catches a value that rounds onto
    // the top.
    const auto band = static_cast<std::size_t>(aboveBottom / (range / static_cast<float>(count)));
    return std::min(band, count - 1);
}

bool UsableGrid(const assets::LandGrid& land) {
    // At least two points each way, so width - 1 and height - 1 are non-zero divisors, and enough
    // heights for every grid index.
    return land.width >= 2 && land.height >= 2 &&
           land.heights.size() >= static_cast<std::size_t>(land.width) * land.height;
}

}  // namespace

// Measures the steepness of the land in the square of half-side h around (x, y). The triangles of
// the cells under the square are clipped to it, and their cross products are summed, which weights
// each piece's normal by twice its area. The result is acos(|nz| / |n|) scaled so that 1 is
// vertical; for the plane z = x the normal is (-1, 0, 1), giving 45 degrees and 0.5. Unusable
// input gives 0.
float TerrainSlopeAt(const assets::LandGrid& land, float x, float y, float h) {
    if (!UsableGrid(land) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(h)) return 0.0f;
    // Cell size in map units: an extent of 1000 over 101 columns gives 10.
    const double gx = static_cast<double>(land.extent_x) / (land.width - 1);
    const double gy = static_cast<double>(land.extent_z) / (land.height - 1);
    // The negated comparisons also reject NaN cell sizes.
    if (!(gx > 0.0) || !(gy > 0.0) || !std::isfinite(gx) || !std::isfinite(gy)) return 0.0f;
    const double x0 = static_cast<double>(x) - h;
    const double x1 = static_cast<double>(x) + h;
    const double y0 = static_cast<double>(y) - h;
    const double y1 = static_cast<double>(y) + h;
    // A square reaching across more than a whole map of cells says nothing
    // more than the map does; the bound keeps the loops and casts sane.
    constexpr double kMaxCells = 4096.0;
    // The last two tests keep the floor results below within the range of the int64 casts.
    if ((x1 - x0) / gx > kMaxCells || (y1 - y0) / gy > kMaxCells || std::abs(x0 / gx) > 1e9 ||
        std::abs(y0 / gy) > 1e9) {
        return 0.0f;
    }

    const auto columns = static_cast<std::int64_t>(land.width);
    const auto rows = static_cast<std::int64_t>(land.height);
    // Indices inside the grid pass unchanged; others repeat with period count - 1. For a count of
    // 5 the period is 4, so 5 becomes 1 and -1 becomes 3.
    const auto wrap = [](std::int64_t i, std::int64_t count) {
        if (i >= 0 && i < count) return i;
        const std::int64_t period = count - 1;
        return ((i % period) + period) % period;
    };
    const auto corner = [&](std::int64_t c, std::int64_t r) {
        const std::int64_t i = wrap(c, columns);
        const std::int64_t j = wrap(r, rows);
        // The position uses the unwrapped cell, so pieces stay continuous beyond the grid's edge,
        // and only the height comes from the wrapped index.
        return LandPoint{static_cast<double>(c) * gx, static_cast<double>(r) * gy,
                         land.heights[static_cast<std::size_t>(j * columns + i)]};
    };

    std::array<double, 3> normal{};
    // These are the first and last cells the square touches on each axis; every cell between them
    // is visited.
    const auto firstColumn = static_cast<std::int64_t>(std::floor(x0 / gx));
    const auto lastColumn = static_cast<std::int64_t>(std::floor(x1 / gx));
    const auto firstRow = static_cast<std::int64_t>(std::floor(y0 / gy));
    const auto lastRow = static_cast<std::int64_t>(std::floor(y1 / gy));
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        for (std::int64_t c = firstColumn; c <= lastColumn; ++c) {
            const LandPoint p00 = corner(c, r);
            const LandPoint p10 = corner(c + 1, r);
            const LandPoint p01 = corner(c, r + 1);
            const LandPoint p11 = corner(c + 1, r + 1);
            // Both triangles counter-clockwise seen from above.
            const bool even = ((c + r) & 1) == 0;
            const std::array<Polygon, 2> triangles =
                even ? std::array<Polygon, 2>{Triangle(p00, p10, p11), Triangle(p00, p11, p01)}
                     : std::array<Polygon, 2>{Triangle(p00, p10, p01), Triangle(p10, p11, p01)};
            for (const Polygon& triangle : triangles) {
                // Clips in turn to x >= x0, x <= x1, y >= y0 and y <= y1.
                Polygon clipped = ClipToHalfPlane(triangle, 0, x0, 1.0);
                clipped = ClipToHalfPlane(clipped, 0, x1, -1.0);
                clipped = ClipToHalfPlane(clipped, 1, y0, 1.0);
                clipped = ClipToHalfPlane(clipped, 1, y1, -1.0);
                const auto& p = clipped.points;
                // Fan from the first corner of the convex piece; pieces with fewer than three
                // corners add nothing.
                for (std::size_t i = 1; i + 1 < clipped.size; ++i) {
                    const LandPoint& o = p[0];
                    const double ax = p[i].x - o.x, ay = p[i].y - o.y, az = p[i].z - o.z;
                    const double bx = p[i + 1].x - o.x, by = p[i + 1].y - o.y, bz = p[i + 1].z - o.z;
                    normal[0] += ay * bz - az * by;
                    normal[1] += az * bx - ax * bz;
                    normal[2] += ax * by - ay * bx;
                }
            }
        }
    }
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // No area under the square, for instance when h is 0, gives 0.
    if (length == 0.0) return 0.0f;
    // The min keeps the acos argument within its domain against rounding.
    return static_cast<float>(std::acos(std::min(std::abs(normal[2]) / length, 1.0)) * 2.0 / 3.14159265358979323846);
}

// Fills both 256 x 256 images in one pass, each with one level of palette indices and its matching
// RGB pixels from the world palette, then replaces the stored images.
void EntryScreenRenderer::BuildHeightImages(const assets::WorldAssets& world) {
    const assets::LandGrid& land = world.land;
    const std::vector<std::uint8_t> elevationColors = ElevationColors();
    const std::vector<std::uint8_t> slopeColors = SlopeColors();
    const bool usable = UsableGrid(land);
    // On an unusable grid low and high stay 0, so high > low fails and every elevation pixel takes
    // entry 0.
    float low = 0.0f;
    float high = 0.0f;
    if (usable) {
        const auto [lowest, highest] = std::minmax_element(land.heights.begin(), land.heights.end());
        low = *lowest;
        high = *highest;
    }

    const std::size_t count = static_cast<std::size_t>(kHeightImageSide) * kHeightImageSide;
    assets::Bitmap elevation;
    assets::Bitmap slope;
    elevation.levels.push_back({kHeightImageSide, kHeightImageSide, std::vector<std::uint32_t>(count)});
    elevation.index_levels.emplace_back(count);
    slope.levels.push_back({kHeightImageSide, kHeightImageSide, std::vector<std::uint32_t>(count)});
    slope.index_levels.emplace_back(count);
    // A fifth of a pixel's spacing along x; an extent_x of 2560 gives 10 units per pixel and a
    // radius of 2.
    const float radius = 0.2f * land.extent_x / static_cast<float>(kHeightImageSide);
    for (std::uint32_t v = 0; v < kHeightImageSide; ++v) {
        const float y = static_cast<float>(v) * land.extent_z / static_cast<float>(kHeightImageSide);
        for (std::uint32_t w = 0; w < kHeightImageSide; ++w) {
            const float x = static_cast<float>(w) * land.extent_x / static_cast<float>(kHeightImageSide);
            std::size_t elevationEntry = 0;
            std::size_t slopeEntry = 0;
            if (usable && high > low) {
                const float height = land.HeightAt(x, y);
                // Heights at the top take the last entry; heights at or below the lowest stay at
                // entry 0.
                if (height >= high) {
                    elevationEntry = elevationColors.size() - 1;
                } else if (height > low) {
                    elevationEntry = Band(height - low, high - low, elevationColors.size());
                }
            }
            // On an unusable grid this returns 0, so the slope pixel takes entry 0. For example s
            // = 0.325 with 16 entries falls into band 8.
            const float s = TerrainSlopeAt(land, x, y, radius);
            if (s >= kSteepSlope) {
                slopeEntry = slopeColors.size() - 1;
            } else if (s > 0.0f) {
                slopeEntry = Band(s, kSteepSlope, slopeColors.size());
            }
            // Rows run against y: north up.
            const std::size_t at = static_cast<std::size_t>(kHeightImageSide - 1 - v) * kHeightImageSide + w;
            elevation.index_levels[0][at] = elevationColors[elevationEntry];
            elevation.levels[0].pixels[at] = world.palette[elevationColors[elevationEntry]];
            slope.index_levels[0][at] = slopeColors[slopeEntry];
            slope.levels[0].pixels[at] = world.palette[slopeColors[slopeEntry]];
        }
    }
    elevation_image_ = std::move(elevation);
    slope_image_ = std::move(slope);
}

}  // namespace quarrix::client::ui
