/*
 * Answers ground queries on a height grid (the cell under a point, triangle ids, and a sampled
 * height and upward normal from the triangle's plane) and builds the eight border tiles around the
 * map. Sample and TilesInRect route points beyond the map's sample range to the tile in that slot,
 * found with TileCoord. GenerateBorderTiles needs a valid terrain and resets and seeds a fresh
 * generator identically for every slot, so all eight tiles get the same heights. The tiles differ
 * only in origin, name and triangle id base.
 */
#include "physics/terrain.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// 33 = 32 + 1, so Subdivide halves the 32-cell side evenly down to unit squares: 32, 16, 8, 4, 2,
// 1.
constexpr int kBorderSize = 33;  // samples per side of a border tile
// Slot of column 1, row 1: the map itself.
constexpr int kTileSlotSelf = 4;

struct Corner {
    double x, y, z;
};

// Index of a cell along one axis: the integer part of (p - origin)·(1/size),
// the subtraction and product in double with the reciprocal in float,
// limited to 0 .. last.
std::uint64_t CellIndex(float p, float origin, float size, std::uint64_t last) {
    const float inverse = 1.0f / size;
    // Example: p = 10, origin 0, size 4, last 5 gives 2.5 and cell 2; p = 100 gives 25, limited to
    // 5.
    const double scaled = (static_cast<double>(p) - origin) * inverse;
    if (!(scaled >= 0.0)) return 0;  // below the origin, or NaN
    if (scaled >= static_cast<double>(last)) return last;
    return std::min(static_cast<std::uint64_t>(scaled), last);
}

// Example with origin 0, 5 samples, size 2: x = 0 gives 0, x = 8 (the last sample) gives 1, x =
// 8.1 gives 2.
int TileAxis(float p, float origin, std::uint64_t samples, float size) {
    if (p <= origin) return 0;
    if (p > origin + static_cast<float>(samples - 1) * size) return 2;
    return 1;
}

float SmallestOf(const std::vector<float>& values) {
    // With no heights the minimum is 0.
    if (values.empty()) return 0.0f;
    return *std::min_element(values.begin(), values.end());
}

class BorderGrid {
public:
    BorderGrid(BorderRandom& generator, std::vector<float>& grid) : generator_(generator), grid_(grid) {}

    // Midpoint displacement of the square (a0, b0)-(a1, b1). The flags mark
    // edges whose midpoints a neighbouring square already set: 1 the edge
    // b = b1, 2 the edge a = a1, 4 the edge b = b0, 8 the edge a = a0.
    void Subdivide(int a0, int b0, int a1, int b1, float scale, float factor, int flags) {
        // Each pass sets the square's centre and edge midpoints, recurses into three quadrants and
        // then continues in place with the fourth, ending at a unit square.
        while (a1 != a0 + 1) {
            const double p = At(a0, b0), q = At(a0, b1), r = At(a1, b0), s = At(a1, b1);
            const int am = a0 + (a1 - a0) / 2;
            const int bm = b0 + (b1 - b0) / 2;
            const double average = (((q + p) + s) + r) * 0.25;
            At(am, bm) = static_cast<float>(static_cast<double>(generator_.Gaussian()) * scale + average);
            const double m = At(am, bm);
            // All four draws happen even when flags skip a write, so the generator's sequence, and
            // so every later height, does not depend on the flags.
            const double g1 = generator_.Gaussian();
            const double g2 = generator_.Gaussian();
            const double g3 = generator_.Gaussian();
            const double g4 = generator_.Gaussian();
            // Kept as the server has them: the midpoints of the edges b = b0
            // and b = b1 average the corners of the opposite edge.
            if ((flags & 4) == 0) At(am, b0) = static_cast<float>(g3 * scale + ((m + q) + s) / 3.0);
            if ((flags & 8) == 0) At(a0, bm) = static_cast<float>(g2 * scale + ((m + p) + q) / 3.0);
            if ((flags & 1) == 0) At(am, b1) = static_cast<float>(g1 * scale + ((r + p) + m) / 3.0);
            if ((flags & 2) == 0) At(a1, bm) = static_cast<float>(g4 * scale + ((r + s) + m) / 3.0);
            // The noise scale shrinks by factor per level: 200, 40, 8, ...
            scale = static_cast<float>(static_cast<double>(scale) * factor);
            Subdivide(a0, b0, am, bm, scale, factor, 4);
            Subdivide(a0, bm, am, b1, scale, factor, 2);
            Subdivide(am, b0, a1, bm, scale, factor, 8);
            a0 = am;
            b0 = bm;
            flags = 1;
        }
    }

private:
    float& At(int a, int b) { return grid_[static_cast<std::size_t>(a) * kBorderSize + b]; }

    BorderRandom& generator_;
    std::vector<float>& grid_;
};

}  // namespace

Terrain::Terrain(std::uint64_t nx, std::uint64_t ny, float dx, float dy, std::vector<float> heights, std::string name)
    : nx(nx), ny(ny), dx(dx), dy(dy), heights(std::move(heights)), name(std::move(name)) {
    minimum_height = SmallestOf(this->heights);
}

bool Terrain::IsValid() const {
    // ny <= size / nx keeps nx·ny from overflowing into a value that happens to equal the size.
    return nx >= 2 && ny >= 2 && dx > 0.0f && dy > 0.0f && ny <= heights.size() / nx && heights.size() == nx * ny;
}

float Terrain::HeightAt(std::uint64_t i, std::uint64_t j) const {
    if (!IsValid()) return 0.0f;
    return ValidHeightAt(i, j);
}

TerrainCell Terrain::CellAt(float x, float y) const {
    // Cells lie between samples, so the last cell index is one below the last sample.
    const std::uint64_t last_i = nx >= 2 ? nx - 2 : 0;
    const std::uint64_t last_j = ny >= 2 ? ny - 2 : 0;
    return {CellIndex(x, origin_x, dx, last_i), CellIndex(y, origin_y, dy, last_j)};
}

std::uint32_t Terrain::TriangleId(std::uint64_t i, std::uint64_t j, bool upper) const {
    // Example: ny = 3 gives 2 cells per column; cell (1, 0), upper, gets 2·(1·2 + 0) + base + 1 =
    // base + 5.
    const auto cells_per_column = static_cast<std::uint32_t>(ny - 1);
    return 2u * (static_cast<std::uint32_t>(i) * cells_per_column + static_cast<std::uint32_t>(j)) + triangle_id_base +
           (upper ? 1u : 0u);
}

TerrainSample Terrain::Sample(float x, float y) const {
    TerrainSample sample;
    sample.x = x;
    sample.y = y;
    if (!IsValid()) return sample;
    if (!tiles.empty()) {
        const TileCoordinate tile = TileCoord(x, y);
        // A tile has no tiles of its own, so this forwards at most once.
        if (tile.column + 3 * tile.row != kTileSlotSelf) return tiles[tile.column + 3 * tile.row].Sample(x, y);
    }
    const TerrainCell cell = CellAt(x, y);
    const float x0 = static_cast<float>(cell.i) * dx + origin_x;
    const float y0 = static_cast<float>(cell.j) * dy + origin_y;
    const float x1 = dx + x0;
    const float y1 = dy + y0;
    const double h00 = ValidHeightAt(cell.i, cell.j);
    const double h10 = ValidHeightAt(cell.i + 1, cell.j);
    const double h01 = ValidHeightAt(cell.i, cell.j + 1);
    const double h11 = ValidHeightAt(cell.i + 1, cell.j + 1);
    Corner a, b, c;
    bool upper;
    if ((cell.i + cell.j) % 2 == 0) {
        // In an even cell, points strictly below the diagonal y - y0 = x - x0 take the lower
        // triangle; points on it take the upper one.
        upper = !(y - y0 < x - x0);
        if (!upper) {
            a = {x1, y0, h10}, b = {x0, y0, h00}, c = {x1, y1, h11};
        } else {
            a = {x0, y0, h00}, b = {x0, y1, h01}, c = {x1, y1, h11};
        }
    } else {
        // In an odd cell the diagonal runs from (x1, y0) to (x0, y1), so the test uses x1 - x.
        upper = !(y - y0 < x1 - x);
        if (!upper) {
            a = {x0, y0, h00}, b = {x0, y1, h01}, c = {x1, y0, h10};
        } else {
            a = {x1, y1, h11}, b = {x1, y0, h10}, c = {x0, y1, h01};
        }
    }
    // n = (C - A) × (B - A), normalised in double.
    const double ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
    const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    double nx_ = uy * vz - uz * vy, ny_ = uz * vx - ux * vz, nz_ = ux * vy - uy * vx;
    const double length = Sqrt(nx_ * nx_ + ny_ * ny_ + nz_ * nz_);
    if (length > 0.0) {
        nx_ /= length, ny_ /= length, nz_ /= length;
    } else {
        // A degenerate triangle reports a flat, upward normal.
        nx_ = 0.0, ny_ = 0.0, nz_ = 1.0;
    }
    double height = b.z;
    // Solves n·(P - B) = 0 for the height at (x, y); a near-vertical plane keeps B's height.
    if (std::fabs(nz_) > 0x1p-52) height = b.z + (nx_ * (b.x - x) + ny_ * (b.y - y)) / nz_;
    // The flip only orients the stored normal upward; the height above does not depend on the
    // normal's sign.
    if (nz_ < 0.0) nx_ = -nx_, ny_ = -ny_, nz_ = -nz_;
    sample.height = static_cast<float>(height);
    sample.normal = {static_cast<float>(nx_), static_cast<float>(ny_), static_cast<float>(nz_)};
    sample.cell_i = static_cast<std::int32_t>(cell.i);
    sample.cell_j = static_cast<std::int32_t>(cell.j);
    sample.upper = upper;
    sample.triangle = static_cast<std::int32_t>(TriangleId(cell.i, cell.j, upper));
    return sample;
}

TileCoordinate Terrain::TileCoord(float x, float y) const {
    return {TileAxis(x, origin_x, nx, dx), TileAxis(y, origin_y, ny, dy)};
}

const Terrain& Terrain::TileAt(int column, int row) const {
    const int slot = column + 3 * row;
    // Slots out of range fall back to the terrain itself.
    if (tiles.empty() || slot == kTileSlotSelf || slot < 0 || slot >= static_cast<int>(tiles.size())) return *this;
    return tiles[slot];
}

std::array<const Terrain*, 9> Terrain::TilesInRect(float x0, float y0, float x1, float y1) const {
    std::array<const Terrain*, 9> result{};
    if (tiles.empty()) {
        // Without tiles the result holds only this terrain, and only if it is valid.
        if (IsValid()) result[0] = this;
        return result;
    }
    const TileCoordinate low = TileCoord(x0, y0);
    const TileCoordinate high = TileCoord(x1, y1);
    std::size_t next = 0;
    // A rectangle over 2 × 2 slots fills four entries row by row; the rest stay null.
    for (int row = low.row; row <= high.row; ++row) {
        for (int column = low.column; column <= high.column; ++column) {
            const int slot = column + 3 * row;
            result[next++] = slot == kTileSlotSelf ? this : &tiles[slot];
        }
    }
    return result;
}

void Terrain::GenerateBorderTiles() {
    if (!IsValid()) throw std::invalid_argument("Invalid border source terrain");
    // Each tile spans the map's extent: 32 cells of width/32 (the factor 0.03125).
    const float width = static_cast<float>(nx - 1) * dx;
    const float depth = static_cast<float>(ny - 1) * dy;
    tiles.clear();
    tiles.resize(9);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const int slot = column + 3 * row;
            if (slot == kTileSlotSelf) continue;
            // A fresh generator per slot, reset and seeded alike.
            BorderRandom generator;
            generator.Reset();
            generator.Seed(24, 74, 37, 51);
            Terrain tile(kBorderSize, kBorderSize, width * 0.03125f, depth * 0.03125f, GenerateBorderHeights(generator),
                         name + ":border:" + std::to_string(slot));
            // Column 0 lies one map width before the origin, column 2 one width after.
            tile.origin_x = static_cast<float>(column - 1) * width + origin_x;
            tile.origin_y = static_cast<float>(row - 1) * depth + origin_y;
            // Tile ids start after the map's 2·(nx - 1)·(ny - 1) triangles, with 2048 = 2·32·32
            // ids per slot.
            tile.triangle_id_base = (2u * static_cast<std::uint32_t>(nx) - 2u) * static_cast<std::uint32_t>(ny - 1) +
                                    2048u * static_cast<std::uint32_t>(slot);
            // minimum_height then covers the map and all its tiles.
            minimum_height = std::min(minimum_height, tile.minimum_height);
            tiles[slot] = std::move(tile);
        }
    }
}

void BorderRandom::Reset() {
    u.fill(0.0f);
    i97 = 96;
    j97 = 32;
    c = 362436.0f / 16777216.0f;
}

void BorderRandom::Seed(int i, int j, int k, int l) {
    for (float& value : u) {
        float s = 0.0f;
        float t = 0.5f;
        // Each of the 97 values is a fraction built from 24 bits, the first bit worth 0.5.
        for (int bit = 0; bit < 24; ++bit) {
            const int m = ((i * j % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) s += t;
            t *= 0.5f;
        }
        value = s;
    }
    i97 = 96;
    j97 = 32;
    c = 362436.0f / 16777216.0f;
}

float BorderRandom::Uniform() {
    // Lagged difference of two table entries, wrapped into [0, 1) and stored back.
    float v = u[i97] - u[j97];
    if (v < 0.0f) v += 1.0f;
    u[i97] = v;
    i97 = i97 == 0 ? 96 : i97 - 1;
    j97 = j97 == 0 ? 96 : j97 - 1;
    // A second sequence c, stepped and wrapped, is subtracted from the result.
    c -= 7654321.0f / 16777216.0f;
    if (c < 0.0f) c += 16777213.0f / 16777216.0f;
    v -= c;
    if (v < 0.0f) v += 1.0f;
    return v;
}

float BorderRandom::Gaussian() {
    float u1 = Uniform();
    while (u1 == 0.0f) u1 = Uniform();
    const float u2 = Uniform();
    constexpr double kTwoPi = 6.283185307179586;
    // The cosine half of the Box–Muller transform.
    return static_cast<float>(Cos(kTwoPi * u2) * Sqrt(-2.0 * Log(u1)));
}

std::vector<float> GenerateBorderHeights(BorderRandom& generator) {
    std::vector<float> grid(kBorderSize * kBorderSize, 0.0f);
    // Flags 0 lets the top square set all four edge midpoints.
    BorderGrid(generator, grid).Subdivide(0, 0, kBorderSize - 1, kBorderSize - 1, 200.0f, 0.2f, 0);
    for (int a = 0; a < kBorderSize; ++a) {
        for (int b = 0; b < kBorderSize; ++b) {
            // After subdivision the outer ring is zeroed, so every tile's edges sit at height 0.
            if (a == 0 || b == 0 || a == kBorderSize - 1 || b == kBorderSize - 1) grid[a * kBorderSize + b] = 0.0f;
        }
    }
    return grid;
}

}  // namespace quarrix::physics
