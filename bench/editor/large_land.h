#pragma once
// The largest land a map has, 2048 x 2048 samples, with varied heights, for
// the editor's benchmarks.

#include <cstdint>

#include "data/land_grid.h"

namespace quarrix::client::bench {

inline constexpr std::uint32_t kLargeLandSide = 2048;

inline assets::LandGrid LargeLand() {
    assets::LandGrid land;
    land.width = kLargeLandSide;
    land.height = kLargeLandSide;
    land.extent_x = 32768.0f;
    land.extent_z = 32768.0f;
    land.heights.resize(std::size_t{kLargeLandSide} * kLargeLandSide);
    for (std::size_t i = 0; i < land.heights.size(); ++i) {
        land.heights[i] = static_cast<float>((i * 2654435761u) % 99991u) * 0.0625f - 1000.0f;
    }
    land.cell_tags.assign(std::size_t{kLargeLandSide - 1} * (kLargeLandSide - 1), 1);
    land.terrain_tags.resize(4);
    return land;
}

}  // namespace quarrix::client::bench
