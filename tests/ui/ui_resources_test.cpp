/*
 * Tests UiResources, which reads the palette, a base and a high-resolution bitmap pack, and a
 * strip-map pack from a data folder. Bitmaps and strip maps are looked up by entry name and cached
 * in separate caches, so a repeated lookup returns the same object. The tests check which pack
 * wins, the exact error text of each failed lookup, that a failure leaves nothing cached, and that
 * construction fails when a file is missing or bad.
 */
#include "ui/ui_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "data/asset_file.h"
#include "tools/demo_data/strip_map_writer.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

using test::SingleImage;

// A call that does not throw gives "no error", so a missing exception shows up as a readable
// mismatch.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

class UiResourcesTest : public ::testing::Test {
protected:
    // "both" is filled with 1 in the base pack and 3 in the high-resolution pack. "base_only"
    // exists only in base, and "broken" is two bytes that cannot decode.
    void WriteFolder(const test::Entries& stripMaps) {
        test::WriteUiDataFolder(
            folder_.Path(),
            {{"both", SingleImage(2, 2, 1)}, {"base_only", SingleImage(3, 1, 2)}, {"broken", demo_data::Bytes{1, 0}}},
            {{"both", SingleImage(2, 2, 3)}}, stripMaps);
    }

    quarrix::test::TempDir folder_;
};

TEST_F(UiResourcesTest, HighResolutionPackOverridesBaseAndEntriesAreCached) {
    WriteFolder({});
    UiResources resources(folder_.Path());
    EXPECT_EQ(resources.DataFolder(), folder_.Path());
    EXPECT_EQ(resources.Palette().colors, demo_data::DemoPalette().colors);
    EXPECT_EQ(resources.Palette().shade_table, assets::BuildShadeTable(demo_data::DemoPalette()));

    const assets::Bitmap& both = resources.GetBitmap("both");
    // Index 3 proves that the high-resolution entry overrides the base one.
    EXPECT_EQ(both.index_levels[0][0], 3);
    EXPECT_EQ(resources.GetBitmap("base_only").index_levels[0], (std::vector<std::uint8_t>{2, 2, 2}));
    // The same address means the second lookup returned the cached bitmap.
    EXPECT_EQ(&resources.GetBitmap("both"), &both);
    // The colour level is built from the palette colour of each index.
    EXPECT_EQ(both.levels[0].pixels[0], resources.Palette().colors[3]);
}

TEST_F(UiResourcesTest, FailedLookupsAreNotCached) {
    WriteFolder({});
    UiResources resources(folder_.Path());
    // The second round must give the same errors, so a failed lookup leaves no entry behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf([&] { resources.GetBitmap("nope"); }), "Archive entry missing: nope");
        // The bitmap decoder's own error passes through.
        EXPECT_TRUE(ErrorOf([&] { resources.GetBitmap("broken"); }).starts_with("Truncated binary asset"));
        EXPECT_EQ(ErrorOf([&] { resources.GetStripMap("nope"); }), "Archive entry missing: nope");
    }
}

TEST_F(UiResourcesTest, StripMapsComeFromTheirPackAndAreDecodedOnce) {
    const std::vector<std::uint8_t> pixels{4, 5};
    const std::vector<demo_data::StripSpanRecord> spans{{1, 0, 2}};
    // "damaged" has the same pixels with no spans, and "both" is an empty entry in the strip-map
    // pack.
    WriteFolder({{"frame", demo_data::EncodeStripMap(3, 1, pixels, spans)},
                 {"damaged", demo_data::EncodeStripMap(3, 1, pixels, {})},
                 {"both", demo_data::Bytes{}}});
    UiResources resources(folder_.Path());
    const StripMap& frame = resources.GetStripMap("frame");
    EXPECT_EQ(frame.pixels, pixels);
    EXPECT_EQ(&resources.GetStripMap("frame"), &frame);
    EXPECT_EQ(ErrorOf([&] { resources.GetStripMap("damaged"); }), "Strip-map pixel count mismatch");
    EXPECT_EQ(ErrorOf([&] { resources.GetStripMap("both"); }), "Truncated strip map");
    // The broken strip map named "both" does not affect the bitmap of the same name.
    EXPECT_EQ(resources.GetBitmap("both").index_levels[0][0], 3);  // separate caches
}

TEST_F(UiResourcesTest, ConstructionFailsOnMissingOrBadFiles) {
    WriteFolder({});
    const std::filesystem::path strips = folder_ / "stripmaps2.zip";
    // Without the strip-map pack, construction fails and the message names the missing path.
    std::filesystem::remove(strips);
    EXPECT_EQ(ErrorOf([&] { UiResources resources(folder_.Path()); }),
              "Cannot open asset: " + assets::PathToUtf8(strips));

    // 767 bytes is one short of the 256 x 3 a palette needs.
    test::WriteBytes(folder_ / "palette0", demo_data::Bytes(767, 0));
    EXPECT_EQ(ErrorOf([&] { UiResources resources(folder_.Path()); }), "Palette must contain 256 RGB triples");
}

}  // namespace
}  // namespace quarrix::client::ui
