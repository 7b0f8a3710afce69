#pragma once
// Where the material textures of a terrain lightmap live in one 8-bit texture
// array, so that a whole terrain draws with one set of bindings: sixteen
// materials per slice in a 4 x 4 grid of cells, each cell as large as the
// largest material, the array as deep in mip levels as the deepest material.

#include <array>
#include <cstdint>
#include <vector>

namespace ge::renderer {

struct MaterialImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 0;
};

struct MaterialPlacement {
    std::uint32_t slice = 0;
    std::uint32_t x = 0;  // level-0 pixels
    std::uint32_t y = 0;
};

struct TerrainMaterialAtlas {
    std::uint32_t cell_width = 1;   // W: the largest material width (at least 1)
    std::uint32_t cell_height = 1;  // H
    std::uint32_t levels = 1;       // N: the most mip levels of a material
    std::uint32_t slices = 0;       // ceil(count / 16)
    std::vector<MaterialPlacement> placements;
    // Per material, the four values the programs read: width, height, levels
    // and the place packed as y x 65536 + x.
    std::vector<std::array<std::uint32_t, 4>> sizes;

    // Array level j of material i holds the material's level min(j, its levels - 1).
    static std::uint32_t SourceLevel(std::uint32_t array_level, std::uint32_t material_levels) {
        return material_levels == 0 || array_level < material_levels ? array_level : material_levels - 1;
    }
};

// Material i sits in slice i / 16 at x = (i mod 4) W, y = ((i / 4) mod 4) H.
TerrainMaterialAtlas PlanTerrainMaterialAtlas(const std::vector<MaterialImageSize>& materials);

}  // namespace ge::renderer
