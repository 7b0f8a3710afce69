// The demo data set the build wrote: every file reads through the client's own
// readers, and the generator writes the same bytes on every run.
#include <gtest/gtest.h>

#include "data/bitmap.h"
#include "data/bitmap_packs.h"
#include "data/palette.h"
#include "data/terrain_texture_set.h"
#include "demo_data_folder.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::client::assets {
namespace {

TEST(DemoDataTest, TheBuiltFolderIsWhatTheGeneratorMakes) {
    const demo_data::FileSet files = demo_data::BuildDemoDataSet();
    EXPECT_EQ(demo_data::BuildDemoDataSet(), files);
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(ReadAssetFile(test::DemoDataFolder() / PathFromUtf8(path)), bytes) << path;
    }
}

TEST(DemoDataTest, EveryBitmapParsesAndTheTerrainFamiliesAreThere) {
    const std::filesystem::path folder = test::DemoDataFolder();
    const Palette palette = ParsePalette(ReadAssetFile(folder / "palette0"));
    const BitmapPacks packs = LoadBitmapPacks(folder);
    std::size_t count = 0;
    for (const ZipArchive& pack : packs) {
        for (const std::string& name : pack.EntryNames()) {
            SCOPED_TRACE(name);
            const Bitmap bitmap = ParseBitmap(pack.Read(name), palette);
            EXPECT_FALSE(bitmap.levels.empty());
            ++count;
        }
    }
    EXPECT_GT(count, 50u);

    const TerrainTextureSet set = BuildTerrainTextureSet(packs);
    EXPECT_GE(set.entries.size(), 10u);
    const auto familyOf = [&](const char* variant) { return set.entries.at(set.entry_of_variant.at(variant)); };
    EXPECT_EQ(familyOf("Gdt001").variants.size(), 3u);
    EXPECT_TRUE(familyOf("Gmd001").fixed);
    EXPECT_EQ(familyOf("4granite001").template_family, 2u);
    EXPECT_EQ(familyOf("darkrock001").template_family, 3u);
    EXPECT_EQ(familyOf("5ice001").template_family, 4u);
    // Blend masks of every template family, and enough mip levels to blend.
    for (const char* mask : {"1template001", "2template014", "3template007", "4template009"}) {
        const ZipArchive* pack = FindPack(packs, mask);
        ASSERT_NE(pack, nullptr) << mask;
        EXPECT_GE(ParseBitmap(pack->Read(mask), palette).levels.size(), 4u);
    }
}

}  // namespace
}  // namespace quarrix::client::assets
