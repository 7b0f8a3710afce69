#include "scene/composite_terrain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "scene_fixtures.h"

namespace quarrix::client {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A world whose base texture is 256 x 256 (9 levels) of index 0x5A and whose
// second layer and its mask (family 1, stored mask 6: "1template014") are
// 64 x 64 (7 levels).
class CompositeTerrainTest : public testing::Test {
protected:
    CompositeTerrainTest() {
        world_.palette = test::CountingPalette();
        Add("base", test::UniformBitmap(8, 0x5A, world_.palette));
        Add("layer", test::UniformBitmap(6, 0xA5, world_.palette));
    }
    void Add(const std::string& name, assets::Bitmap bitmap) { world_.bitmaps.Insert(name, std::move(bitmap)); }
    // Mask code 6 is found under the name 1template014.
    assets::TerrainTag TwoLayers(std::uint32_t mask = 6) const {
        return {{{"base", 3, {}}, {"layer", mask, {}}}, 0, 1};
    }

    assets::WorldAssets world_;
};

TEST_F(CompositeTerrainTest, MasksChooseBitsBetweenLayerAndBase) {
    struct Row {
        std::uint8_t mask;
        std::uint8_t expected;
    };
    // All 255 takes the layer, all 0 keeps the base, 0x0F mixes bit by bit.
    for (const Row& row : {Row{0xFF, 0xA5}, Row{0x00, 0x5A}, Row{0x0F, 0x55}}) {
        assets::WorldAssets& world = world_;
        // Each row starts from an empty library, so only this row's mask is under 1template014.
        world.bitmaps = assets::BitmapLibrary();
        Add("base", test::UniformBitmap(8, 0x5A, world.palette));
        Add("layer", test::UniformBitmap(6, 0xA5, world.palette));
        Add("1template014", test::UniformBitmap(6, row.mask, world.palette));

        // Per bit the result is (mask & layer) | (~mask & base). For mask 0x0F that is (0x0F &
        // 0xA5) | (0xF0 & 0x5A) = 0x55.
        const assets::Bitmap composite = BuildCompositeTerrain(TwoLayers(), world);
        // The composite has the layer's seven levels, 64 down to 1, though the base has nine.
        ASSERT_EQ(composite.levels.size(), 7u);
        ASSERT_EQ(composite.index_levels.size(), 7u);
        for (std::size_t level = 0; level < 7; ++level) {
            const std::uint32_t side = 64u >> level;
            EXPECT_EQ(composite.levels[level].width, side);
            EXPECT_EQ(composite.levels[level].height, side);
            EXPECT_EQ(composite.index_levels[level], std::vector<std::uint8_t>(side * side, row.expected));
            EXPECT_EQ(composite.levels[level].pixels, std::vector<std::uint32_t>(side * side, world.palette[row.expected]));
        }
    }
}

TEST_F(CompositeTerrainTest, LayersApplyInOrderOverTheBaseTheRecipeNames) {
    // Base is layer 1 here; layers 0 and 2 go on in recipe order.
    Add("third", test::UniformBitmap(6, 0x0F, world_.palette));
    Add("1template001", test::UniformBitmap(6, 0xF0, world_.palette));  // stored mask 1
    Add("1template003", test::UniformBitmap(6, 0x3C, world_.palette));  // stored mask 2
    // The base here sits at index 1 and carries mask 15, which is refused as degenerate on a later
    // layer; its acceptance shows the base's mask is skipped.
    const assets::TerrainTag recipe{{{"layer", 1, {}}, {"base", 15, {}}, {"third", 2, {}}}, 1, 1};
    const assets::Bitmap composite = BuildCompositeTerrain(recipe, world_);
    // 0x5A -> (0xF0 & 0xA5) | (0x0F & 0x5A) = 0xAA -> (0x3C & 0x0F) | (0xC3 & 0xAA) = 0x8E.
    EXPECT_EQ(composite.index_levels.front().front(), 0x8E);
    EXPECT_EQ(composite.levels.front().pixels.front(), world_.palette[0x8E]);
}

TEST_F(CompositeTerrainTest, OneLayerIsACopyOrTheSolidStandIn) {
    const assets::Bitmap copy = BuildCompositeTerrain({{{"layer", 0, {}}}, 0, 1}, world_);
    const assets::Bitmap& layer = *world_.bitmaps.Find("layer");
    ASSERT_EQ(copy.levels.size(), layer.levels.size());
    for (std::size_t i = 0; i < copy.levels.size(); ++i) EXPECT_EQ(copy.levels[i].pixels, layer.levels[i].pixels);
    EXPECT_EQ(copy.index_levels, layer.index_levels);

    // A missing single layer gives one 1 x 1 level of index 85 and that palette colour instead of
    // an exception.
    const assets::Bitmap solid = BuildCompositeTerrain({{{"missing", 0, {}}}, 0, 1}, world_);
    ASSERT_EQ(solid.levels.size(), 1u);
    EXPECT_EQ(solid.levels[0].width, 1u);
    EXPECT_EQ(solid.index_levels, (std::vector<std::vector<std::uint8_t>>{{85}}));
    EXPECT_EQ(solid.levels[0].pixels, (std::vector<std::uint32_t>{world_.palette[85]}));
}

// Codes map through a table rather than arithmetic: 6 becomes 014 while 9 becomes 013, and the
// first argument is the family prefix.
TEST_F(CompositeTerrainTest, MaskNamesFollowTheCodeTable) {
    EXPECT_EQ(CompositeMaskName(1, 6), "1template014");
    EXPECT_EQ(CompositeMaskName(1, 1), "1template001");
    EXPECT_EQ(CompositeMaskName(2, 14), "2template009");
    EXPECT_EQ(CompositeMaskName(1, 9), "1template013");
}

TEST_F(CompositeTerrainTest, BrokenRecipesAreRefused) {
    const std::string levels = "Composite layer has no original level-3 image";
    const std::string degenerate = "Degenerate composite mask is outside the qualified subset";
    const std::string dimensions = "Composite texture/mask dimensions disagree";
    // Three levels give 4 x 4 down to 1 x 1, too few to match the layer stack.
    Add("small", test::UniformBitmap(2, 1, world_.palette));  // three levels
    Add("other", test::UniformBitmap(6, 2, world_.palette));
    assets::Bitmap wide = test::UniformBitmap(6, 3, world_.palette);
    wide.levels[0].width = 32;  // one level of another size
    Add("wide", wide);
    Add("1template014", test::UniformBitmap(6, 0xFF, world_.palette));
    // Six levels, 32 x 32 at most, so it cannot pair with the 64 x 64 layer.
    Add("1template001", test::UniformBitmap(5, 0xFF, world_.palette));  // too few levels
    assets::Bitmap unindexed = test::UniformBitmap(6, 0xFF, world_.palette);
    unindexed.index_levels.clear();
    // Without index levels this mask has nothing to merge by, and the recipe is refused as a size
    // mismatch.
    Add("1template003", unindexed);

    struct Row {
        assets::TerrainTag recipe;
        std::string message;
    };
    const Row rows[] = {
        {{{{"base", 3, {}}, {"small", 6, {}}}, 0, 1}, levels},
        {{{{"base", 3, {}}, {"layer", 15, {}}}, 0, 1}, degenerate},
        {{{{"base", 3, {}}, {"layer", 0, {}}}, 0, 1}, degenerate},
        {{{{"base", 3, {}}, {"layer", 1, {}}}, 0, 1}, dimensions},
        {{{{"base", 3, {}}, {"wide", 6, {}}}, 0, 1}, dimensions},
        {{{{"base", 3, {}}, {"layer", 2, {}}}, 0, 1}, dimensions},
    };
    for (const Row& row : rows) {
        EXPECT_THAT([&] { BuildCompositeTerrain(row.recipe, world_); },
                    ThrowsMessage<std::runtime_error>(StrEq(row.message)));
    }
    // The base layer's own mask is never looked at.
    EXPECT_NO_THROW(BuildCompositeTerrain({{{"base", 15, {}}, {"layer", 6, {}}}, 0, 1}, world_));
    // With two layers a missing bitmap is an error, unlike the one-layer fallback.
    EXPECT_THROW(BuildCompositeTerrain({{{"base", 3, {}}, {"gone", 6, {}}}, 0, 1}, world_), std::out_of_range);
    EXPECT_THROW(BuildCompositeTerrain({{{"base", 3, {}}, {"layer", 4, {}}}, 0, 1}, world_),
                 std::out_of_range);  // no "1template006"
    // A base index past the recipe's two layers fails as out_of_range with this exact message.
    EXPECT_THAT([&] { BuildCompositeTerrain({{{"base", 3, {}}, {"layer", 6, {}}}, 2, 1}, world_); },
                ThrowsMessage<std::out_of_range>(StrEq("invalid vector subscript")));
}

}  // namespace
}  // namespace quarrix::client
