#pragma once
// The older game's 256-colour palette ("palette0") and the shade table built
// from it.
//
// Colours are 0xAABBGGRR: red in the low byte, alpha in the top byte (0xFF for
// every palette entry). The palette is divided into 20 colour ramps of
// consecutive indices, each running from its brightest colour to its darkest;
// shading never leaves a colour's ramp.

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/asset_file.h"

namespace quarrix::client::assets {

struct Palette {
    std::array<std::uint32_t, 256> colors{};

    std::uint32_t operator[](std::size_t index) const { return colors[index]; }
    std::uint32_t& operator[](std::size_t index) { return colors[index]; }
};

// 128 brightness levels x 256 palette indices, level-major: the byte at
// level * 256 + index is the index that draws colour `index` at brightness
// level / 32 (32 is unchanged, below darkens, above brightens).
inline constexpr std::size_t kShadeLevels = 128;
using ShadeTable = std::array<std::uint8_t, kShadeLevels * 256>;

struct ColorRamp {
    std::uint8_t first;
    std::uint8_t count;
};
// Index 0 is a ramp of its own; together the ramps cover every index once.
inline constexpr std::array<ColorRamp, 20> kColorRamps{
    {{0, 1},    {1, 18},   {19, 13},  {32, 13},  {45, 13},  {58, 14},  {72, 14},  {86, 13},  {99, 14},  {113, 13},
     {126, 13}, {139, 13}, {152, 13}, {165, 13}, {178, 13}, {191, 13}, {204, 13}, {217, 13}, {230, 13}, {243, 13}}};

// Exactly 768 bytes of red, green, blue triples; otherwise throws "Palette must
// contain 256 RGB triples".
Palette ParsePalette(const Bytes& bytes);

// Brute force over each ramp for every level; never fails.
ShadeTable BuildShadeTable(const Palette& palette);

}  // namespace quarrix::client::assets
