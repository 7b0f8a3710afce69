#include "physics/terrain.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrix::physics {
namespace {

// nx × ny samples of height 10·i + j, cell size 10.
Terrain Ramp(std::uint64_t nx, std::uint64_t ny) {
    std::vector<float> heights;
    for (std::uint64_t i = 0; i < nx; ++i) {
        for (std::uint64_t j = 0; j < ny; ++j) heights.push_back(static_cast<float>(10 * i + j));
    }
    return Terrain(nx, ny, 10.0f, 10.0f, std::move(heights), "ramp");
}

TEST(Terrain, ConstructionAndValidity) {
    Terrain t(2, 3, 1.0f, 1.0f, {3.0f, -2.0f, 5.0f, 1.0f, 0.0f, 4.0f}, "map");
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.minimum_height, -2.0f);
    EXPECT_EQ(t.origin_x, 0.0f);
    EXPECT_TRUE(t.tiles.empty());
    EXPECT_EQ(Terrain(2, 2, 1.0f, 1.0f, {}, "empty").minimum_height, 0.0f);

    const Terrain invalid[] = {Terrain(1, 2, 1.0f, 1.0f, {0.0f, 0.0f}, ""), Terrain(2, 2, 0.0f, 1.0f, {0, 0, 0, 0}, ""),
                               Terrain(2, 2, 1.0f, -1.0f, {0, 0, 0, 0}, ""), Terrain(2, 2, 1.0f, 1.0f, {0, 0, 0}, ""),
                               Terrain(0x100000000ULL, 0x100000000ULL, 1.0f, 1.0f, {0}, "")};
    for (const Terrain& bad : invalid) {
        EXPECT_FALSE(bad.IsValid());
        EXPECT_EQ(bad.HeightAt(0, 0), 0.0f);
        const TerrainSample s = bad.Sample(0.5f, 0.5f);
        EXPECT_EQ(s.height, 0.0f);
        EXPECT_EQ(s.normal, (Vec3{0.0f, 0.0f, 1.0f}));
        EXPECT_EQ(bad.TilesInRect(0, 0, 1, 1)[0], nullptr);
        EXPECT_THROW(Terrain(bad).GenerateBorderTiles(), std::invalid_argument);
    }
}

TEST(Terrain, HeightAtClampsAndCellAtLimits) {
    const Terrain t = Ramp(4, 3);
    EXPECT_EQ(t.HeightAt(2, 1), 21.0f);
    EXPECT_EQ(t.HeightAt(9, 1), 31.0f);
    EXPECT_EQ(t.HeightAt(1, 9), 12.0f);
    EXPECT_EQ(t.CellAt(-5.0f, -5.0f), (TerrainCell{0, 0}));
    EXPECT_EQ(t.CellAt(30.0f, 20.0f), (TerrainCell{2, 1}));
    EXPECT_EQ(t.CellAt(1000.0f, 1000.0f), (TerrainCell{2, 1}));
    EXPECT_EQ(t.CellAt(15.0f, 9.99f), (TerrainCell{1, 0}));
}

TEST(Terrain, TriangleIds) {
    Terrain single(2, 2, 1.0f, 1.0f, {0, 0, 0, 0}, "one");
    single.triangle_id_base = 100;
    EXPECT_EQ(single.TriangleId(0, 0, false), 100u);
    EXPECT_EQ(single.TriangleId(0, 0, true), 101u);
    const Terrain t = Ramp(4, 3);
    EXPECT_EQ(t.TriangleId(2, 1, true), 2u * (2 * 2 + 1) + 1);
}

TEST(Terrain, SampleChoosesTheTriangleByTheCheckerboard) {
    // Heights h00 0, h10 0, h01 0, h11 4 on one even cell, then the odd neighbour.
    Terrain t(3, 2, 2.0f, 2.0f, {0, 0, 0, 4, 0, 0}, "cells");
    struct Case {
        float x, y;
        bool upper;
        float height;
    };
    const Case cases[] = {
        {1.5f, 0.5f, false, 1.0f},  // even cell, below the diagonal: plane through h10, h00, h11
        {0.5f, 1.5f, true, 1.0f},   // even cell, above it
        {1.0f, 1.0f, true, 2.0f},   // on the diagonal: upper
        {2.5f, 0.5f, false, 1.0f},  // odd cell (1, 0): the triangle through (x0, y0)
        {3.5f, 1.5f, true, 1.0f},
    };
    for (const Case& c : cases) {
        const TerrainSample s = t.Sample(c.x, c.y);
        EXPECT_EQ(s.upper, c.upper) << c.x << "," << c.y;
        EXPECT_EQ(s.height, c.height) << c.x << "," << c.y;
        EXPECT_GT(s.normal.z, 0.0f);
        EXPECT_EQ(s.triangle, static_cast<std::int32_t>(t.TriangleId(s.cell_i, s.cell_j, s.upper)));
    }
}

TEST(Terrain, NormalsPointUpAndAreUnit) {
    Terrain t(2, 2, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}, "slope");  // rises along x
    const TerrainSample s = t.Sample(0.5f, 0.2f);
    // n = (C - A) × (B - A) = (-1, 0, 1), normalised in double and rounded.
    EXPECT_EQ(s.normal, (Vec3{-0.70710677f, 0.0f, 0.70710677f}));
    // B.z + n.x·(B.x - x)/n.z with B at the origin: exactly 0.5.
    EXPECT_EQ(s.height, 0.5f);
}

TEST(Terrain, BorderTiles) {
    Terrain map(3, 3, 10.0f, 10.0f, std::vector<float>(9, 7.0f), "map");
    map.GenerateBorderTiles();
    ASSERT_EQ(map.tiles.size(), 9u);
    EXPECT_FALSE(map.tiles[4].IsValid());
    for (int slot = 0; slot < 9; ++slot) {
        if (slot == 4) continue;
        const Terrain& tile = map.tiles[slot];
        EXPECT_EQ(tile.nx, 33u);
        EXPECT_EQ(tile.dx, 0.625f);
        EXPECT_EQ(tile.origin_x, (slot % 3 - 1) * 20.0f);
        EXPECT_EQ(tile.origin_y, (slot / 3 - 1) * 20.0f);
        EXPECT_EQ(tile.name, "map:border:" + std::to_string(slot));
        EXPECT_EQ(tile.triangle_id_base, 8u + 2048u * slot);
        EXPECT_EQ(tile.heights, map.tiles[0].heights);
        for (int k = 0; k < 33; ++k) {
            EXPECT_EQ(tile.HeightAt(0, k), 0.0f);
            EXPECT_EQ(tile.HeightAt(32, k), 0.0f);
            EXPECT_EQ(tile.HeightAt(k, 0), 0.0f);
            EXPECT_EQ(tile.HeightAt(k, 32), 0.0f);
        }
    }
    EXPECT_EQ(map.minimum_height, std::min(7.0f, map.tiles[0].minimum_height));
    EXPECT_LT(map.minimum_height, 0.0f);  // the generated hills go below 0 somewhere
    // The low edge belongs to the border (height 0 there), the high edge to the
    // map. (0, 10) is corner (x1, y0) of the border's odd cell (31, 16), the B
    // corner of its upper triangle, so the plane gives that sample exactly.
    EXPECT_EQ(map.Sample(0.0f, 10.0f).height, 0.0f);
    EXPECT_EQ(map.Sample(20.0f, 10.0f).height, 7.0f);
    EXPECT_EQ(map.Sample(10.0f, 10.0f).height, 7.0f);
}

TEST(Terrain, BorderHeightsAreReproducible) {
    BorderRandom a, b;
    a.Seed(24, 74, 37, 51);
    b.Seed(24, 74, 37, 51);
    EXPECT_EQ(GenerateBorderHeights(a), GenerateBorderHeights(b));
    BorderRandom r;
    r.Seed(24, 74, 37, 51);
    for (int k = 0; k < 1000; ++k) {
        const float u = r.Uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(Terrain, TilesInRect) {
    Terrain map(3, 3, 10.0f, 10.0f, std::vector<float>(9, 0.0f), "map");
    EXPECT_EQ(map.TilesInRect(1, 1, 5, 5)[0], &map);  // no tiles yet
    map.GenerateBorderTiles();
    auto inside = map.TilesInRect(1, 1, 19, 19);
    EXPECT_EQ(inside[0], &map);
    EXPECT_EQ(inside[1], nullptr);
    // Around the corner (0, 0): slots 0, 1, 3 and 4 in slot order.
    auto corner = map.TilesInRect(-5, -5, 5, 5);
    EXPECT_EQ(corner[0], &map.tiles[0]);
    EXPECT_EQ(corner[1], &map.tiles[1]);
    EXPECT_EQ(corner[2], &map.tiles[3]);
    EXPECT_EQ(corner[3], &map);
    EXPECT_EQ(corner[4], nullptr);
    EXPECT_EQ(&map.TileAt(1, 1), &map);
    EXPECT_EQ(&map.TileAt(2, 0), &map.tiles[2]);
    EXPECT_EQ(map.TileCoord(-1.0f, 25.0f), (TileCoordinate{0, 2}));
}

}  // namespace
}  // namespace quarrix::physics
