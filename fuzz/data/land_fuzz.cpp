// A map's "land" arrives from the map service; whatever it holds, it parses
// into a grid that samples and builds a terrain, or it fails cleanly.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "data/land_grid.h"
#include "data/terrain_heightfield.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::assets;
    LandGrid land;
    try {
        land = ParseLand(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const float x : {-1.0f, 0.0f, land.extent_x * 0.37f, land.extent_x, land.extent_x * 9.0f}) {
        for (const float z : {-1.0f, land.extent_z * 0.51f, land.extent_z}) (void)land.HeightAt(x, z);
    }
    (void)land.Vertex(land.width - 1, land.height - 1);
    // Border tiles cost the same whatever the grid; keep big grids quick.
    if (land.heights.size() <= 4096) (void)BuildTerrainHeightfield(land, "fuzz");
    return 0;
}
