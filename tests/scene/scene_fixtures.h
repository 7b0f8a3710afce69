#pragma once
// Small worlds, bitmaps and shapes made in code for the scene tests.

#include <cstdint>
#include <string>
#include <vector>

#include "data/bitmap.h"
#include "data/palette.h"
#include "data/world_assets.h"

namespace quarrix::client::test {

// Entry i is 0xFF000000 | i << 8 | i: every index has its own colour.
inline assets::Palette CountingPalette() {
    assets::Palette palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 8) | i;
    return palette;
}

// A square mip chain of side 2^exponent down to 1, every index `index`.
inline assets::Bitmap UniformBitmap(std::uint32_t exponent, std::uint8_t index, const assets::Palette& palette) {
    assets::Bitmap bitmap;
    for (std::uint32_t side = 1u << exponent; side >= 1; side /= 2) {
        const std::size_t count = std::size_t{side} * side;
        bitmap.levels.push_back({side, side, std::vector<std::uint32_t>(count, palette[index])});
        bitmap.index_levels.emplace_back(count, index);
        if (side == 1) break;
    }
    return bitmap;
}

// A width x height land over extent x extent with the given heights (row by
// row), every cell tagged `tag`, and `tagCount` one-layer tags "tex<n>".
inline assets::WorldAssets FlatWorld(std::uint32_t width, std::uint32_t height, float extent,
                                     std::vector<float> heights = {}, std::int32_t tag = 0,
                                     std::size_t tagCount = 1) {
    assets::WorldAssets world;
    world.palette = CountingPalette();
    world.land.width = width;
    world.land.height = height;
    world.land.extent_x = extent;
    world.land.extent_z = extent;
    world.land.heights = heights.empty() ? std::vector<float>(std::size_t{width} * height, 0.0f) : std::move(heights);
    world.land.cell_tags.assign(std::size_t{width - 1} * (height - 1), tag);
    for (std::size_t i = 0; i < tagCount; ++i) {
        world.land.terrain_tags.push_back({{{"tex" + std::to_string(i), 0, {}}}, 0, 1});
    }
    world.sky_name = "aurora";
    return world;
}

}  // namespace quarrix::client::test
