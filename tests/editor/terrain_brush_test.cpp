// The terrain tools' brush kernel, against values worked out by hand.
#include "editor/terrain_brush.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/editor_fixtures.h"

namespace quarrix::client {
namespace {

using test::SmallLand;

// A 21 x 21 land over 20 x 20 units: samples one unit apart, sample (i, j) at (i, j).
assets::LandGrid UnitLand(float height = 0.0f) {
    return SmallLand(21, 21, 20.0f, 20.0f, std::vector<float>(21 * 21, height));
}

float At(const assets::LandGrid& land, int i, int j) {
    return land.heights[static_cast<std::size_t>(j) * land.width + static_cast<std::size_t>(i)];
}

TerrainBrush Brush(std::int32_t tool, float radius, float strength, std::int32_t falloff,
                   std::int32_t shape = kBrushCircle) {
    TerrainBrush brush;
    brush.tool = tool;
    brush.radius = radius;
    brush.strength = strength;
    brush.falloff = falloff;
    brush.shape = shape;
    return brush;
}

TEST(TerrainBrushKernel, HeightToolsChangeSamplesByTheirWeight) {
    struct Probe {
        int i, j;
        float height;
    };
    struct Case {
        const char* name;
        TerrainBrush brush;
        float start;
        float dt;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"raise, hard",
         Brush(kToolRaise, 4, 20, kFalloffHard),
         0,
         0.1f,
         {{10, 10, 2}, {14, 10, 2}, {15, 10, 0}, {13, 13, 0}}},
        {"lower, hard", Brush(kToolLower, 4, 20, kFalloffHard), 0, 0.1f, {{10, 10, -2}, {10, 6, -2}}},
        // Soft: w(0.5) = 0.25 x 2 = 0.5.
        {"raise, soft", Brush(kToolRaise, 4, 20, kFalloffSoft), 0, 0.1f, {{10, 10, 2}, {12, 10, 1}, {14, 10, 0}}},
        // Linear: w(0.5) = 0.5, w(1) = 0: the rim stays, where Hard moves it.
        {"raise, linear", Brush(kToolRaise, 4, 20, kFalloffLinear), 0, 0.1f, {{12, 10, 1}, {14, 10, 0}}},
        // Square: (x + r, y + r) has d = 1 and is inside; a diamond leaves it out (d = 2).
        {"square corner", Brush(kToolRaise, 4, 20, kFalloffHard, kBrushSquare), 0, 0.1f, {{14, 14, 2}, {15, 14, 0}}},
        {"diamond corner",
         Brush(kToolRaise, 4, 20, kFalloffHard, kBrushDiamond),
         0,
         0.1f,
         {{14, 14, 0}, {12, 12, 2}, {14, 10, 2}}},
        // The clamps.
        {"raise to the top", Brush(kToolRaise, 4, 50, kFalloffHard), 8190, 0.1f, {{10, 10, 8192}}},
        {"lower to the bottom", Brush(kToolLower, 4, 50, kFalloffHard), -4095, 0.1f, {{10, 10, -4096}}},
    };
    for (const Case& k : cases) {
        assets::LandGrid land = UnitLand(k.start);
        ApplyTerrainBrush(land, 10, 10, k.brush, k.dt);
        for (const Probe& p : k.probes)
            EXPECT_EQ(At(land, p.i, p.j), p.height) << k.name << " at " << p.i << "," << p.j;
    }
}

TEST(TerrainBrushKernel, FlattenHeightAndSmoothMoveTowardsTheirTarget) {
    // Flatten with strength 200 on the first step (0.05 s): k = w, so the
    // centre reaches the target at once and half the linear radius goes half way.
    assets::LandGrid land = UnitLand(10.0f);
    TerrainBrush flatten = Brush(kToolFlatten, 4, 200, kFalloffLinear);
    flatten.target_height = 2.0f;
    ApplyTerrainBrush(land, 10, 10, flatten, 0.05f);
    EXPECT_EQ(At(land, 10, 10), 2.0f);
    EXPECT_EQ(At(land, 12, 10), 6.0f);
    EXPECT_EQ(At(land, 14, 10), 10.0f);

    assets::LandGrid height = UnitLand(0.0f);
    TerrainBrush toHeight = Brush(kToolHeight, 4, 20, kFalloffHard);
    toHeight.target_height = 50.0f;
    ApplyTerrainBrush(height, 10, 10, toHeight, 0.25f);  // k = 20 x 0.1 x 0.25 = 0.5
    EXPECT_EQ(At(height, 10, 10), 25.0f);

    // Smooth: a spike of 9 among zeros becomes 1 (9 / 9); its neighbours take
    // the average of their neighbourhood before the step (9 / 9 as well) and
    // a corner sample 9 / 4 of a spike beside it.
    assets::LandGrid spiky = UnitLand(0.0f);
    spiky.heights[10 * 21 + 10] = 9.0f;
    spiky.heights[0] = 9.0f;
    ApplyTerrainBrush(spiky, 10, 10, Brush(kToolSmooth, 100, 200, kFalloffHard), 1.0f);
    EXPECT_EQ(At(spiky, 10, 10), 1.0f);
    EXPECT_EQ(At(spiky, 11, 10), 1.0f);
    EXPECT_EQ(At(spiky, 9, 9), 1.0f);
    EXPECT_EQ(At(spiky, 12, 10), 0.0f);
    EXPECT_EQ(At(spiky, 0, 0), 2.25f);
    EXPECT_EQ(At(spiky, 1, 1), 1.0f);
}

TEST(TerrainBrushKernel, PaintSetsTheCellsWhoseCentreIsInside) {
    struct Case {
        const char* name;
        float x, y, radius;
        std::uint32_t texture;
        std::vector<std::pair<int, int>> painted;  // cells (i, j)
    };
    const Case cases[] = {
        {"under half a cell at a cell centre", 5.5f, 5.5f, 0.4f, 2, {{5, 5}}},
        {"at a sample point, reaching no centre", 5.0f, 5.0f, 0.6f, 2, {}},
        {"at a sample point, reaching four centres", 5.0f, 5.0f, 0.75f, 2, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
        {"texture index at the count", 5.5f, 5.5f, 3.0f, 3, {}},
        {"at the far edge", 20.0f, 20.0f, 0.8f, 1, {{19, 19}}},
        {"just beyond the far edge", 20.001f, 20.0f, 0.8f, 1, {}},
    };
    for (const Case& k : cases) {
        assets::LandGrid land = UnitLand();
        TerrainBrush paint = Brush(kToolPaint, k.radius, 1, kFalloffSoft);
        paint.texture = k.texture;
        ApplyTerrainBrush(land, k.x, k.y, paint, 0.0f);
        std::vector<std::pair<int, int>> painted;
        for (int j = 0; j < 20; ++j) {
            for (int i = 0; i < 20; ++i) {
                if (land.cell_tags[static_cast<std::size_t>(j) * 20 + static_cast<std::size_t>(i)] != 0) {
                    painted.emplace_back(i, j);
                    EXPECT_EQ(land.cell_tags[static_cast<std::size_t>(j) * 20 + static_cast<std::size_t>(i)],
                              static_cast<std::int32_t>(k.texture));
                }
            }
        }
        std::sort(painted.begin(), painted.end(),
                  [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        EXPECT_EQ(painted, k.painted) << k.name;
        EXPECT_EQ(land.heights, UnitLand().heights) << k.name;
    }
}

TEST(TerrainBrushKernel, NothingChangesOutsideTheMapOrWithoutARadius) {
    const assets::LandGrid before = UnitLand(3.0f);
    struct Case {
        float x, y, radius;
    };
    const Case cases[] = {{-0.01f, 5, 4}, {5, 20.01f, 4}, {5, 5, 0}, {5, 5, -1}};
    for (const Case& k : cases) {
        assets::LandGrid land = before;
        ApplyTerrainBrush(land, k.x, k.y, Brush(kToolRaise, k.radius, 20, kFalloffHard), 0.1f);
        EXPECT_EQ(land.heights, before.heights) << k.x << "," << k.y << " r " << k.radius;
    }
    assets::LandGrid edge = before;
    ApplyTerrainBrush(edge, 20.0f, 20.0f, Brush(kToolRaise, 1, 20, kFalloffHard), 0.1f);
    EXPECT_EQ(At(edge, 20, 20), 5.0f);  // a centre exactly on the far edge is accepted
}

}  // namespace
}  // namespace quarrix::client
