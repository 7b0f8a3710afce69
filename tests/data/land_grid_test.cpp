#include "data/land_grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/terrain_heightfield.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ThrowsMessage;

// A land file of w x h samples: sample s has tag s and height s / 4.
std::string LandText(int w, int h, std::string_view extents = "30x20") {
    std::string text = std::to_string(w) + "x" + std::to_string(h) + "\n" + std::string(extents) + "\n";
    for (int s = 0; s < w * h; ++s) text += std::to_string(s) + " " + std::to_string(s / 4.0) + "\n";
    return text;
}

TEST(ParseLandTest, ReadsSamplesRowByRowAndKeepsOneTagPerCell) {
    std::string text = LandText(4, 3);
    text.replace(0, text.find("\n0 "), "4 x 3 trailing words\r\n1.5e2x 20 units\r");
    const LandGrid land = ParseLand(text + "\n\nignored\n");
    EXPECT_EQ(land.width, 4u);
    EXPECT_EQ(land.height, 3u);
    EXPECT_EQ(land.extent_x, 150.0f);
    EXPECT_EQ(land.extent_z, 20.0f);
    ASSERT_EQ(land.heights.size(), 12u);
    EXPECT_EQ(land.heights[11], 2.75f);
    EXPECT_EQ(land.cell_tags, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(land.terrain_tags.empty());

    // 2 x 2: four sample lines, one cell; a negative height is fine. Numbers
    // end where they stop being numbers: "1.5" is tag 1 and height .5.
    const LandGrid small = ParseLand("2x2\n1x1\n7 -3\n1.5 0\n2 0\n3 0");
    EXPECT_EQ(small.cell_tags, std::vector<std::int32_t>{7});
    EXPECT_EQ(small.heights[0], -3.0f);
    EXPECT_EQ(small.heights[1], 0.5f);
}

TEST(ParseLandTest, NumbersTooSmallForAFloatReadAsZero) {
    // As a stream extraction reads them: an underflow gives 0 of its sign, a
    // subnormal stays; an overflow is still unreadable.
    const LandGrid land =
        ParseLand("2x2\n1x1\n0 1e-50\n0 -1e-50\n0 1e-40\n0 0.000000000000000000000000000000000000000000000000001e3\n");
    EXPECT_EQ(land.heights[0], 0.0f);
    EXPECT_FALSE(std::signbit(land.heights[0]));
    EXPECT_EQ(land.heights[1], 0.0f);
    EXPECT_TRUE(std::signbit(land.heights[1]));
    EXPECT_EQ(land.heights[2], 1e-40f);
    EXPECT_EQ(land.heights[3], 0.0f);
    EXPECT_THAT([] { ParseLand("2x2\n1x1\n0 1e39\n0 0\n0 0\n0 0\n"); },
                ThrowsMessage<std::runtime_error>("Invalid land sample"));
    EXPECT_THAT([] { ParseLand("2x2\n1x1\n0 0.0001e43\n0 0\n0 0\n0 0\n"); },
                ThrowsMessage<std::runtime_error>("Invalid land sample"));
}

TEST(ParseLandTest, RefusesBadHeadersAndSamples) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Missing land header"},
        {"2x2", "Missing land header"},
        {"2x2\n", "Missing land header"},
        {"1x5\n1x1\n", "Invalid land dimensions"},
        {"2049x2\n1x1\n", "Invalid land dimensions"},
        {"0x0\n1x1\n", "Invalid land dimensions"},
        {"2y2\n1x1\n", "Invalid land dimensions"},
        {"2 2\n1x1\n", "Invalid land dimensions"},
        {"x2\n1x1\n", "Invalid land dimensions"},
        {"99999999999x2\n1x1\n", "Invalid land dimensions"},
        {"2x2\n4096\n", "Invalid land extents"},
        {"2x2\n0x1\n", "Invalid land extents"},
        {"2x2\n1x-1\n", "Invalid land extents"},
        {"2x2\ninfx1\n", "Invalid land extents"},
        {"2x2\n1xnan\n", "Invalid land extents"},
        {"2x2\n1x1e39\n", "Invalid land extents"},
        {"2x2\n1x1\n0 0\n0 0\n0 0\n", "Land file ends before its last sample"},
        {"2x2\n1x1\n0 0\n\n0 0\n0 0\n", "Invalid land sample"},
        {"2x2\n1x1\n-1 0\n0 0\n0 0\n0 0\n", "Invalid land sample"},
        {"2x2\n1x1\n0 0\n0 0\n0 0\n-1 0\n", "Invalid land sample"},  // dropped tags are still checked
        {"2x2\n1x1\n0 inf\n0 0\n0 0\n0 0\n", "Invalid land sample"},
        {"2x2\n1x1\n0 nan\n0 0\n0 0\n0 0\n", "Invalid land sample"},
        {"2x2\n1x1\n0\n0 0\n0 0\n0 0\n", "Invalid land sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { ParseLand(c.text); }, ThrowsMessage<std::runtime_error>(c.message));
    }
}

TEST(ParseLandTest, AcceptsTheLargestGrid) {
    std::string text = "2048x2048\n4096x4096\n";
    text.reserve(text.size() + 2048u * 2048u * 4u);
    for (int s = 0; s < 2048 * 2048; ++s) text += "0 1\n";
    const LandGrid land = ParseLand(text);
    EXPECT_EQ(land.heights.size(), 2048u * 2048u);
    EXPECT_EQ(land.cell_tags.size(), 2047u * 2047u);
}

// A 3 x 3 grid with distinct corner heights per cell, so that each side of a
// cell's diagonal gives another plane.
LandGrid Board() {
    return ParseLand("3x3\n20x20\n0 0\n0 4\n0 1\n0 8\n0 2\n0 6\n0 3\n0 5\n0 9\n");
}

TEST(LandGridTest, HeightAtFollowsTheChessboardDiagonals) {
    const LandGrid land = Board();  // cells of 10 x 10 units
    struct Case {
        float x, z, height;
    };
    // Cell (0, 0) is split from (0,0) to (1,1): h00 0, h10 4, h01 8, h11 2.
    // Cell (1, 0) is split from (2,0) to (1,1): h00 4, h10 1, h01 2, h11 6.
    const Case cases[] = {
        {0, 0, 0},                                             // the first sample exactly
        {5, 5, 1},                                             // centre of cell (0, 0): (h00 + h11) / 2
        {15, 5, 1.5f},                                         // centre of cell (1, 0): (h10 + h01) / 2
        {7.5f, 2.5f, (4 - 0) * 0.75f + (2 - 4) * 0.25f},       // below the diagonal of cell (0, 0)
        {2.5f, 7.5f, (2 - 8) * 0.25f + (8 - 0) * 0.75f},       // above it
        {12.5f, 2.5f, (1 - 4) * 0.25f + 4 + (2 - 4) * 0.25f},  // before the anti-diagonal of cell (1, 0)
        {17.5f, 7.5f, (2 - 6) * 0.25f + 6 + (1 - 6) * 0.25f},  // beyond it
        {20, 20, 9},                                           // the last sample
        {-100, -5, 0},                                         // clamped to the corner
        {1000, 0, 1},                                          // clamped to the x edge
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_FLOAT_EQ(land.HeightAt(c.x, c.z), c.height);
    }
    EXPECT_THROW(LandGrid{}.HeightAt(0, 0), std::out_of_range);
}

// The bound over a rectangle is the highest sample of the cells HeightAt
// reads there (with a little room): no height inside exceeds it.
TEST(LandGridTest, HeightBoundOverARectangleHoldsEveryHeightInIt) {
    const LandGrid land = Board();
    struct Case {
        float x0, z0, x1, z1;
        float highest;  // sample
    };
    const Case cases[] = {
        {1, 1, 9, 9, 8},          // inside cell (0, 0): 0, 4, 8, 2
        {12, 1, 18, 9, 6},        // inside cell (1, 0): 4, 1, 2, 6
        {12, 12, 18, 18, 9},      // cell (1, 1)
        {-50, -50, -40, -40, 8},  // clamped into cell (0, 0)
        {5, 5, 15, 15, 9},        // all four cells
        {11, 0, 500, 9, 6},       // to beyond the x edge, the last column of cells
    };
    std::uint32_t state = 7;
    const auto uniform = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.z0 << " - " << c.x1 << ", " << c.z1);
        const std::optional<float> bound = land.HeightBoundOver(c.x0, c.z0, c.x1, c.z1);
        ASSERT_TRUE(bound.has_value());
        EXPECT_GE(*bound, c.highest);
        EXPECT_LT(*bound, c.highest + 0.01f);
        for (int k = 0; k < 200; ++k) {
            EXPECT_LE(land.HeightAt(uniform(c.x0, c.x1), uniform(c.z0, c.z1)), *bound);
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(land.HeightBoundOver(9, 1, 1, 9).has_value()) << "reversed";
    EXPECT_FALSE(land.HeightBoundOver(nan, 1, 9, 9).has_value());
    EXPECT_FALSE(LandGrid{}.HeightBoundOver(0, 0, 1, 1).has_value());
}

TEST(LandGridTest, VertexLandsExactlyOnTheExtents) {
    const LandGrid land = ParseLand(LandText(4, 7, "0.3x0.7"));
    const LandVertex last = land.Vertex(3, 6);
    EXPECT_EQ(last.x, 0.3f);
    EXPECT_EQ(last.z, 0.7f);
    EXPECT_EQ(last.height, 27 / 4.0f);
    const LandVertex inner = land.Vertex(1, 2);
    EXPECT_EQ(inner.x, 0.3f / 3.0f * 1.0f);
    EXPECT_EQ(inner.z, 0.7f / 6.0f * 2.0f);
    EXPECT_EQ(inner.height, 9 / 4.0f);
    EXPECT_THROW(land.Vertex(0, 7), std::out_of_range);
}

TEST(TerrainHeightfieldTest, TransposesTheGridAndAgreesWithHeightAt) {
    const LandGrid land = ParseLand(LandText(5, 3, "40x10"));
    const physics::Terrain terrain = BuildTerrainHeightfield(land, "map");
    EXPECT_EQ(terrain.nx, 5u);
    EXPECT_EQ(terrain.ny, 3u);
    EXPECT_EQ(terrain.dx, 10.0f);
    EXPECT_EQ(terrain.dy, 5.0f);
    EXPECT_EQ(terrain.name, "map");
    EXPECT_EQ(terrain.tiles.size(), 9u);
    for (std::uint32_t j = 0; j < 3; ++j) {
        for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(terrain.HeightAt(i, j), land.heights[j * 5 + i]);
    }
    // Both split their cells along the same diagonals.
    for (float x = 0.5f; x < 40; x += 1.75f) {
        for (float z = 0.5f; z < 10; z += 1.25f) {
            EXPECT_NEAR(terrain.Sample(x, z).height, land.HeightAt(x, z), 1e-4f) << x << ", " << z;
        }
    }
    EXPECT_THAT([] { BuildTerrainHeightfield(LandGrid{}, "empty"); },
                ThrowsMessage<std::invalid_argument>("Invalid border source terrain"));
}

}  // namespace
}  // namespace quarrix::client::assets
