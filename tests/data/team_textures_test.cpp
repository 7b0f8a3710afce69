/*
 * Tests how team texture names are formed and how bomber textures are recoloured. TeamVariantName
 * maps a texture name and a team number to that team's variant. ApplyBomberTextures moves the
 * textures of a shape named exactly "bomber" under the "@bomber/red/" folder.
 * BuildBomberTeamTexture then strips that folder, reads the base bitmap from the packs and
 * recolours it with the palette. The fixture builds one pack holding a two-level mip chain and a
 * one-pixel turret, so each recoloured pixel can be checked against a known palette index.
 */
#include "data/team_textures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "demo_data_folder.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Read together, the rows show the mapping: team 1 takes "R", team 0 takes "G", and team 2 takes
// the bare name; suffixes and "@shield"/"@bomber" folders are swapped to match. Team-neutral names
// such as "metal" never change, and a team outside 0..2 leaves the name as it is.
TEST(TeamTexturesTest, VariantNames) {
    struct Case {
        const char* name;
        int team;
        const char* variant;
    };
    const Case cases[] = {
        {"p2sqrfront", 1, "p2sqrfrontR"},
        {"p2sqrfront", 0, "p2sqrfrontG"},
        {"p2sqrfront", 2, "p2sqrfront"},
        {"p2sqrfrontG", 7, "p2sqrfrontG"},  // any other team is neutral
        {"gn1", 1, "red_crest"},            // the crest row comes before the pulse row
        {"gn1", 2, "blue_crest"},
        {"pulsered", 0, "gn1"},
        {"padtankB", 0, "padtankG"},
        {"back holes", 1, "back holesR"},
        {"mine1R", 0, "mine1"},
        {"@shield/blue", 1, "@shield/red"},
        {"metal", 1, "metal"},
        {"metal", 0, "metal"},
        {"@bomber/red/blb2", 2, "@bomber/blue/blb2"},
        {"@bomber/blue/blb2", 0, "@bomber/red/blb2"},
        {"@bomber/blue/blb2", 1, "@bomber/red/blb2"},
        {"@bomber/x", 2, "@bomber/blue/@bomber/x"},  // no team folder: the whole name is the base
    };
    // The name and team are streamed into the failure message, so a failing row identifies itself.
    for (const Case& c : cases) EXPECT_EQ(TeamVariantName(c.name, c.team), c.variant) << c.name << " " << c.team;
}

// The match is on the whole shape name: "bomber_old" keeps its textures. The prefix test needs all
// eight characters of "@bomber/".
TEST(TeamTexturesTest, OnlyAShapeCalledBomberGetsBomberTextures) {
    Shape bomber;
    bomber.name = "bomber";
    bomber.texture_names = {"blb2", "metal"};
    ApplyBomberTextures(bomber);
    EXPECT_THAT(bomber.texture_names, ElementsAre("@bomber/red/blb2", "@bomber/red/metal"));
    Shape other;
    other.name = "bomber_old";
    other.texture_names = {"blb2"};
    ApplyBomberTextures(other);
    EXPECT_THAT(other.texture_names, ElementsAre("blb2"));
    EXPECT_TRUE(StartsWithBomberPrefix("@bomber/"));
    EXPECT_FALSE(StartsWithBomberPrefix("@bombe"));
}

class BomberTextureTest : public ::testing::Test {
protected:
    BomberTextureTest() : palette_(demo_data::DemoPalette()) {
        // Read with the low byte first, as the comment does, index 5 is (200, 100, 50). Index 6
        // reverses it, so the recolour has one pixel it must change and one it must leave alone.
        palette_[5] = 0xFF000000u | 50u << 16 | 100u << 8 | 200u;  // (200, 100, 50): reddish
        palette_[6] = 0xFF000000u | 200u << 16 | 100u << 8 | 50u;  // bluish: left alone
        // A 1 x 1 image of index 40, stored as "qvblu_top", is what the blue "Msentry1R" resolves
        // to below.
        demo_data::IndexImage turret(1, 1, 40);
        // "blb2" is a mip chain: level 0 is 2 x 2 of index 5 and level 1 is 1 x 1 of index 6.
        packs_.emplace_back(test::MakeZip(
            {{"blb2",
              demo_data::EncodeMipChain(std::vector{demo_data::IndexImage(2, 2, 5), demo_data::IndexImage(1, 1, 6)})},
             {"qvblu_top", demo_data::EncodeSingleImage(turret)}}));
    }

    Palette palette_;
    BitmapPacks packs_;
};

TEST_F(BomberTextureTest, RecolourReddishPixelsForTheTeam) {
    const Bitmap blue = BuildBomberTeamTexture("@bomber/blue/blb2", packs_, palette_);
    const Bitmap red = BuildBomberTeamTexture("@bomber/red/blb2", packs_, palette_);
    // In that same byte order, the index-5 pixel becomes (44, 132, 200) for blue and (200, 80, 32)
    // for red. Only the colour levels change.
    EXPECT_EQ(blue.levels[0].pixels[0], 0xFF000000u | 200u << 16 | 132u << 8 | 44u);
    EXPECT_EQ(red.levels[0].pixels[0], 0xFF000000u | 32u << 16 | 80u << 8 | 200u);
    EXPECT_EQ(blue.levels[1].pixels[0], palette_[6]);
    EXPECT_EQ(blue.index_levels[0][0], 5);  // the indices stay as they were

    // Blue "Msentry1R" is read from "qvblu_top", so its single pixel is palette entry 40.
    EXPECT_EQ(BuildBomberTeamTexture("@bomber/blue/Msentry1R", packs_, palette_).levels[0].pixels,
              std::vector<std::uint32_t>{palette_[40]});
    // "qvrt_turrettop" is not in the packs, nor is "metal": the solid bitmap.
    EXPECT_EQ(BuildBomberTeamTexture("@bomber/red/Msentry1R", packs_, palette_).index_levels[0][0], 85);
    EXPECT_EQ(BuildBomberTeamTexture("@bomber/red/metal", packs_, palette_).index_levels[0][0], 85);

    // With one empty pack the base name cannot be found, and the error names "blb2" with the
    // "@bomber/red/" folder stripped.
    BitmapPacks none;
    none.emplace_back(test::MakeZip({}));
    EXPECT_THAT([&] { BuildBomberTeamTexture("@bomber/red/blb2", none, palette_); },
                ThrowsMessage<std::runtime_error>("Bitmap missing: blb2"));
}

}  // namespace
}  // namespace quarrix::client::assets
