#pragma once
// Integer-only procedural patterns for the demo pictures. Nothing here uses
// floating point, so the generator writes the same bytes with every compiler
// and C library.
//
// Every pattern tiles: lattice coordinates wrap at the image size, so terrain
// textures repeat across cells without seams.

#include <cstdint>

namespace quarrix::demo_data {

// A painted texel: a palette ramp and a brightness along it.
struct Texel {
    int ramp;
    int brightness;  // 0 darkest .. 255 brightest
};

// A well-mixed 32-bit hash of a lattice point and a seed.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed);

// Smooth value noise in 0..255 at pixel (x, y) of a size x size tile, with
// lattice cells of `cell` pixels (cell divides size).
int ValueNoise(int x, int y, int size, int cell, std::uint32_t seed);

// Octaves of value noise from cell `largestCell` down to 1 pixel (or to
// `smallestCell`), each half the cell and half the weight of the one before;
// 0..255.
int FractalNoise(int x, int y, int size, int largestCell, std::uint32_t seed, int smallestCell = 1);

struct CellDistances {
    int nearest;       // squared pixel distance to the nearest feature point
    int second;        // to the second nearest
    std::uint32_t id;  // hash of the nearest point's cell
};
// Worley noise on a grid of cells of `cell` pixels with one hashed point each.
CellDistances CellNoise(int x, int y, int size, int cell, std::uint32_t seed);

// 4 x 4 ordered dither threshold in 0..15.
int Bayer4(int x, int y);

// Integer square root (floor).
int ISqrt(int value);

// sin and cos of turn / 65536 of a full turn, scaled by 16384; integer only.
int SinQ14(int turn);
int CosQ14(int turn);

}  // namespace quarrix::demo_data
