#include "renderer/terrain_material_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace ge::renderer {
namespace {

TEST(TerrainMaterialAtlas, SixteenMaterialsPerSliceInCellsOfTheLargest) {
    const TerrainMaterialAtlas atlas = PlanTerrainMaterialAtlas(std::vector<MaterialImageSize>(17, {64, 32, 7}));
    EXPECT_EQ(atlas.slices, 2u);
    EXPECT_EQ(atlas.cell_width, 64u);
    EXPECT_EQ(atlas.cell_height, 32u);
    EXPECT_EQ(atlas.levels, 7u);
    ASSERT_EQ(atlas.placements.size(), 17u);
    EXPECT_EQ(atlas.placements[16].slice, 1u);
    EXPECT_EQ(atlas.placements[16].x, 0u);
    EXPECT_EQ(atlas.placements[16].y, 0u);
    EXPECT_EQ(atlas.placements[5].slice, 0u);
    EXPECT_EQ(atlas.placements[5].x, 64u);
    EXPECT_EQ(atlas.placements[5].y, 32u);
    EXPECT_EQ(atlas.sizes[5], (std::array<std::uint32_t, 4>{64, 32, 7, 32u * 65536u + 64u}));
    EXPECT_EQ(atlas.sizes[15], (std::array<std::uint32_t, 4>{64, 32, 7, 96u * 65536u + 192u}));

    // A small material beside a larger one: the cells take the larger size and
    // depth, and the small one's last level fills the deeper array levels.
    const TerrainMaterialAtlas mixed = PlanTerrainMaterialAtlas({{64, 64, 3}, {256, 256, 5}});
    EXPECT_EQ(mixed.cell_width, 256u);
    EXPECT_EQ(mixed.levels, 5u);
    EXPECT_EQ(mixed.slices, 1u);
    EXPECT_EQ(mixed.placements[1].x, 256u);
    for (std::uint32_t level : {2u, 3u, 4u}) EXPECT_EQ(TerrainMaterialAtlas::SourceLevel(level, 3), 2u);
    EXPECT_EQ(TerrainMaterialAtlas::SourceLevel(1, 3), 1u);
    EXPECT_EQ(PlanTerrainMaterialAtlas({}).slices, 0u);
}

}  // namespace
}  // namespace ge::renderer
