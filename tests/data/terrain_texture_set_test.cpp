/*
 * Tests bitmap pack lookup and the terrain texture set built on top of it. FindPack and
 * ReadBitmapFile search a list of zip packs, and a later pack wins over an earlier one.
 * LoadBitmapPacks opens the five packs named in kBitmapPackNames from a "bitmaps" folder.
 * BuildTerrainTextureSet walks the kTerrainTextureFamilies table and gives each family the
 * numbered variants that exist in the packs without a gap, together with a reverse map from
 * variant name to entry.
 */
#include "data/terrain_texture_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/bitmap_packs.h"
#include "demo_data_folder.h"
#include "support/temp_dir.h"

namespace quarrix::client::assets {
namespace {

using test::MakeZip;
using test::ToBytes;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

BitmapPacks PacksOf(const std::vector<std::vector<std::string>>& names) {
    BitmapPacks packs;
    // Every entry in pack i holds the single byte i, so the bytes that are read reveal which pack
    // answered.
    std::uint8_t tag = 0;
    for (const auto& pack : names) {
        std::vector<std::pair<std::string, Bytes>> entries;
        for (const std::string& name : pack) entries.emplace_back(name, Bytes{tag});
        packs.emplace_back(MakeZip(entries));
        ++tag;
    }
    return packs;
}

// "b" is in packs 0 and 1, and pack 1 answers. "c" is read from the fourth pack, so it returns
// byte 3. Empty packs in between change nothing.
TEST(BitmapPacksTest, LaterPacksOverrideEarlierOnes) {
    const BitmapPacks packs = PacksOf({{"a", "b"}, {"b"}, {}, {"c"}, {}});
    EXPECT_EQ(FindPack(packs, "a"), &packs[0]);
    EXPECT_EQ(FindPack(packs, "b"), &packs[1]);
    EXPECT_EQ(FindPack(packs, "x"), nullptr);
    EXPECT_EQ(ReadBitmapFile(packs, "b"), Bytes{1});
    EXPECT_EQ(ReadBitmapFile(packs, "c"), Bytes{3});
    EXPECT_THAT([&] { ReadBitmapFile(packs, "x"); }, ThrowsMessage<std::runtime_error>("Bitmap missing: x"));
}

// With skies.zip absent, the error names its path. With garbage in that file, the zip reader
// fails. Only with a valid (even empty) archive does the load succeed, keeping the table's pack
// order.
TEST(BitmapPacksTest, LoadsTheFivePacksOrFailsWithTheMissingOne) {
    quarrix::test::TempDir dir;
    for (std::string_view pack : kBitmapPackNames) {
        if (pack == "skies") continue;
        const Bytes zip = MakeZip({{std::string(pack) + "_entry", {}}});
        quarrix::test::WriteFile(dir / "bitmaps" / (std::string(pack) + ".zip"), std::string(zip.begin(), zip.end()));
    }
    const std::filesystem::path skies = dir / "bitmaps" / "skies.zip";
    EXPECT_THAT([&] { LoadBitmapPacks(dir.Path()); },
                ThrowsMessage<std::runtime_error>("Cannot open asset: " + PathToUtf8(skies)));
    quarrix::test::WriteFile(skies, "not a zip archive at all");
    EXPECT_THAT([&] { LoadBitmapPacks(dir.Path()); }, ThrowsMessage<std::runtime_error>("ZIP end record missing"));
    const Bytes empty = MakeZip({});
    quarrix::test::WriteFile(skies, std::string(empty.begin(), empty.end()));
    const BitmapPacks packs = LoadBitmapPacks(dir.Path());
    ASSERT_EQ(packs.size(), 5u);
    EXPECT_TRUE(packs[4].Contains("res_640x480_entry"));
}

// Entries follow the table order (Gdt, 1snow, darkrock, 4snow), not the pack order. Variants may
// come from different packs, as 4snow001 and 4snow002 do. Gdt004 is dropped because Gdt003 is
// missing. The reverse map holds the six variants that were kept.
TEST(TerrainTextureSetTest, FamiliesCollectGaplessVariantsInTableOrder) {
    const BitmapPacks packs = PacksOf(
        {{"4snow001", "1silt002"}, {"Gdt001", "Gdt002", "Gdt004"}, {"darkrock001"}, {}, {"4snow002", "1snow001"}});
    const TerrainTextureSet set = BuildTerrainTextureSet(packs);
    ASSERT_EQ(set.entries.size(), 4u);  // 1silt lacks 001: no entry
    EXPECT_THAT(set.entries[0].variants, ElementsAre("Gdt001", "Gdt002"));
    EXPECT_THAT(set.entries[1].variants, ElementsAre("1snow001"));
    EXPECT_THAT(set.entries[2].variants, ElementsAre("darkrock001"));
    EXPECT_EQ(set.entries[2].template_family, 3u);
    EXPECT_FALSE(set.entries[2].fixed);
    EXPECT_THAT(set.entries[3].variants, ElementsAre("4snow001", "4snow002"));
    EXPECT_TRUE(set.entries[3].fixed);
    EXPECT_EQ(set.entry_of_variant.at("4snow002"), 3u);
    EXPECT_EQ(set.entry_of_variant.at("Gdt001"), 0u);
    EXPECT_EQ(set.entry_of_variant.count("Gdt004"), 0u);
    EXPECT_EQ(set.entry_of_variant.size(), 6u);
}

// The table has 3 fixed families and 8, 7 and 1 families of templates 2, 3 and 4. Variant numbers
// are zero-padded to three digits.
TEST(TerrainTextureSetTest, TableRowsAndNames) {
    EXPECT_EQ(kTerrainTextureFamilies.front().base_name, "Gdt");
    EXPECT_EQ(kTerrainTextureFamilies[9].base_name, "4rough.");
    EXPECT_EQ(kTerrainTextureFamilies.back().base_name, "stonepath");
    EXPECT_EQ(kTerrainTextureFamilies.back().template_family, 3);
    int fixed = 0, family2 = 0, family3 = 0, family4 = 0;
    for (const TerrainTextureFamily& family : kTerrainTextureFamilies) {
        fixed += family.fixed;
        family2 += family.template_family == 2;
        family3 += family.template_family == 3;
        family4 += family.template_family == 4;
    }
    EXPECT_EQ(fixed, 3);
    EXPECT_EQ(family2, 8);
    EXPECT_EQ(family3, 7);
    EXPECT_EQ(family4, 1);
    EXPECT_EQ(TerrainVariantName("1silt", 2), "1silt002");
    EXPECT_EQ(TerrainVariantName("Gdt", 999), "Gdt999");
}

}  // namespace
}  // namespace quarrix::client::assets
