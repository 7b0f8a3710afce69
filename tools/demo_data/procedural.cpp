/*
 * Pure integer functions, with no shared state, that turn pixel coordinates and a seed into
 * repeatable patterns. ValueNoise and CellNoise hash lattice cells whose coordinates Wrap folds
 * back at size / cell, so a tile's right and bottom edges match its left and top. FractalNoise
 * sums ValueNoise octaves, each with its own seed. CosQ14 reuses SinQ14 a quarter turn ahead.
 */
#include "tools/demo_data/procedural.h"

#include <array>

namespace quarrix::demo_data {

namespace {

// C++ % truncates toward zero, so -1 % 4 is -1; adding the period gives 3, the lattice cell at the
// far edge.
int Wrap(int value, int period) {
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// 3t^2 - 2t^3 with t = n / d, scaled to 0..256.
int SmoothWeight(int n, int d) {
    // For 0 <= n <= d, t runs 0..256; n = d / 2 gives t = 128 and a weight of (128·128·512) >> 16
    // = 128, and n = d gives 256.
    const long long t = (static_cast<long long>(n) << 8) / d;  // 0..256
    return static_cast<int>((t * t * (3 * 256 - 2 * t)) >> 16);
}

}  // namespace

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Odd multipliers fold the three inputs together; the xor-shift and multiply rounds then carry
    // each input bit into all output bits.
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

int ValueNoise(int x, int y, int size, int cell, std::uint32_t seed) {
    // The number of lattice cells per tile side; the corner hashes wrap at it, so the last cell
    // blends back into the first.
    const int period = size / cell;
    const int cx = x / cell, cy = y / cell;
    const int wx = SmoothWeight(x % cell, cell), wy = SmoothWeight(y % cell, cell);
    const auto corner = [&](int dx, int dy) {
        return static_cast<int>(Hash(static_cast<std::uint32_t>(Wrap(cx + dx, period)),
                                     static_cast<std::uint32_t>(Wrap(cy + dy, period)), seed) &
                                0xFF);
    };
    // Each row blends two corner bytes with 256ths, giving up to 255·256; the final shift removes
    // both 256 factors, back to 0..255.
    const int top = corner(0, 0) * (256 - wx) + corner(1, 0) * wx;
    const int bottom = corner(0, 1) * (256 - wx) + corner(1, 1) * wx;
    return (top * (256 - wy) + bottom * wy) >> 16;
}

int FractalNoise(int x, int y, int size, int largestCell, std::uint32_t seed, int smallestCell) {
    int sum = 0, weight = 0;
    int amplitude = 256;
    // Amplitudes halve from 256, so at most nine octaves run before it reaches 0; e.g. cells 32
    // down to 1 weigh 256..8, a total of 504.
    for (int cell = largestCell; cell >= smallestCell && cell >= 1; cell /= 2) {
        // Adding the cell size to the seed gives each octave its own pattern.
        sum += ValueNoise(x, y, size, cell, seed + static_cast<std::uint32_t>(cell)) * amplitude;
        weight += amplitude;
        amplitude /= 2;
        if (amplitude == 0) break;
    }
    return sum / weight;
}

CellDistances CellNoise(int x, int y, int size, int cell, std::uint32_t seed) {
    const int period = size / cell;
    const int cx = x / cell, cy = y / cell;
    // A distance of 1 << 30 exceeds any real one, so the first point checked always replaces it.
    CellDistances result{1 << 30, 1 << 30, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const auto gx = static_cast<std::uint32_t>(Wrap(cx + dx, period));
            const auto gy = static_cast<std::uint32_t>(Wrap(cy + dy, period));
            const std::uint32_t h = Hash(gx, gy, seed);
            // Positions use the unwrapped cell, so a point hashed from a wrapped cell across the
            // tile edge still sits beside the pixel; bits 0.. and 12.. of the hash give separate x
            // and y offsets.
            const int px = (cx + dx) * cell + static_cast<int>(h % static_cast<std::uint32_t>(cell));
            const int py = (cy + dy) * cell + static_cast<int>((h >> 12) % static_cast<std::uint32_t>(cell));
            const int distance = (px - x) * (px - x) + (py - y) * (py - y);
            // A new nearest pushes the old nearest to second, keeping the two smallest distances.
            if (distance < result.nearest) {
                result.second = result.nearest;
                result.nearest = distance;
                result.id = h;
            } else if (distance < result.second) {
                result.second = distance;
            }
        }
    }
    return result;
}

int Bayer4(int x, int y) {
    static constexpr std::array<int, 16> kMatrix{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return kMatrix[static_cast<std::size_t>((y & 3) * 4 + (x & 3))];
}

int ISqrt(int value) {
    if (value <= 0) return 0;
    int root = 0;
    // Sets bits from 2^15 down while the square stays within value, in 64-bit to avoid overflow;
    // e.g. 10 keeps 2 then 1, giving 3.
    for (int bit = 1 << 15; bit > 0; bit >>= 1) {
        const int candidate = root | bit;
        if (static_cast<long long>(candidate) * candidate <= value) root = candidate;
    }
    return root;
}

int SinQ14(int turn) {
    // Bhaskara-style parabola per half turn, accurate to about 0.1 %: enough
    // for the shapes of demo pictures and models.
    const int t = turn & 0xFFFF;
    const int half = t & 0x7FFF;                                        // 0..32767 within the half turn
    // Largest at a quarter turn: half = 16384 gives p = 2^28.
    const long long p = static_cast<long long>(half) * (32768 - half);  // up to 2^28
    // 4p / (5 * 2^30 / 4 - p) in Q14: Bhaskara I: sin(x) = 16x(pi-x) / (5pi^2 - 4x(pi-x)).
    const long long value = (16 * p * 16384) / (5LL * 32768 * 32768 - 4 * p);
    // At a quarter turn the formula gives 2^46 / 2^32 = 16384, exactly 1.0 in Q14; the second half
    // turn mirrors the first, negated.
    return t < 0x8000 ? static_cast<int>(value) : -static_cast<int>(value);
}

int CosQ14(int turn) {
    return SinQ14(turn + 0x4000);
}

}  // namespace quarrix::demo_data
