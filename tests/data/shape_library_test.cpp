/*
 * Tests ShapeLibrary over a temporary data folder that holds flat bitmaps and shape files made
 * with the demo-data writers. A shape is requested by file name together with a palette and a
 * BitmapLibrary. The library caches the Shape, so later Get or Find calls return the same object,
 * and it registers the shape's textures and their team variants into whichever BitmapLibrary it is
 * given. Bitmaps are identified by their first colour index at level 0, which is the index their
 * flat file was made with. The failure cases check that errors keep earlier registrations in place
 * and that a retry reports the same error.
 */
#include "data/shape_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "demo_data_folder.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/model_builder.h"
#include "tools/demo_data/shape_partition.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// Each texture gets its own unit quad, placed two units apart along x, so the shape lists its
// textures in the given order.
Bytes ShapeFile(const std::string& internalName, std::vector<std::string> textures) {
    demo_data::ModelBuilder builder(internalName);
    float x = 0;
    for (const std::string& texture : textures) {
        builder.Quad(texture, {x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0});
        x += 2;
    }
    const Shape shape = builder.Finish();
    return demo_data::EncodePartitionedShape(shape);
}

// A 2 x 2 image of a single index, so level 0's first index shows which file a registered bitmap
// was read from.
Bytes Flat(std::uint8_t index) {
    return demo_data::EncodeSingleImage(demo_data::IndexImage(2, 2, index));
}

class ShapeLibraryTest : public ::testing::Test {
protected:
    // Each flat bitmap has a distinct index. zzz_damaged is refused as an unsupported bitmap kind
    // and broken is three bytes long, both to trigger errors. The files bomber and heavy carry the
    // internal names bomber_prototype and bomber.
    ShapeLibraryTest() {
        test::WriteDataFolder(dir_.Path(),
                              {{"metal", Flat(30)},
                               {"p2sqrfront", Flat(140)},
                               {"p2sqrfrontR", Flat(192)},
                               {"blb2", Flat(100)},
                               {"zzz_damaged", Bytes{2, 0, 0}}},
                              {{"crate", ShapeFile("crate", {"metal", "p2sqrfront"})},
                               {"bomber", ShapeFile("bomber_prototype", {"blb2"})},
                               {"heavy", ShapeFile("bomber", {"blb2", "metal"})},
                               {"fragile", ShapeFile("fragile", {"aaa_missing", "metal", "zzz_damaged"})},
                               {"broken", Bytes{'x', 0, 1}}});
    }

    quarrix::test::TempDir dir_;
    Palette palette_ = demo_data::DemoPalette();
};

// Lists names in registration order, which the tests compare exactly.
std::vector<std::string> Names(const BitmapLibrary& bitmaps) {
    std::vector<std::string> names;
    for (const BitmapLibrary::Entry* entry : bitmaps.InsertionOrder()) names.push_back(entry->first);
    return names;
}

TEST_F(ShapeLibraryTest, RegistersEveryTeamVariantOncePerBitmapLibrary) {
    ShapeLibrary library(dir_.Path());
    BitmapLibrary bitmaps;
    Shape& crate = library.Get("crate", palette_, bitmaps);
    EXPECT_EQ(crate.name, "crate");
    // p2sqrfront brings the variants G and R; R exists in the folder, and G is not in it.
    EXPECT_THAT(Names(bitmaps), ElementsAre("metal", "p2sqrfront", "p2sqrfrontG", "p2sqrfrontR"));
    EXPECT_EQ(bitmaps.Find("p2sqrfrontR")->index_levels[0][0], 192);
    EXPECT_EQ(bitmaps.Find("p2sqrfrontG")->index_levels[0][0], 85);  // in no pack: the solid bitmap
    EXPECT_EQ(bitmaps.Find("metal")->levels[0].width, 1u);           // single images become flat colours

    // The second BitmapLibrary gets its own four registrations while the cached Shape is shared;
    // the first library is not touched again.
    EXPECT_EQ(&library.Find("crate", palette_, bitmaps), &crate);
    BitmapLibrary other;
    EXPECT_EQ(&library.Get("crate", palette_, other), &crate);
    EXPECT_EQ(other.Size(), 4u);
    EXPECT_EQ(bitmaps.Size(), 4u);
}

TEST_F(ShapeLibraryTest, TakesTheWorldsPaletteAndBitmaps) {
    ShapeLibrary library(dir_.Path());
    WorldAssets world;
    world.palette = palette_;
    Shape& crate = library.Get("crate", world);
    EXPECT_THAT(Names(world.bitmaps), ElementsAre("metal", "p2sqrfront", "p2sqrfrontG", "p2sqrfrontR"));
    EXPECT_EQ(world.bitmaps.Find("p2sqrfrontG")->levels[0].pixels[0], palette_[85]);  // made with the world's palette
    EXPECT_EQ(&library.Find("crate", world), &crate);
    EXPECT_EQ(&library.Get("crate", palette_, world.bitmaps), &crate);
    EXPECT_EQ(world.bitmaps.Size(), 4u);
    // A shape with no emitters gives an empty list.
    EXPECT_TRUE(library.Emitters().Get("crate", world).empty());
}

TEST_F(ShapeLibraryTest, BuiltInShapesAndTheirTextures) {
    ShapeLibrary library(dir_.Path());
    BitmapLibrary bitmaps;
    EXPECT_EQ(library.Get("tank_9", palette_, bitmaps).primary_mesh.faces.size(), 6u);  // the placeholder box
    EXPECT_THAT(Names(bitmaps), ElementsAre("Tile Zero"));
    library.Get("shield_1", palette_, bitmaps);
    // shield_1 registers built-in @shield textures as well as p2sqrfront from the folder.
    EXPECT_TRUE(bitmaps.Contains("@shield/field"));
    EXPECT_EQ(bitmaps.Find("@shield/glow")->levels.size(), 9u);
    EXPECT_EQ(bitmaps.Find("p2sqrfront")->index_levels[0][0], 140);
}

TEST_F(ShapeLibraryTest, TheBomberIsKnownByItsOwnName) {
    ShapeLibrary library(dir_.Path());
    BitmapLibrary bitmaps;
    // The file "bomber" holds the internal name bomber_prototype and keeps plain texture names.
    EXPECT_THAT(library.Get("bomber", palette_, bitmaps).texture_names, ElementsAre("blb2"));
    const Shape& heavy = library.Get("heavy", palette_, bitmaps);
    // The file "heavy" holds the internal name "bomber", and its textures are renamed under
    // @bomber/red and copied under @bomber/blue; the red metal still carries the folder's index
    // 30.
    EXPECT_THAT(heavy.texture_names, ElementsAre("@bomber/red/blb2", "@bomber/red/metal"));
    EXPECT_TRUE(bitmaps.Contains("@bomber/blue/blb2"));
    EXPECT_TRUE(bitmaps.Contains("@bomber/blue/metal"));
    EXPECT_EQ(bitmaps.Find("@bomber/red/metal")->index_levels[0][0], 30);
}

TEST_F(ShapeLibraryTest, FailuresLeaveNothingHalfDone) {
    ShapeLibrary library(dir_.Path());
    BitmapLibrary bitmaps;
    // A name with a path part is refused before any file is read.
    EXPECT_THAT([&] { library.Get("../crate", palette_, bitmaps); },
                ThrowsMessage<std::runtime_error>("Expected a single asset name: ../crate"));
    // Asking twice shows that a failed parse leaves nothing cached, so the second attempt fails
    // the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THAT([&] { library.Get("broken", palette_, bitmaps); },
                    ThrowsMessage<std::runtime_error>(StartsWith("Truncated binary asset at byte")));
    }
    // Textures are registered in name order; the damaged one stops the rest,
    // and each later request tries again from there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THAT([&] { library.Get("fragile", palette_, bitmaps); },
                    ThrowsMessage<std::runtime_error>("Unsupported bitmap kind: 2"));
        // aaa_missing, which is not in the folder, is still registered, like p2sqrfrontG above,
        // before the damaged texture stops the loop.
        EXPECT_THAT(Names(bitmaps), ElementsAre("aaa_missing", "metal"));
    }
    // The constructor already fails on a folder that does not exist.
    EXPECT_THROW(ShapeLibrary(dir_.Path() / "nowhere"), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::client::assets
