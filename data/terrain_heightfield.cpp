#include "data/terrain_heightfield.h"

#include <utility>
#include <vector>

namespace quarrix::client::assets {

physics::Terrain BuildTerrainHeightfield(const LandGrid& land, std::string name) {
    const std::size_t columns = land.width;
    const std::size_t rows = land.height;
    // Land rows run along x (row-major); the physics keeps each column's
    // samples together: element i * rows + j.
    std::vector<float> columnMajor(land.heights.size());
    if (columns * rows == land.heights.size()) {
        for (std::size_t j = 0; j < rows; ++j) {
            for (std::size_t i = 0; i < columns; ++i) columnMajor[i * rows + j] = land.heights[j * columns + i];
        }
    }
    const float cellX = land.extent_x / static_cast<float>(land.width - 1);
    const float cellZ = land.extent_z / static_cast<float>(land.height - 1);
    physics::Terrain terrain(land.width, land.height, cellX, cellZ, std::move(columnMajor), std::move(name));
    terrain.GenerateBorderTiles();
    return terrain;
}

}  // namespace quarrix::client::assets
