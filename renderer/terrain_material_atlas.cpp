/*
 * Plans the atlas in two passes. The first finds the largest width, height and level count, which
 * fix the size of every cell. The second places material i from its index alone.
 */
#include "renderer/terrain_material_atlas.h"

#include <algorithm>

namespace ge::renderer {

TerrainMaterialAtlas PlanTerrainMaterialAtlas(const std::vector<MaterialImageSize>& materials) {
    TerrainMaterialAtlas atlas;
    for (const MaterialImageSize& material : materials) {
        atlas.cell_width = std::max(atlas.cell_width, material.width);
        atlas.cell_height = std::max(atlas.cell_height, material.height);
        atlas.levels = std::max(atlas.levels, material.levels);
    }
    const auto count = static_cast<std::uint32_t>(materials.size());
    // Rounds up: 17 materials need 2 slices, and none need 0.
    atlas.slices = (count + 15) / 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        const MaterialPlacement place{i / 16, (i % 4) * atlas.cell_width, ((i / 4) % 4) * atlas.cell_height};
        atlas.placements.push_back(place);
        // With W = H = 256, material 5 sits at x 256, y 256, packed as 256 x 65536 + 256 =
        // 16777472.
        atlas.sizes.push_back({materials[i].width, materials[i].height, materials[i].levels, place.y * 65536u + place.x});
    }
    return atlas;
}

}  // namespace ge::renderer
