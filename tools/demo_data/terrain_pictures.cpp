/*
 * Generates the landscape textures and blend masks procedurally. Each terrain family pairs a base
 * name and variant count with a painter that maps a pixel and seed to a ramp and brightness;
 * PaintTexture runs it over a 128 x 128 image, converts each texel to a dithered palette index and
 * encodes the mip chain. PaintMask computes every mip level directly instead of downsampling, so
 * each level stays strictly 0 or 255. AddTerrainPictures walks the families in table order with a
 * running seed, then the four template families.
 */
#include "tools/demo_data/terrain_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "data/terrain_texture_set.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

namespace {

using TerrainPainter = std::function<Texel(int x, int y, std::uint32_t seed)>;

// Folds value into a ramp from 255 down to 0 and back each period; the double modulo keeps
// negative values in range. With period 64: phase 0 gives 255, 32 gives 0, 48 gives 127.
int Triangle(int value, int period) {
    const int phase = ((value % period) + period) % period;
    return std::abs(phase - period / 2) * 2 * 255 / period;  // 0..255
}

// Small bright stones scattered over a ground.
bool Pebble(int x, int y, std::uint32_t seed, int cell, int radiusSquared) {
    // Only cells whose id has both low bits clear carry a stone; the XOR gives the pebbles a
    // layout separate from other noise drawn with the same seed.
    const CellDistances cells = CellNoise(x, y, kTerrainTextureSide, cell, seed ^ 0x5EB1u);
    return cells.nearest < radiusSquared && (cells.id & 3) == 0;
}

Texel Grass(int x, int y, std::uint32_t seed) {
    const int patches = FractalNoise(x, y, kTerrainTextureSide, 32, seed, 8);
    const int blades = ValueNoise(x, y, kTerrainTextureSide, 2, seed + 7);
    const CellDistances tufts = CellNoise(x, y, kTerrainTextureSide, 16, seed + 3);
    if (tufts.nearest < 10 && (tufts.id & 1) != 0) return {kForest, 70 + blades / 5};
    return {kGrass, 40 + patches / 2 + blades / 4};
}

Texel GrassDirt(int x, int y, std::uint32_t seed) {
    const int mask = FractalNoise(x, y, kTerrainTextureSide, 32, seed + 11, 4);
    // Above the threshold the dirt shows through with sparse pebbles; elsewhere the grass painter
    // is reused unchanged.
    if (mask > 142) {
        if (Pebble(x, y, seed, 8, 3)) return {kRock, 200};
        return {kEarth, 70 + FractalNoise(x, y, kTerrainTextureSide, 16, seed, 2) / 2};
    }
    return Grass(x, y, seed);
}

Texel Dirt(int x, int y, std::uint32_t seed) {
    if (Pebble(x, y, seed, 12, 5)) return {kRock, 150 + ValueNoise(x, y, kTerrainTextureSide, 2, seed) / 3};
    return {kEarth, 60 + FractalNoise(x, y, kTerrainTextureSide, 32, seed, 2) * 5 / 8};
}

Texel Silt(int x, int y, std::uint32_t seed) {
    return {kSand, 70 + FractalNoise(x, y, kTerrainTextureSide, 16, seed, 1) * 3 / 8 +
                       ValueNoise(x, y, kTerrainTextureSide, 64, seed) / 4};
}

Texel Sand(int x, int y, std::uint32_t seed) {
    const int warp = FractalNoise(x, y, kTerrainTextureSide, 32, seed, 8);
    // The triangle wave over y * 4 repeats every 16 rows, so crests run along x, and the warp
    // noise bends them.
    const int ripple = Triangle(y * 4 + warp / 3, 64);
    return {kSand, 110 + ripple / 4 + ValueNoise(x, y, kTerrainTextureSide, 2, seed) / 6};
}

Texel Snow(int x, int y, std::uint32_t seed) {
    const int drift = FractalNoise(x, y, kTerrainTextureSide, 64, seed, 4);
    return {kSnow, 170 + drift / 4 + ValueNoise(x, y, kTerrainTextureSide, 2, seed) / 16};
}

Texel Granite(int x, int y, std::uint32_t seed, int ramp, int base) {
    const CellDistances cells = CellNoise(x, y, kTerrainTextureSide, 32, seed);
    // The gap between the distances to the second nearest and nearest cell points shrinks near a
    // cell boundary; below 2 the texel becomes a dark crack at a third of the base, otherwise each
    // slab adds its own constant 0..39 from its id.
    const int edge = ISqrt(cells.second) - ISqrt(cells.nearest);
    const int grain = FractalNoise(x, y, kTerrainTextureSide, 16, seed + 5, 1);
    const int slab = static_cast<int>(cells.id % 40);
    if (edge < 2) return {ramp, base / 3};
    return {ramp, base + slab + grain / 3};
}

Texel Ice(int x, int y, std::uint32_t seed) {
    const CellDistances cells = CellNoise(x, y, kTerrainTextureSide, 32, seed);
    const int edge = ISqrt(cells.second) - ISqrt(cells.nearest);
    if (edge < 1) return {kSnow, 240};
    return {kSky, 150 + FractalNoise(x, y, kTerrainTextureSide, 32, seed, 4) / 3 + static_cast<int>(cells.id % 24)};
}

Texel Runway(int x, int y, std::uint32_t seed) {
    const int noise =
        ValueNoise(x, y, kTerrainTextureSide, 2, seed) / 6 + FractalNoise(x, y, kTerrainTextureSide, 32, seed, 8) / 8;
    // Seams at x or y 0 and 64 are tested before the stripe, so the stripe (x 61..66) is cut at x
    // 64.
    if (x % 64 == 0 || y % 64 == 0) return {kGrey, 70};
    // A centre stripe dashed in 16-row pieces: rows 0..15 painted, 16..31 bare, and so on.
    if (x >= 61 && x <= 66 && (y / 16) % 2 == 0) return {kYellow, 190 + noise / 4};
    return {kGrey, 110 + noise};
}

Texel Metal(int x, int y, std::uint32_t seed) {
    // 32-pixel plates, each with a hashed brightness offset 0..29; rivets are tested before the
    // light top and left and dark bottom and right edges.
    const int px = x % 32, py = y % 32;
    const int plate =
        static_cast<int>(Hash(static_cast<std::uint32_t>(x / 32), static_cast<std::uint32_t>(y / 32), seed) % 30);
    const bool rivet = (px == 4 || px == 27) && (py == 4 || py == 27);
    if (rivet) return {kSteel, 230};
    if (px == 0 || py == 0) return {kSteel, 200};
    if (px == 31 || py == 31) return {kSteel, 40};
    return {kSteel, 110 + plate + ValueNoise(x, y, kTerrainTextureSide, 4, seed) / 10};
}

Texel Mud(int x, int y, std::uint32_t seed) {
    const int wet = FractalNoise(x, y, kTerrainTextureSide, 32, seed, 4);
    // The wettest spots switch to the rock ramp, brightening with how far they pass 170.
    if (wet > 170) return {kRock, 60 + (wet - 170)};
    return {kEarth, 25 + wet / 4 + ValueNoise(x, y, kTerrainTextureSide, 2, seed) / 10};
}

Texel MarsDirt(int x, int y, std::uint32_t seed) {
    if (Pebble(x, y, seed, 10, 4)) return {kMartian, 210};
    return {kMartian, 50 + FractalNoise(x, y, kTerrainTextureSide, 32, seed, 1) * 5 / 8};
}

struct TerrainFamily {
    std::string_view base_name;
    int variants;
    TerrainPainter painter;
};

const std::array<TerrainFamily, 18>& Families() {
    using namespace std::placeholders;
    // Built once on first use; the table order fixes every seed AddTerrainPictures hands out, so
    // inserting or reordering a family changes the pictures of all later ones.
    static const std::array<TerrainFamily, 18> families{{
        {"Gdt", 3, GrassDirt},
        {"Grs", 3, Grass},
        {"3grass", 2, Grass},
        {"Bdt", 2, Dirt},
        {"gbdirt", 2, Dirt},
        {"1silt", 2, Silt},
        {"4sand", 3, Sand},
        {"1snow", 2, Snow},
        {"4snow", 1, Snow},
        {"1granite", 2, [](int x, int y, std::uint32_t s) { return Granite(x, y, s, kRock, 90); }},
        {"4granite", 2, [](int x, int y, std::uint32_t s) { return Granite(x, y, s, kRock, 120); }},
        {"darkrock", 2, [](int x, int y, std::uint32_t s) { return Granite(x, y, s, kGrey, 40); }},
        {"5ice", 2, Ice},
        {"groundrunway", 1, Runway},
        {"groundmetal", 1, Metal},
        {"Gmd", 2, Mud},
        {"brownmud", 1, Mud},
        {"marsdirt", 2, MarsDirt},
    }};
    return families;
}

Bytes PaintTexture(const TerrainPainter& painter, std::uint32_t seed, const client::assets::Palette& palette) {
    IndexImage image(kTerrainTextureSide, kTerrainTextureSide);
    for (int y = 0; y < kTerrainTextureSide; ++y) {
        for (int x = 0; x < kTerrainTextureSide; ++x) {
            const Texel texel = painter(x, y, seed);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                RampIndex(texel.ramp, texel.brightness, Bayer4(x, y) - 8);
        }
    }
    const std::vector<IndexImage> chain = BuildMipChain(std::move(image), palette);
    return EncodeMipChain(chain);
}

// Blend masks: index 255 where the layer shows, 0 where the layers below do.
// Bit k of a mask value stands for one corner of the cell: bit 0 top left,
// bit 1 top right, bit 2 bottom right, bit 3 bottom left. The edge between
// the two is roughened by noise, more for rocky families.
constexpr std::array<int, 16> kMaskOfTemplateCode{0, 1, 3, 2, 5, 10, 4, 12, 8, 14, 13, 11, 7, 9, 6, 15};

Bytes PaintMask(int family, int code) {
    const int mask = kMaskOfTemplateCode[static_cast<std::size_t>(code)];
    // Family 3 gets the roughest edge, family 2 the smoothest, family 4 a finer noise cell; family
    // 1 takes the default 60.
    const int roughness = family == 2 ? 24 : family == 3 ? 120 : family == 4 ? 80 : 60;
    const int cell = family == 4 ? 8 : 16;
    std::vector<IndexImage> chain;
    for (int side = kTerrainTextureSide; side >= 1; side /= 2) {
        IndexImage level(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
        const int scale = kTerrainTextureSide / side;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Samples at the centre of each block of full-size pixels so every level covers
                // the same cell: at side 64, scale 2 and x 0 give u = 1 * 256 / 128 = 2.
                const int u = (x * scale + scale / 2) * 256 / kTerrainTextureSide;  // 0..255 across the cell
                const int v = (y * scale + scale / 2) * 256 / kTerrainTextureSide;
                // Set corners weigh 256, others 0; bilinear interpolation yields 0..256 because
                // top and bottom reach at most 65536 and the shift divides that back out.
                const int corner[4] = {(mask & 1) ? 256 : 0, (mask & 2) ? 256 : 0, (mask & 4) ? 256 : 0,
                                       (mask & 8) ? 256 : 0};
                const int top = corner[0] * (256 - u) + corner[1] * u;
                const int bottom = corner[3] * (256 - u) + corner[2] * u;
                const int weight = (top * (256 - v) + bottom * v) >> 16;  // 0..256
                // Read at full-size coordinates with one seed per family, so all levels and all 14
                // masks of a family share one edge pattern.
                const int noise = FractalNoise(x * scale, y * scale, kTerrainTextureSide, cell * 2,
                                               0xA11u + static_cast<std::uint32_t>(family), 2);
                // Noise shifts the weight before the 128 threshold; with only the top left corner
                // set the centre has weight 64, so it shows the layer only where (noise - 128) *
                // roughness / 256 reaches 64.
                const int value = weight + (noise - 128) * roughness / 256;
                level.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = value >= 128 ? 255 : 0;
            }
        }
        chain.push_back(std::move(level));
    }
    return EncodeMipChain(chain);
}

}  // namespace

void AddTerrainPictures(BitmapPackSet& packs, const client::assets::Palette& palette) {
    // Seeds run 977, 1954, 2931 and so on, one per variant across all families, so no two variants
    // share a seed.
    std::uint32_t seed = 1;
    for (const TerrainFamily& family : Families()) {
        for (int number = 1; number <= family.variants; ++number) {
            packs.Add("landscape", client::assets::TerrainVariantName(family.base_name, number),
                      PaintTexture(family.painter, seed++ * 977u, palette));
        }
    }
    for (int family = 1; family <= 4; ++family) {
        for (int code = 1; code <= 14; ++code) {
            packs.Add("landscape", client::assets::TerrainVariantName(std::to_string(family) + "template", code),
                      PaintMask(family, code));
        }
    }
}

}  // namespace quarrix::demo_data
