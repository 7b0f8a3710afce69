/*
 * Tests ApplySkyTheme, which sets a world's sky name and fog colour and registers 32 bitmaps named
 * by SkyBitmapName. Bitmaps found in the packs are registered whole; missing ones become a single
 * pixel of index 85. The first pack is empty, so the sky bitmaps come from the second. SkyFogColor
 * gives the colour for a theme name, with white for names it does not know.
 */
#include "data/sky_theme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/world_assets.h"
#include "demo_data_folder.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"

namespace quarrix::client::assets {
namespace {

TEST(SkyThemeTest, AppliesFogAndAllThirtyTwoBitmaps) {
    // "rainsky" 001 to 010 in the packs (a 4 x 2 single image each), the rest missing.
    test::Entries skies;
    for (int n = 1; n <= 10; ++n) {
        // rainsky001 to rainsky010, each a 4 x 2 image of index 7.
        skies.emplace_back(SkyBitmapName("rainsky", n), demo_data::EncodeSingleImage(demo_data::IndexImage(4, 2, 7)));
    }
    BitmapPacks packs;
    packs.emplace_back(test::MakeZip({}));
    packs.emplace_back(test::MakeZip(skies));

    WorldAssets world;
    world.palette = demo_data::DemoPalette();
    EXPECT_EQ(world.sky_name, "aurora");
    EXPECT_EQ(world.fog_color, 0xFF0016F4u);
    ApplySkyTheme(world, packs, "rainsky");
    EXPECT_EQ(world.sky_name, "rainsky");
    EXPECT_EQ(world.fog_color, 0xFF8F8F8Fu);
    ASSERT_EQ(world.bitmaps.Size(), 32u);
    EXPECT_EQ(world.bitmaps.InsertionOrder().front()->first, "rainsky001");
    EXPECT_EQ(world.bitmaps.InsertionOrder().back()->first, "rainsky032");
    EXPECT_EQ(world.bitmaps.Find("rainsky010")->levels[0].width, 4u);  // whole, not reduced
    // A missing sky bitmap becomes a one-pixel image.
    EXPECT_EQ(world.bitmaps.Find("rainsky011")->index_levels[0], std::vector<std::uint8_t>{85});

    // Another theme adds its own; the same one again adds nothing.
    for (const char* theme : {"default_fog_theme", "no such sky", "no such sky"}) ApplySkyTheme(world, packs, theme);
    EXPECT_EQ(world.sky_name, "no such sky");
    EXPECT_EQ(world.fog_color, 0xFFFFFFFFu);
    EXPECT_EQ(world.bitmaps.Size(), 96u);
    EXPECT_TRUE(world.bitmaps.Contains("no such sky032"));
    EXPECT_EQ(SkyFogColor("default_fog_theme"), 0xFFFFFFFFu);
    EXPECT_EQ(SkyFogColor("2starysky"), 0xFF500706u);
    // Names are matched case-sensitively: "Aurora" gets the white used for unknown themes,
    // although the default "aurora" has its own colour.
    EXPECT_EQ(SkyFogColor("Aurora"), 0xFFFFFFFFu);

    // A damaged sky bitmap fails; what came before it stays.
    BitmapPacks damaged;
    damaged.emplace_back(test::MakeZip({{"sunset003", test::ToBytes("bad")}}));
    WorldAssets other;
    // The name and fog are set first, and sunset001 and sunset002 (both placeholders) are
    // registered before sunset003 fails, which leaves two bitmaps.
    EXPECT_THROW(ApplySkyTheme(other, damaged, "sunset"), std::runtime_error);
    EXPECT_EQ(other.sky_name, "sunset");
    EXPECT_EQ(other.fog_color, 0xFF812A09u);
    EXPECT_EQ(other.bitmaps.Size(), 2u);
}

}  // namespace
}  // namespace quarrix::client::assets
