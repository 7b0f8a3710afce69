#include "tools/demo_data/sky_pictures.h"

#include <algorithm>

#include "data/sky_theme.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {

namespace {

constexpr int kLast = kSkyTileSide - 1;
// The walls wrap around the map in 16 tiles; the ceiling is 4 x 4 tiles.
constexpr int kWallNoiseSize = 16 * kSkyTileSide;
constexpr int kCeilingNoiseSize = 4 * kSkyTileSide;

// Cloud cover 0..255 from noise: nothing below the threshold.
int Cloud(int noise, int threshold) {
    return noise <= threshold ? 0 : std::min(255, (noise - threshold) * 255 / (255 - threshold) * 2);
}

std::uint8_t SkyTexel(int brightness, int cloud, int x, int y) {
    const int dither = Bayer4(x, y) - 8;
    if (cloud > 96) return RampIndex(kSnow, 150 + cloud / 3, dither);
    if (cloud > 40) return RampIndex(kSky, std::min(255, brightness + cloud), dither);
    return RampIndex(kSky, brightness, dither);
}

// A wall texel at `along` pixels around the horizon (0..16 tiles) and
// elevation 0 (the box's foot) .. kLast (its top).
std::uint8_t WallTexel(int along, int elevation, int x, int y) {
    // A hazy band at the horizon, deepening towards the top.
    const int brightness = 235 - elevation * 150 / kLast - (elevation < 12 ? 0 : 20);
    const int height = kLast - elevation;
    const int band = elevation > 8 && elevation < 90 ? 255 - std::abs(elevation - 40) * 5 : 0;
    const int noise = FractalNoise(along, height * 3, kWallNoiseSize, 128, 0x5C1u, 2);
    const int cloud = Cloud(noise * std::max(band, 0) / 255, 120);
    return SkyTexel(brightness, cloud, x, y);
}

// A ceiling texel at (cx, cy) pixels over the 4 x 4 tiles, deepest in the middle.
std::uint8_t CeilingTexel(int cx, int cy, int x, int y) {
    const int dx = cx - 2 * kSkyTileSide, dy = cy - 2 * kSkyTileSide;
    const int distance = ISqrt(dx * dx + dy * dy);  // 0 .. ~2.8 tiles
    const int brightness = 60 + std::min(distance, 2 * kSkyTileSide) * 25 / (2 * kSkyTileSide);
    const int cloud = Cloud(FractalNoise(cx, cy, kCeilingNoiseSize, 128, 0xC1Eu, 2), 150);
    return SkyTexel(brightness, cloud, x, y);
}

IndexImage PaintWallTile(int tile) {
    // Tiles around the horizon, counter-clockwise seen from above: south 12..9,
    // east 8..5, north 4..1, west 16..13. Quads run along their wall from start
    // to end; the texture turns with the quad's rotation (south 0, east 1,
    // north 2, west 3).
    const int position = ((12 - tile) % 16 + 16) % 16;
    const int rotation = position / 4;
    IndexImage image(kSkyTileSide, kSkyTileSide);
    for (int y = 0; y < kSkyTileSide; ++y) {
        for (int x = 0; x < kSkyTileSide; ++x) {
            int along = 0, elevation = 0;  // pixels along the wall and up it
            switch (rotation) {
                case 0:
                    along = x, elevation = kLast - y;
                    break;
                case 1:
                    along = kLast - y, elevation = kLast - x;
                    break;
                case 2:
                    along = kLast - x, elevation = y;
                    break;
                default:
                    along = y, elevation = x;
                    break;
            }
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                WallTexel(position * kSkyTileSide + along, elevation, x, y);
        }
    }
    return image;
}

IndexImage PaintCeilingTile(int tile) {
    // Tile 29 + e - 4 j covers column e (along x) and row j (along y); its
    // texture runs along x to the right and along y upwards.
    const int row = (32 - tile) / 4;
    const int column = tile - 29 + 4 * row;
    IndexImage image(kSkyTileSide, kSkyTileSide);
    for (int y = 0; y < kSkyTileSide; ++y) {
        for (int x = 0; x < kSkyTileSide; ++x) {
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                CeilingTexel(column * kSkyTileSide + x, row * kSkyTileSide + (kLast - y), x, y);
        }
    }
    return image;
}

}  // namespace

void AddSkyPictures(BitmapPackSet& packs, const client::assets::Palette& palette) {
    for (int tile = 1; tile <= client::assets::kSkyBitmapCount; ++tile) {
        IndexImage image = tile <= 16 ? PaintWallTile(tile) : PaintCeilingTile(tile);
        packs.Add("skies", client::assets::SkyBitmapName(kDemoSkyTheme, tile),
                  EncodeMipChain(BuildMipChain(std::move(image), palette)));
    }
}

}  // namespace quarrix::demo_data
