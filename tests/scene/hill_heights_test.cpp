#include "scene/hill_heights.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quarrix::client {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A grid built directly, heights as given (no quantisation).
TerrainLightingGrid Grid(std::uint32_t width, std::uint32_t height, float cell, std::vector<float> heights,
                         float originX = 0, float originY = 0) {
    TerrainLightingGrid grid;
    grid.width = width;
    grid.height = height;
    grid.origin_x = originX;
    grid.origin_y = originY;
    grid.cell_x = cell;
    grid.cell_y = cell;
    grid.heights = heights.empty() ? std::vector<float>(std::size_t{width} * height, 0.0f) : std::move(heights);
    grid.brightness.assign(grid.heights.size(), 0x208000);
    return grid;
}

TEST(HillHeightsTest, PresetsByShadowSetting) {
    const double sine = std::sin(0.61086529);
    const double cosine = std::cos(0.61086529);
    const std::array<float, 3> sun35 = PresetSunDirection();
    EXPECT_FLOAT_EQ(sun35[0], static_cast<float>(2 * cosine / std::sqrt(13.0)));
    EXPECT_FLOAT_EQ(sun35[1], static_cast<float>(3 * cosine / std::sqrt(13.0)));
    EXPECT_FLOAT_EQ(sun35[2], static_cast<float>(sine));
    EXPECT_NEAR(sun35[0], 0.454, 1e-3);
    EXPECT_NEAR(sun35[1], 0.682, 1e-3);

    struct Row {
        std::int32_t setting;
        bool unit, hill, blob, sun_shaded;
        bool sun35;
        float keep, ambient, direct, terrain_keep, blob_dark, ambient_weight, sun_weight;
    };
    const float weight3 = static_cast<float>(0.382 / sine);
    const Row rows[] = {
        {0, false, false, false, false, false, 1, 1, 0, 1, 0, 0.8f, 1.2f},
        {7, false, false, false, false, false, 1, 1, 0, 1, 0, 0.8f, 1.2f},
        {-1, false, false, false, false, false, 1, 1, 0, 1, 0, 0.8f, 1.2f},
        {1, false, false, true, false, true, 1, 1, 0, 0.55f, 1, 0.8f, 1.2f},
        {2, true, false, false, false, true, 0.6f, 1, 0, 0.6f, 0, 0.8f, 1.2f},
        {3, true, true, false, true, true, 1, 0.65f, 0.55f, 0.6f, 0, 0.55f, weight3},
    };
    for (const Row& row : rows) {
        const SceneLightingPreset p = LightingPresetFor(row.setting);
        EXPECT_EQ(p.unit_shadows, row.unit) << row.setting;
        EXPECT_EQ(p.hill_shadows, row.hill) << row.setting;
        EXPECT_EQ(p.blob_shadows, row.blob) << row.setting;
        EXPECT_EQ(p.sun_shaded_terrain, row.sun_shaded) << row.setting;
        EXPECT_EQ(p.to_light, row.sun35 ? sun35 : (std::array<float, 3>{0, 0, 1})) << row.setting;
        EXPECT_EQ(p.unit_shadow_keep, row.keep) << row.setting;
        EXPECT_EQ(p.unit_ambient, row.ambient) << row.setting;
        EXPECT_EQ(p.unit_direct, row.direct) << row.setting;
        EXPECT_EQ(p.light_scale, 0.25f) << row.setting;
        EXPECT_EQ(p.terrain_shade_keep, row.terrain_keep) << row.setting;
        EXPECT_EQ(p.blob_darkening, row.blob_dark) << row.setting;
        EXPECT_EQ(p.ambient_weight, row.ambient_weight) << row.setting;
        EXPECT_EQ(p.sun_weight, row.sun_weight) << row.setting;
    }
}

TEST(HillHeightsTest, ScaleBrightnessKeepsAShareInShadow) {
    TerrainLightingGrid grid = Grid(2, 2, 1, {});
    grid.brightness = {0x208000, 0x7F0000, 0, 0x10000};
    const BrightnessLayers same = ScaleBrightness(grid, 1.0f);
    EXPECT_EQ(same.lit, grid.brightness);
    EXPECT_EQ(same.shadow, grid.brightness);
    const BrightnessLayers half = ScaleBrightness(grid, 0.5f);
    EXPECT_EQ(half.lit, grid.brightness);
    EXPECT_EQ(half.shadow, (std::vector<std::int32_t>{0x104000, 0x3F8000, 0, 0x8000}));  // row 32.5 -> 16.25
}

TEST(HillHeightsTest, SunShadingOfFlatGround) {
    // Light = sun.z = sin 35 deg, so lit = 0.55 + 0.382 = 0.932 (row 29.8),
    // shadow = 0.55 (row 17.6).
    const SceneLightingPreset p = LightingPresetFor(3);
    const BrightnessLayers layers = SunShading(Grid(3, 3, 10, {}), p.to_light, p.ambient_weight, p.sun_weight);
    ASSERT_EQ(layers.lit.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(layers.shadow[i], static_cast<std::int32_t>(0.55f * 32 * 65536)) << i;
        EXPECT_NEAR(layers.lit[i] / 65536.0, 0.932 * 32, 0.01) << i;
    }
    // Away from a steep sun-facing slope's light: a grid tilted away gets only the ambient share.
    std::vector<float> away;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) away.push_back(100.0f * static_cast<float>(c + r));
    }
    const BrightnessLayers dark = SunShading(Grid(3, 3, 10, away), p.to_light, p.ambient_weight, p.sun_weight);
    EXPECT_EQ(dark.lit[4], dark.shadow[4]);
}

TEST(HillHeightsTest, SampleHeightsFollowTheTrianglesAndTheGridOrder) {
    // Cell (0, 0) is even: diagonal from (0, 0) to (1, 1).
    const std::vector<TerrainLightingGrid> grids{Grid(2, 2, 10, {0, 10, 20, 40}),
                                                 Grid(2, 2, 10, {5, 5, 5, 5}, 10, 0),
                                                 Grid(2, 2, 10, {7, 7, 7, 7}, 20, 0)};
    struct Row {
        float x, y;
        std::size_t preferred;
        std::optional<float> expected;
    };
    const Row rows[] = {
        {5, 2, 0, 0 + 10 * 0.5f + 30 * 0.2f},     // e <= f: l + (m - l) f + (q - m) e
        {2, 5, 0, 0 + 20 * 0.5f + 20 * 0.2f},     // e > f:  l + (o - l) e + (q - o) f
        {10, 10, 0, 40.0f},                       // the last vertex is covered
        {10, 10, 1, 5.0f},                        // ... by the preferred grid first
        {10.5f, 3, 0, 5.0f},                      // beyond grid 0: the next grid
        {25, 3, 1, 7.0f},                         // preferred 1, then grid 0, then grid 2
        {31, 3, 0, std::nullopt},                 // no grid
        {std::numeric_limits<float>::quiet_NaN(), 3, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SampleGridHeight(grids, row.x, row.y, row.preferred), row.expected) << row.x << "," << row.y;
    }
    // Cell (1, 0) of a wider grid is odd: diagonal from (2, 0) to (1, 1).
    const std::vector<TerrainLightingGrid> odd{Grid(3, 2, 8, {0, 0, 8, 0, 4, 12})};
    EXPECT_EQ(SampleGridHeight(odd, 10, 2, 0), 3.0f);  // e + f <= 1: 0 + 8 x 0.25 + 4 x 0.25
    EXPECT_EQ(SampleGridHeight(odd, 14, 6, 0), 9.0f);  // beyond: 12 - 8 x 0.25 - 4 x 0.25
}

TEST(HillHeightsTest, HillHeightsMarchTowardTheSun) {
    // Flat ground with one peak of 100 at column 5, row 5; cells of 1, the sun
    // along +x rising 1 per step.
    std::vector<float> heights(11 * 11, 0.0f);
    heights[5 * 11 + 5] = 100.0f;
    const std::vector<TerrainLightingGrid> grids{Grid(11, 11, 1, heights)};
    const float s = static_cast<float>(std::sqrt(0.5));
    const HillHeightGrid hills = BuildHillHeights(grids, 0, 1, {s, 0, s});
    ASSERT_EQ(hills.width, 11u);
    ASSERT_EQ(hills.height, 11u);
    const auto reach = [&](int column, int row) { return hills.reach[static_cast<std::size_t>(row) * 11 + column]; };
    EXPECT_EQ(reach(4, 5), 99.0f);   // one step before the peak
    EXPECT_EQ(reach(3, 5), 98.0f);
    // Flat ground ahead: its first step, one below the ground, is the highest.
    EXPECT_EQ(reach(6, 5), -1.0f);
    EXPECT_EQ(reach(4, 4), -1.0f);  // the neighbouring row meets no peak
    EXPECT_EQ(hills.shade.size(), hills.reach.size());
    EXPECT_FLOAT_EQ(hills.shade[0], s);  // flat corner: N.L = sun.z

    // Upsampled by 2: output 21 x 21, half steps.
    const HillHeightGrid fine = BuildHillHeights(grids, 0, 2, {s, 0, s});
    EXPECT_EQ(fine.width, 21u);
    EXPECT_EQ(fine.reach[10 * 21 + 9], 99.5f);  // half a cell before the peak

    // The sun overhead leaves everything reached.
    const HillHeightGrid overhead = BuildHillHeights(grids, 0, 4, {0, 0, 1});
    EXPECT_EQ(overhead.reach, std::vector<float>(41 * 41, -1000.0f));
}

TEST(HillHeightsTest, InvalidHillGridsAreRefused) {
    const std::vector<TerrainLightingGrid> grids{Grid(3, 3, 1, {}), Grid(1, 4, 1, {})};
    for (const auto& [index, factor] : {std::pair<std::size_t, std::uint32_t>{0, 0}, {1, 2}}) {
        EXPECT_THAT([&] { BuildHillHeights(grids, index, factor, {0, 0, 1}); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Invalid hill height grid")));
    }
    EXPECT_THROW(BuildHillHeights(grids, 2, 1, {0, 0, 1}), std::out_of_range);
}

}  // namespace
}  // namespace quarrix::client
