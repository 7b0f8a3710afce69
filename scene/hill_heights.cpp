/*
 * Computes terrain lighting for the renderer's shadow settings. LightingPresetFor picks a preset
 * row, and ScaleBrightness or SunShading turns a TerrainLightingGrid into lit and shadow layers in
 * 16.16 palette rows. SunShading and BuildHillHeights both take smooth vertex normals from
 * VertexNormalSum through a HeightSampler that borrows the grid's height array. BuildHillHeights
 * upsamples one grid, interpolating N.L into shade, and then steps from each point toward the sun
 * through SampleGridHeight over every grid to find reach. The functions share no state and only
 * read the grids they are given.
 */
#include "scene/hill_heights.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "scene/terrain_normals.h"

namespace quarrix::client {
namespace {

// The sampler holds a pointer into grid.heights, so the grid must outlive it and keep its heights
// unchanged.
HeightSampler Sampler(const TerrainLightingGrid& grid) {
    return {grid.heights.data(), grid.width, grid.height};
}

// A grid whose height count differs from width x height gives empty shading, is skipped by
// sampling and is rejected by BuildHillHeights.
bool HasAllHeights(const TerrainLightingGrid& grid) {
    return grid.heights.size() == std::size_t{grid.width} * grid.height;
}

Normal3 ToNormal(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// The 16.16 rows of a brightness level, truncated after clamping to 0..3.99.
std::int32_t LevelToRows(double level) {
    // Level 1.0 gives 32 rows, 2097152 in 16.16. A level of 5.0 clamps to 3.99, giving 127.68
    // rows, 8367636 after truncation.
    return static_cast<std::int32_t>(std::clamp(level, 0.0, 3.99) * 32.0 * 65536.0);
}

}  // namespace

std::array<float, 3> PresetSunDirection() {
    // The ground part points along (2, 3) divided by sqrt(13), so cos²·(4 + 9)/13 + sin² = 1 and
    // the result is a unit vector.
    const double c = std::cos(kPresetSunElevation);
    const double root = std::sqrt(13.0);
    return {static_cast<float>(2.0 * c / root), static_cast<float>(3.0 * c / root),
            static_cast<float>(std::sin(kPresetSunElevation))};
}

SceneLightingPreset LightingPresetFor(std::int32_t shadows) {
    SceneLightingPreset preset;
    // Values outside 1..3 return the default row: to_light straight up and every shadow flag off.
    if (shadows < 1 || shadows > 3) return preset;
    preset.to_light = PresetSunDirection();
    switch (shadows) {
        case 1:
            preset.blob_shadows = true;
            preset.terrain_shade_keep = 0.55f;
            preset.blob_darkening = 1.0f;
            break;
        case 2:
            preset.unit_shadows = true;
            preset.unit_shadow_keep = 0.6f;
            preset.terrain_shade_keep = 0.6f;
            break;
        default:
            preset.unit_shadows = true;
            preset.hill_shadows = true;
            preset.sun_shaded_terrain = true;
            preset.unit_ambient = 0.65f;
            preset.unit_direct = 0.55f;
            preset.terrain_shade_keep = 0.6f;
            preset.ambient_weight = 0.55f;
            // sin(35°) ≈ 0.5736, so the weight is about 0.666. Flat ground, whose N.L equals that
            // sine, then gets 0.382 of sun light.
            preset.sun_weight = static_cast<float>(0.382 / std::sin(kPresetSunElevation));
            break;
    }
    return preset;
}

BrightnessLayers ScaleBrightness(const TerrainLightingGrid& grid, float factor) {
    // The factor is rounded to 16.16: 0.6 gives 39322, and a value of 65536 becomes (39322 ×
    // 65536) >> 16 = 39322. The product is taken in 64 bits.
    const auto k = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(factor) * 65536.0));
    // Both layers start as copies of the grid's brightness, and only shadow is scaled.
    BrightnessLayers layers{grid.brightness, grid.brightness};
    for (std::int32_t& v : layers.shadow) v = static_cast<std::int32_t>((k * v) >> 16);
    return layers;
}

BrightnessLayers SunShading(const TerrainLightingGrid& grid, const std::array<float, 3>& sun, float ambientWeight,
                            float sunWeight) {
    BrightnessLayers layers;
    // On a size mismatch both layers come back empty.
    if (!HasAllHeights(grid)) return layers;
    const HeightSampler h = Sampler(grid);
    const Normal3 toSun = ToNormal(sun);
    const double cx = grid.cell_x;
    const double cy = grid.cell_y;
    layers.lit.reserve(grid.heights.size());
    layers.shadow.reserve(grid.heights.size());
    for (std::int64_t r = 0; r < grid.height; ++r) {
        for (std::int64_t c = 0; c < grid.width; ++c) {
            const Normal3 sum = VertexNormalSum(h, c, r, cx, cy);
            const double length = sum.Length();
            // A zero normal sum gets no sun. Faces turned away from the sun are clamped to 0
            // rather than going negative.
            const double light = length == 0.0 ? 0.0 : std::max(0.0, sum.Dot(toSun) / length);
            // The cavity term is given cell_x as its only spacing.
            const double ambient = static_cast<double>(ambientWeight) * Cavity(h, c, r, cx);
            // Values are pushed row by row, so each layer lines up index for index with
            // grid.heights.
            layers.shadow.push_back(LevelToRows(ambient));
            layers.lit.push_back(LevelToRows(ambient + light * sunWeight));
        }
    }
    return layers;
}

std::optional<float> SampleGridHeight(const std::vector<TerrainLightingGrid>& grids, float x, float y,
                                      std::size_t preferred) {
    const auto sample = [x, y](const TerrainLightingGrid& g) -> std::optional<float> {
        // A grid needs at least one whole cell.
        if (g.width < 2 || g.height < 2 || !HasAllHeights(g)) return std::nullopt;
        const float fx = (x - g.origin_x) / g.cell_x;
        const float fy = (y - g.origin_y) / g.cell_y;
        // The negated range tests also reject NaN coordinates.
        if (!(fx >= 0.0f && fx <= static_cast<float>(g.width - 1))) return std::nullopt;
        if (!(fy >= 0.0f && fy <= static_cast<float>(g.height - 1))) return std::nullopt;
        // The clamp keeps a point on the far edge (fx == width − 1) in the last cell with f = 1.
        const std::uint32_t r = std::min(g.height - 2, static_cast<std::uint32_t>(fy));
        const std::uint32_t c = std::min(g.width - 2, static_cast<std::uint32_t>(fx));
        const float e = fy - static_cast<float>(r);
        const float f = fx - static_cast<float>(c);
        const auto at = [&g](std::uint32_t column, std::uint32_t row) {
            return g.heights[std::size_t{row} * g.width + column];
        };
        const float l = at(c, r);
        const float m = at(c + 1, r);
        const float o = at(c, r + 1);
        const float q = at(c + 1, r + 1);
        // Cells split along alternating diagonals like a checkerboard: even cells split l–q and
        // odd cells split m–o. For an even cell with f = 0.5 and e = 0.25, e ≤ f, so the height is
        // l + (m − l)·0.5 + (q − m)·0.25.
        if ((c + r) % 2 == 0) {
            return e <= f ? l + (m - l) * f + (q - m) * e : l + (o - l) * e + (q - o) * f;
        }
        return e + f <= 1.0f ? l + (m - l) * f + (o - l) * e : q + (o - q) * (1.0f - f) + (m - q) * (1.0f - e);
    };
    // A preferred index past the end means plain index order.
    if (preferred >= grids.size()) {
        for (const TerrainLightingGrid& g : grids) {
            if (auto h = sample(g)) return h;
        }
        return std::nullopt;
    }
    if (auto h = sample(grids[preferred])) return h;
    // Index 0 takes the preferred grid's place, so each grid is tried once. With preferred 2 of 4
    // grids, the order is 2, 1, 0, 3.
    for (std::size_t i = 1; i < grids.size(); ++i) {
        if (auto h = sample(grids[i == preferred ? 0 : i])) return h;
    }
    return std::nullopt;
}

HillHeightGrid BuildHillHeights(const std::vector<TerrainLightingGrid>& grids, std::size_t index,
                                std::uint32_t factor, const std::array<float, 3>& sun) {
    // at() throws std::out_of_range for a bad index before any other check.
    const TerrainLightingGrid& grid = grids.at(index);
    if (factor == 0 || grid.width < 2 || grid.height < 2 || !HasAllHeights(grid)) {
        throw std::invalid_argument("Invalid hill height grid");
    }
    const std::uint32_t b = factor;
    HillHeightGrid result;
    // The size is b·(n − 1) + 1. A 5-vertex row with factor 4 gives 17 points, and every 4th point
    // falls on a source vertex.
    result.width = b * (grid.width - 1) + 1;
    result.height = b * (grid.height - 1) + 1;
    const std::size_t count = std::size_t{result.width} * result.height;

    // lo and hi span every grid, because the march toward the sun may sample neighbouring grids.
    float lo = grid.heights.front();
    float hi = lo;
    for (const TerrainLightingGrid& g : grids) {
        for (float h : g.heights) {
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    }
    // Reach starts 1000 below the lowest terrain, so any sample found on the march raises it.
    result.reach.assign(count, lo - 1000.0f);

    // N.L per source vertex, then upsampled bilinearly.
    const HeightSampler h = Sampler(grid);
    const Normal3 toSun = ToNormal(sun);
    std::vector<double> source;
    source.reserve(grid.heights.size());
    for (std::int64_t r = 0; r < grid.height; ++r) {
        for (std::int64_t c = 0; c < grid.width; ++c) {
            const Normal3 sum = VertexNormalSum(h, c, r, grid.cell_x, grid.cell_y);
            const double length = sum.Length();
            // A degenerate normal counts as facing straight up, which gives N.L = toSun.z.
            source.push_back(length == 0.0 ? toSun.z : sum.Dot(toSun) / length);
        }
    }
    const auto s = [&](std::uint32_t c, std::uint32_t r) { return source[std::size_t{r} * grid.width + c]; };
    result.shade.reserve(count);
    for (std::uint32_t i = 0; i < result.height; ++i) {
        // The clamp puts the last row in the last cell with t = 1. For example, b = 4 and i = 16
        // on a 5-row grid gives r = 3 and t = 1.
        const std::uint32_t r = std::min(grid.height - 2, i / b);
        const float t = static_cast<float>(i) / static_cast<float>(b) - static_cast<float>(r);
        for (std::uint32_t j = 0; j < result.width; ++j) {
            const std::uint32_t c = std::min(grid.width - 2, j / b);
            const float o = static_cast<float>(j) / static_cast<float>(b) - static_cast<float>(c);
            const double top = (1.0 - o) * s(c, r + 1) + o * s(c + 1, r + 1);
            const double bottom = (1.0 - o) * s(c, r) + o * s(c + 1, r);
            // t weights row r + 1 ("top") and 1 − t weights row r.
            result.shade.push_back(static_cast<float>(top * t + bottom * (1.0 - t)));
        }
    }

    const double horizontal = std::sqrt(static_cast<double>(sun[0]) * sun[0] + static_cast<double>(sun[1]) * sun[1]);
    // With the sun nearly overhead there is no march, and reach keeps its starting value
    // everywhere.
    if (horizontal < 0.001) return result;
    // Each step covers one upsampled cell of the smaller spacing. rise is how much the sun ray
    // climbs per step, step · sun[2] / horizontal.
    const double step = std::min(grid.cell_x, grid.cell_y) / static_cast<double>(b);
    const double dx = sun[0] / horizontal * step;
    const double dy = sun[1] / horizontal * step;
    const double rise = sun[2] / horizontal * step;
    for (std::uint32_t i = 0; i < result.height; ++i) {
        for (std::uint32_t j = 0; j < result.width; ++j) {
            float& reach = result.reach[std::size_t{i} * result.width + j];
            const double px = static_cast<double>(j) * grid.cell_x / b + grid.origin_x;
            const double py = static_cast<double>(i) * grid.cell_y / b + grid.origin_y;
            // The march is skipped when even the highest terrain, one step away, could not lift
            // reach. The negated test also skips NaN.
            if (!(hi - rise > reach)) continue;
            for (std::uint64_t k = 1;; ++k) {
                const double kd = static_cast<double>(k);
                // The march samples k steps toward the sun, preferring this grid, and stops where
                // no grid covers the point.
                const std::optional<float> sample =
                    SampleGridHeight(grids, static_cast<float>(px + kd * dx), static_cast<float>(py + kd * dy), index);
                if (!sample) break;
                // Terrain of height H found k steps away shades everything here below H − k·rise.
                reach = std::max(reach, static_cast<float>(*sample - kd * rise));
                // The march stops once even the highest terrain at the next step could not raise
                // reach any further.
                if (reach >= hi - (kd + 1.0) * rise) break;
            }
        }
    }
    return result;
}

}  // namespace quarrix::client
