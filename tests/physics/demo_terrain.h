#pragma once
// The demo map's terrain as the physics sees it, border tiles included.

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/land_grid.h"
#include "data/terrain_heightfield.h"
#include "physics/terrain.h"
#include "tools/demo_data/demo_map.h"

namespace quarrix::physics::testing {

inline Terrain DemoTerrain() {
    demo_data::FileSet files;
    demo_data::AddDemoMaps(files);
    const std::vector<std::uint8_t>& bytes = files.at("maps/melee/land");
    Terrain terrain = client::assets::BuildTerrainHeightfield(
        client::assets::ParseLand(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
        "melee");
    terrain.GenerateBorderTiles();
    return terrain;
}

}  // namespace quarrix::physics::testing
