/*
 * Builds and updates per-vertex terrain brightness in 16.16 palette rows. BuildTerrainLightingGrid
 * copies a land grid's spacing, quantises its heights and stores a base brightness per vertex from
 * BaseShadeRow. LitTerrainBrightness starts from that brightness (or a flat value), adds
 * BrightnessAt for each usable light over the vertices inside its reach, then clamps.
 * LightsDiffer, FlashFade and BuildPaletteShadeTable are independent helpers: one compares light
 * lists, one fades flashes and one builds the 128 x 256 colour table the rows index.
 */
#include "scene/terrain_lighting.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "scene/terrain_normals.h"

namespace quarrix::client {
namespace {

constexpr std::int32_t kFlatFullBrightness = 0x208000;  // row 32.5
constexpr std::int32_t kMaxBrightness = 0x7F0000;       // row 127
// Intensity 1.0 becomes 128 rows, i.e. 8388608 in 16.16.
constexpr double kRowsPerIntensity = 128.0 * 65536.0;

bool Usable(const SceneLight& light) {
    const float values[] = {light.position.x, light.position.y, light.position.z,
                            light.intensity,  light.inner_radius, light.outer_radius};
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    // The radii must satisfy 0 <= inner < outer, so the fall-off below never divides by zero.
    return light.inner_radius >= 0.0f && light.inner_radius < light.outer_radius;
}

// The light's contribution at distance d, before the check against the outer radius.
std::int64_t Contribution(const SceneLight& light, double d) {
    // t runs from 1 at the inner radius to 0 at the outer one and is squared. With intensity 0.5,
    // radii 10 and 30 and d = 20, t = 0.5 and f = 0.125, i.e. 1048576, which is 16 rows.
    double f = light.intensity;
    if (d > light.inner_radius) {
        const double t = (static_cast<double>(light.outer_radius) - d) /
                         (static_cast<double>(light.outer_radius) - light.inner_radius);
        f = t * t * light.intensity;
    }
    return static_cast<std::int64_t>(std::nearbyint(f * kRowsPerIntensity));
}

std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

}  // namespace

// u is 0 at vertex column 0 and 1 at the last column; width and height of at least 2 keep the
// divisors nonzero.
std::pair<float, float> TerrainLightingGrid::LightmapCoordinates(float x, float y) const {
    const float u = (x - origin_x) / (static_cast<float>(width - 1) * cell_x);
    const float v = (y - origin_y) / (static_cast<float>(height - 1) * cell_y);
    return {u, v};
}

float QuantiseHeight(float h, float lo, float range, float step) {
    if (!(range > 0.0f)) return lo;
    // The index truncates, so h = lo + range gives 4095 and the top level is lo + 4095 x step.
    const auto index = static_cast<std::int64_t>((static_cast<double>(h) - lo) / range * 4095.0);
    return static_cast<float>(static_cast<double>(index) * step + lo);
}

TerrainLightingGrid BuildTerrainLightingGrid(const assets::LandGrid& land, float originX, float originY) {
    // The negated comparisons also reject NaN extents.
    if (land.width < 2 || land.height < 2 || land.heights.size() != std::size_t{land.width} * land.height ||
        !(land.extent_x > 0.0f) || !(land.extent_z > 0.0f)) {
        throw std::invalid_argument("Invalid lighting terrain");
    }
    TerrainLightingGrid grid;
    grid.width = land.width;
    grid.height = land.height;
    grid.origin_x = originX;
    grid.origin_y = originY;
    // E.g. 257 vertices over an extent of 1024 gives a spacing of 4.
    grid.cell_x = land.extent_x / static_cast<float>(land.width - 1);
    grid.cell_y = land.extent_z / static_cast<float>(land.height - 1);

    const auto [low, high] = std::minmax_element(land.heights.begin(), land.heights.end());
    const float lo = *low;
    // Flat land has range 0, so every quantised height is lo.
    const float range = *high - *low;
    const auto step = static_cast<float>(static_cast<double>(range) * (1.0 / 4096.0));
    grid.heights.reserve(land.heights.size());
    for (float h : land.heights) grid.heights.push_back(QuantiseHeight(h, lo, range, step));

    grid.brightness.reserve(land.heights.size());
    for (std::uint32_t row = 0; row < land.height; ++row) {
        for (std::uint32_t column = 0; column < land.width; ++column) {
            // Adding 32768 centres the value in its row: row 64 becomes 64.5 rows, i.e. 4227072.
            grid.brightness.push_back(BaseShadeRow(land, column, row) * 65536 + 32768);
        }
    }
    return grid;
}

std::int32_t BaseShadeRow(const assets::LandGrid& land, std::uint32_t column, std::uint32_t row) {
    // Border vertices lack the neighbours the normal and cavity need, so they get row 64.
    if (column == 0 || row == 0 || column + 1 >= land.width || row + 1 >= land.height) return 64;
    const HeightSampler h{land.heights.data(), land.width, land.height};
    const double cx = static_cast<double>(land.extent_x) / (land.width - 1);
    const double cy = static_cast<double>(land.extent_z) / (land.height - 1);
    Normal3 normal = VertexNormalSum(h, column, row, cx, cy);
    const double length = normal.Length();
    // A zero normal is kept unscaled and then lights nothing.
    if (length != 0.0) normal = normal.Scaled(1.0 / length);
    const double light = std::max(0.0, normal.Dot(LowSunDirection()));
    const double cavity = Cavity(h, column, row, cx);
    const double level = std::clamp(cavity * 0.8 + light * 1.2, 0.0, 4.0);
    // level 0..4 maps to 0..128 rows. The 0x7FFFFF cap keeps the result at most 127, so level 4
    // gives 127 rather than 128.
    const auto v = static_cast<std::int64_t>(std::nearbyint(level * 32.0 * 65536.0));
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 0x7FFFFF) >> 16);
}

std::vector<std::int32_t> LitTerrainBrightness(const TerrainLightingGrid& grid, const std::vector<SceneLight>& lights,
                                               bool staticLighting) {
    std::vector<std::int32_t> result = grid.brightness;
    if (!staticLighting) std::fill(result.begin(), result.end(), kFlatFullBrightness);
    // A grid whose brightness size does not match width x height is returned without any lights
    // applied.
    if (grid.width == 0 || grid.height == 0 || result.size() != std::size_t{grid.width} * grid.height) return result;

    for (const SceneLight& light : lights) {
        if (!Usable(light)) continue;
        // The vertex rectangle within the outer radius, limited to the grid.
        const auto span = [&](float centre, float origin, float cell, std::uint32_t count) {
            const double first = std::ceil((static_cast<double>(centre) - light.outer_radius - origin) / cell);
            const double last = std::floor((static_cast<double>(centre) + light.outer_radius - origin) / cell);
            const double lo = std::max(0.0, first);
            const double hi = std::min(static_cast<double>(count) - 1.0, last);
            return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(lo),
                                                         hi < lo ? -1 : static_cast<std::int64_t>(hi)};
        };
        const auto [c0, c1] = span(light.position.x, grid.origin_x, grid.cell_x, grid.width);
        const auto [r0, r1] = span(light.position.y, grid.origin_y, grid.cell_y, grid.height);
        if (c1 < c0 || r1 < r0) continue;
        for (std::int64_t row = r0; row <= r1; ++row) {
            for (std::int64_t column = c0; column <= c1; ++column) {
                const std::size_t index = static_cast<std::size_t>(row) * grid.width + static_cast<std::size_t>(column);
                const float vx = grid.origin_x + static_cast<float>(column) * grid.cell_x;
                const float vy = grid.origin_y + static_cast<float>(row) * grid.cell_y;
                const std::int32_t add = BrightnessAt(light, vx, vy, grid.heights[index]);
                // The sum is taken in 64 bits and clamped, so many strong lights cannot overflow.
                result[index] = Clamp32(std::int64_t{result[index]} + add, INT32_MIN, INT32_MAX);
            }
        }
    }
    // Without lights the base values are returned unclamped.
    if (!lights.empty()) {
        for (std::int32_t& v : result) v = std::clamp(v, 0, kMaxBrightness);
    }
    return result;
}

std::int32_t BrightnessAt(const SceneLight& light, double x, double y, double z) {
    const double dx = x - light.position.x;
    const double dy = y - light.position.y;
    const double dz = z - light.position.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated test also returns 0 for a NaN distance.
    if (!(d <= light.outer_radius)) return 0;
    return Clamp32(Contribution(light, d), INT32_MIN, INT32_MAX);
}

bool LightsDiffer(const std::vector<SceneLight>& a, const std::vector<SceneLight>& b) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return true;  // NaN compares unequal
    }
    return false;
}

// E.g. 570 ms gives 1 - 400 / 800 = 0.5.
float FlashFade(std::uint64_t ageMs) {
    if (ageMs <= 170) return 1.0f;
    if (ageMs >= 970) return 0.0f;
    return 1.0f - static_cast<float>(ageMs - 170) / 800.0f;
}

std::vector<std::uint32_t> BuildPaletteShadeTable(const assets::Palette& palette, bool paletteShading) {
    std::vector<std::uint32_t> table(kPaletteShadeRows * 256);
    if (paletteShading) {
        const assets::ShadeTable shades = assets::BuildShadeTable(palette);
        // Each entry of the palette's shade table is a palette index, mapped here to its colour.
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = palette[shades[i]];
        return table;
    }
    for (std::uint32_t r = 0; r < kPaletteShadeRows; ++r) {
        for (std::size_t c = 0; c < 256; ++c) {
            const std::uint32_t colour = palette[c];
            std::uint32_t shaded = colour & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t v = (colour >> shift) & 0xFFu;
                // (v x r) >> 5 is v x r / 32: row 32 keeps the colour, and v = 200 at row 40 gives
                // 250. Channels above 255 are capped, while the top byte is copied unchanged.
                shaded |= std::min<std::uint32_t>(255, (v * r) >> 5) << shift;
            }
            table[r * 256 + c] = shaded;
        }
    }
    return table;
}

}  // namespace quarrix::client
