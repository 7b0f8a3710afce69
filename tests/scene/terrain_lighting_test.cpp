/*
 * Tests the terrain lighting code end to end: a land grid becomes a lighting grid with an origin,
 * per-axis cell sizes, quantised heights and per-vertex brightness held as 16.16 fixed-point shade
 * rows. Scene lights then raise or lower those rows within their radii. Helpers cover comparing
 * light lists, flash fading and palette shade tables. The expected values are derived in the
 * comments from the sun and level formulas, so a change to any constant there moves these rows.
 */
#include "scene/terrain_lighting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Converts a shade row count to 16.16 fixed point, truncating toward zero; for example Rows(2.5) =
// 163840 and Rows(0.5) = 32768.
constexpr std::int32_t Rows(double rows) {
    return static_cast<std::int32_t>(rows * 65536.0);
}

// Keeps only the land grid from the flat-world fixture; the heights vector, even when empty, is
// handed to the fixture unchanged.
assets::LandGrid Land(std::uint32_t width, std::uint32_t height, float extent, std::vector<float> heights = {}) {
    return test::FlatWorld(width, height, extent, std::move(heights)).land;
}

TEST(TerrainLightingTest, InvalidLandsAreRefused) {
    assets::LandGrid shortHeights = Land(3, 3, 10);
    shortHeights.heights.pop_back();
    assets::LandGrid noExtent = Land(3, 3, 10);
    noExtent.extent_z = 0;
    // Each land is rejected with the same message: a single column, a single row, a heights vector
    // one short of width × height, and a zero extent_z.
    for (const assets::LandGrid& land : {Land(1, 4, 10), Land(4, 1, 10), shortHeights, noExtent}) {
        EXPECT_THAT([&] { BuildTerrainLightingGrid(land, 0, 0); },
                    ThrowsMessage<std::invalid_argument>(StrEq("Invalid lighting terrain")));
    }
}

TEST(TerrainLightingTest, FlatLandShadesInnerVerticesRow29AndTheBorderRow64) {
    // The cell sizes follow extent / (count - 1): 30 / (4 - 1) = 10 across and 30 / (5 - 1) = 7.5
    // down, while the origin is taken as passed.
    const TerrainLightingGrid grid = BuildTerrainLightingGrid(Land(4, 5, 30, std::vector<float>(20, 7.5f)), 100, -50);
    EXPECT_EQ(grid.width, 4u);
    EXPECT_EQ(grid.height, 5u);
    EXPECT_EQ(grid.origin_x, 100.0f);
    EXPECT_EQ(grid.origin_y, -50.0f);
    EXPECT_EQ(grid.cell_x, 10.0f);
    EXPECT_EQ(grid.cell_y, 7.5f);
    EXPECT_EQ(grid.heights, std::vector<float>(20, 7.5f));  // equal heights stay as they are
    // Light (0, 0, 1) . sun = 0.4 / sqrt(13.16), level 0.8 + 1.2 x 0.1103 = 0.9323: row 29.
    for (std::uint32_t r = 0; r < 5; ++r) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            const bool border = r == 0 || c == 0 || r == 4 || c == 3;
            // Every vertex value is its row × 65536 plus 32768, half a row. Border vertices get
            // row 64 whatever the slope; inner ones get the shaded row, and 0.9323 × 32 = 29.8
            // truncates to 29.
            EXPECT_EQ(grid.brightness[r * 4 + c], (border ? 64 : 29) * 65536 + 32768) << r << "," << c;
        }
    }
    // Coordinates are normalised over the grid span: (115 - 100) / 30 = 0.5 across and (-35 + 50)
    // / (4 × 7.5) = 0.5 down.
    EXPECT_EQ(grid.LightmapCoordinates(100, -50), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(grid.LightmapCoordinates(130, -20), std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(grid.LightmapCoordinates(115, -35), std::make_pair(0.5f, 0.5f));
}

TEST(TerrainLightingTest, SlopesFacingTheSunAreBrighter) {
    // z = -x: normal (1, 0, 1) / sqrt 2, light 2.4 / sqrt(13.16) / sqrt 2 =
    // 0.4678, level 0.8 + 1.2 x 0.4678 = 1.3614: row 43. Facing away: row 25
    // (0.8 only, light 0).
    std::vector<float> down, up;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            down.push_back(-10.0f * static_cast<float>(c));
            up.push_back(10.0f * static_cast<float>(c));
        }
    }
    // Rows are the level × 32 truncated: 1.3614 × 32 = 43.56 gives 43, and 0.8 × 32 = 25.6 gives
    // 25.
    EXPECT_EQ(BaseShadeRow(Land(3, 3, 20, down), 1, 1), 43);
    EXPECT_EQ(BaseShadeRow(Land(3, 3, 20, up), 1, 1), 25);
    // A lone peak is a ridge: cavity clamps at 1.2 (0.96), the flat normal adds 0.132.
    std::vector<float> peak(9, 0.0f);
    peak[4] = 100.0f;
    const double light = 0.4 / std::sqrt(13.16);
    EXPECT_EQ(BaseShadeRow(Land(3, 3, 20, peak), 1, 1), static_cast<int>((1.2 * 0.8 + 1.2 * light) * 32.0));
}

TEST(TerrainLightingTest, HeightsAreQuantisedTo4096LevelsOfTheirRange) {
    // The range here is 0..4096, and the results match truncating (h - min) × 4095 / (max - min):
    // 4096 gives 4095, 2048 gives 2047.5, so 2047, and 1000.4 gives 1000.16, so 1000.
    const TerrainLightingGrid grid = BuildTerrainLightingGrid(Land(2, 2, 1, {0.0f, 4096.0f, 1000.4f, 2048.0f}), 0, 0);
    EXPECT_EQ(grid.heights, (std::vector<float>{0.0f, 4095.0f, 1000.0f, 2047.0f}));
    // An empty range, min equal to max, returns the height unchanged instead of dividing by zero.
    EXPECT_EQ(QuantiseHeight(5.0f, 5.0f, 0.0f, 0.0f), 5.0f);
}

TEST(TerrainLightingTest, LightsRaiseAndLowerTheVerticesInTheirReach) {
    TerrainLightingGrid grid = BuildTerrainLightingGrid(Land(5, 5, 40), 0, 0);  // cells of 10
    // 0x208000 is row 32 plus the half-row offset. With false, every vertex starts from this
    // neutral level; with true and no lights, the grid's own brightness comes back unchanged.
    const std::int32_t flat = 0x208000;
    EXPECT_EQ(LitTerrainBrightness(grid, {}, false), std::vector<std::int32_t>(25, flat));
    EXPECT_EQ(LitTerrainBrightness(grid, {}, true), grid.brightness);

    struct Row {
        SceneLight light;
        std::size_t vertex;
        std::int32_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // On this 5 × 5 grid with cells of 10, vertex 12 sits at (20, 20), vertex 13 is 10 away and
    // vertex 14 is 20 away. Full intensity is worth 128 rows, so 0.25 adds 32 rows, which gives
    // 0x408000. Intensity 2 reaches 32 + 256 rows and clamps to 127 with no half-row offset, and
    // -1 clamps at 0.
    const Row rows[] = {
        {{{20, 20, 0}, 0.25f, 0, 5}, 12, 0x408000},                       // inside the inner radius: +32 rows
        {{{20, 20, 0}, 1.0f, 0, 20}, 13, flat + 0x200000},                // half way out: t^2 = 1/4 of 128 rows
        {{{20, 20, 0}, 1.0f, 0, 20}, 14, flat},                           // on the outer radius: t = 0
        {{{20, 20, 0}, -1.0f, 0, 5}, 12, 0},                              // darkens, clamped at 0
        {{{20, 20, 0}, 2.0f, 0, 5}, 12, 0x7F0000},                        // clamped at row 127
        {{{20, 20, 0}, 1.0f, 5, 5}, 12, flat},                            // inner = outer: ignored
        {{{20, 20, 0}, 1.0f, -1, 5}, 12, flat},                           // negative inner: ignored
        {{{20, 20, static_cast<float>(inf)}, 1.0f, 0, 5}, 12, flat},      // not finite: ignored
        {{{-1000, 20, 0}, 1.0f, 0, 5}, 10, flat},                         // outside the grid
    };
    // Each light is applied alone to the neutral base, so no case affects another.
    for (const Row& row : rows) {
        const std::vector<std::int32_t> lit = LitTerrainBrightness(grid, {row.light}, false);
        EXPECT_EQ(lit[row.vertex], row.expected) << row.light.intensity << " " << row.light.outer_radius;
    }
    // The light's own measure at a point, as the camouflage sampler uses it.
    EXPECT_EQ(BrightnessAt({{0, 0, 0}, 1.0f, 0, 20}, 10, 0, 0), 0x200000);
    EXPECT_EQ(BrightnessAt({{0, 0, 0}, 1.0f, 0, 20}, 0, 0, 20.5), 0);
}

TEST(TerrainLightingTest, LightListsDifferByLengthOrAnyValue) {
    const SceneLight a{{1, 2, 3}, 0.5f, 1, 9};
    SceneLight b = a;
    // Lists are compared element by element on every field. A NaN never equals itself, so a list
    // holding one counts as differing even from itself.
    EXPECT_FALSE(LightsDiffer({a, b}, {a, a}));
    EXPECT_TRUE(LightsDiffer({a}, {a, a}));
    b.outer_radius = 9.5f;
    EXPECT_TRUE(LightsDiffer({a}, {b}));
    b = a;
    b.intensity = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(LightsDiffer({b}, {b}));
}

TEST(TerrainLightingTest, FlashesFadeOverEightHundredMilliseconds) {
    // The fade holds at 1 up to 170 ms, then falls linearly to 0 at 970 ms: 570 is 400 of the 800
    // ms in, which gives 0.5.
    const std::pair<std::uint64_t, float> rows[] = {{0, 1.0f},   {170, 1.0f}, {570, 0.5f},
                                                    {770, 0.25f}, {970, 0.0f}, {100000, 0.0f}};
    for (const auto& [age, fade] : rows) EXPECT_EQ(FlashFade(age), fade) << age;
}

TEST(TerrainLightingTest, ShadeTableScalesChannelsOrFollowsThePaletteRamps) {
    assets::Palette palette = test::CountingPalette();
    palette[7] = 0x80C04010u;
    // The table has 128 rows of 256 colours, and each channel is scaled by row / 32 and clamped
    // while alpha is kept. Row 64 doubles 0xC0 to 0x180, which clamps to 0xFF, and doubles 0x40
    // and 0x10 to 0x80 and 0x20. Row 16 halves them, and row 0 leaves only alpha.
    const std::vector<std::uint32_t> plain = BuildPaletteShadeTable(palette, false);
    ASSERT_EQ(plain.size(), 128u * 256u);
    for (std::size_t c = 0; c < 256; ++c) {
        EXPECT_EQ(plain[32 * 256 + c], palette[c]);
        EXPECT_EQ(plain[c], palette[c] & 0xFF000000u);
    }
    EXPECT_EQ(plain[64 * 256 + 7], 0x80FF8020u);
    EXPECT_EQ(plain[16 * 256 + 7], 0x80602008u);

    // The palette's own shade table keeps row 32 unchanged.
    const std::vector<std::uint32_t> ramps = BuildPaletteShadeTable(palette, true);
    for (std::size_t c = 0; c < 256; ++c) EXPECT_EQ(ramps[32 * 256 + c], palette[c]);
}

}  // namespace
}  // namespace quarrix::client
