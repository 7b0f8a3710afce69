#pragma once
// The ground as the physics sees it: a regular grid of height samples, two
// triangles per cell, surrounded by eight generated border tiles so that
// bodies near or beyond the map edge still meet a surface.
//
// Sample (i, j) lies at (origin_x + i·dx, origin_y + j·dy) and is stored at
// index i·ny + j (i along x, j along y). Cell (i, j) is split along the
// diagonal (x0, y0)-(x1, y1) when i + j is even and along (x1, y0)-(x0, y1)
// when it is odd; points on a diagonal belong to the upper triangle.
//
//   tiles (after GenerateBorderTiles), slot = column + 3·row:
//     row 2:  6 7 8
//     row 1:  3 4 5     slot 4 is the map itself (its entry stays empty)
//     row 0:  0 1 2

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/vector_math.h"

namespace quarrix::physics {

struct TerrainSample {
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    Vec3 normal{0.0f, 0.0f, 1.0f};  // unit normal of the triangle, pointing up
    std::int32_t cell_i = 0;
    std::int32_t cell_j = 0;
    bool upper = false;
    std::int32_t triangle = 0;
};

struct TerrainCell {
    std::uint64_t i = 0;
    std::uint64_t j = 0;
    friend bool operator==(const TerrainCell&, const TerrainCell&) = default;
};

struct TileCoordinate {
    int column = 1;
    int row = 1;
    friend bool operator==(const TileCoordinate&, const TileCoordinate&) = default;
};

class Terrain {
public:
    std::uint64_t nx = 0;
    std::uint64_t ny = 0;
    float dx = 0.0f;
    float dy = 0.0f;
    std::vector<float> heights;
    std::string name;  // a border tile: the map's name + ":border:" + slot
    float origin_x = 0.0f;
    float origin_y = 0.0f;
    std::uint32_t triangle_id_base = 0;
    float minimum_height = 0.0f;  // with tiles: over the map and its tiles
    std::vector<Terrain> tiles;   // empty, or nine slots

    Terrain() = default;
    // Callers that think in the older game's land grid call the second axis
    // z ("x count, z count, column-major"); it is this y.
    Terrain(std::uint64_t nx, std::uint64_t ny, float dx, float dy, std::vector<float> heights, std::string name);

    // nx, ny >= 2, dx, dy > 0 and exactly nx·ny heights.
    bool IsValid() const;
    // H(min(i, nx-1), min(j, ny-1)); 0 for an invalid terrain.
    float HeightAt(std::uint64_t i, std::uint64_t j) const;
    // HeightAt of a terrain the caller found valid, without asking again.
    float ValidHeightAt(std::uint64_t i, std::uint64_t j) const {
        return heights[std::min(i, nx - 1) * ny + std::min(j, ny - 1)];
    }
    // The cell under (x, y), limited to the grid's cells.
    TerrainCell CellAt(float x, float y) const;
    std::uint32_t TriangleId(std::uint64_t i, std::uint64_t j, bool upper) const;
    TerrainSample Sample(float x, float y) const;
    // Column and row 0..2 of the tile slot a point falls in.
    TileCoordinate TileCoord(float x, float y) const;
    // The terrain itself without tiles or for slot 4, else that slot's tile.
    const Terrain& TileAt(int column, int row) const;
    // The terrains overlapping the rectangle, row by row, then null entries.
    std::array<const Terrain*, 9> TilesInRect(float x0, float y0, float x1, float y1) const;
    // Replaces the tiles; throws std::invalid_argument for an invalid terrain.
    void GenerateBorderTiles();
};

// The generator of the border heights: the universal random number generator
// of Marsaglia and Zaman, in single precision.
struct BorderRandom {
    std::array<float, 97> u{};
    int i97 = 96;
    int j97 = 32;
    float c = 362436.0f / 16777216.0f;

    void Reset();
    void Seed(int i, int j, int k, int l);
    float Uniform();
    float Gaussian();
};

// The 33 × 33 heights of a border tile (index a·33 + b), outer ring 0.
std::vector<float> GenerateBorderHeights(BorderRandom& generator);

}  // namespace quarrix::physics
