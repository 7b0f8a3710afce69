#pragma once
// The older game's pictures: 8-bit palette-index bitmaps, held both as indices
// and as the colours those indices stand for.
//
// File layout (little-endian):
//
//   byte 0: bit 7 transparent flag, bits 0-6 kind
//   kind 1, single image:  u16 width, u16 height (1..4096), u16 aux0, u16 aux1,
//                          width x height indices, row by row from the top
//   kind 3, square mips:   u16 exponent e (0..12), then e + 1 levels of side
//                          1, 2, 4 .. 2^e, smallest first, side x side indices each
//
// The file ends right after the last index.

#include <cstdint>
#include <vector>

#include "data/asset_file.h"
#include "data/palette.h"

namespace quarrix::client::assets {

struct BitmapLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // width x height colours 0xAABBGGRR, rows from the top
};

struct Bitmap {
    std::vector<BitmapLevel> levels;                      // level 0 the largest, each halving the side
    std::vector<std::vector<std::uint8_t>> index_levels;  // palette indices, one per colour level (or none)
    bool transparent = false;                             // palette index 0 is see-through
    std::uint32_t source_crc32 = 0;                       // CRC-32 of the whole file parsed; 0 when made in memory
    std::uint16_t aux0 = 0;                               // header values of a single-image file, carried uninterpreted
    std::uint16_t aux1 = 0;
};

inline constexpr std::uint32_t kMaxBitmapSide = 4096;
inline constexpr std::uint8_t kSolidBitmapIndex = 85;

// Throws "Truncated binary asset at byte N", "Unsupported bitmap kind: K",
// "Unsupported bitmap exponent", "Unsupported bitmap dimensions" or "Unparsed
// trailing asset bytes".
Bitmap ParseBitmap(const Bytes& bytes, const Palette& palette);

// As ParseBitmap, but a single image becomes a 1 x 1 bitmap of its first pixel:
// shapes use single images only as flat colours.
Bitmap ParseShapeTexture(const Bytes& bytes, const Palette& palette);

// 1 x 1 of palette index 85: the stand-in for every texture that is missing.
Bitmap MakeSolidBitmap(const Palette& palette);

}  // namespace quarrix::client::assets
