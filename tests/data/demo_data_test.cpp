// The demo data set the build wrote: every file reads through the client's own
// readers, and the generator writes the same bytes on every run.
#include <gtest/gtest.h>

#include "data/bitmap.h"
#include "data/bitmap_packs.h"
#include "data/palette.h"
#include "data/shape_library.h"
#include "data/team_textures.h"
#include "data/terrain_texture_set.h"
#include "demo_data_folder.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::client::assets {
namespace {

TEST(DemoDataTest, TheBuiltFolderIsWhatTheGeneratorMakes) {
    const demo_data::FileSet files = demo_data::BuildDemoDataSet();
    // A second build must equal the first, so the generator is deterministic.
    EXPECT_EQ(demo_data::BuildDemoDataSet(), files);
    for (const auto& [path, bytes] : files) {
        // Each generated path is UTF-8 and relative; PathFromUtf8 turns it into a path under the
        // built folder, and that file must match byte for byte.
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
    // Checked only as a lower bound, which still holds if the demo set gains bitmaps.
    EXPECT_GT(count, 50u);

    const TerrainTextureSet set = BuildTerrainTextureSet(packs);
    EXPECT_GE(set.entries.size(), 10u);
    // entry_of_variant maps a variant name to an index into entries; both lookups use at, so an
    // absent variant throws std::out_of_range and fails the test.
    const auto familyOf = [&](const char* variant) { return set.entries.at(set.entry_of_variant.at(variant)); };
    EXPECT_EQ(familyOf("Gdt001").variants.size(), 3u);
    EXPECT_TRUE(familyOf("Gmd001").fixed);
    EXPECT_EQ(familyOf("4granite001").template_family, 2u);
    EXPECT_EQ(familyOf("darkrock001").template_family, 3u);
    EXPECT_EQ(familyOf("5ice001").template_family, 4u);
    // Blend masks of every template family, and enough mip levels to blend.
    for (const char* mask : {"1template001", "2template014", "3template007", "4template009"}) {
        // FindPack gives nullptr when no pack holds the name; ASSERT ends the test there instead
        // of dereferencing it.
        const ZipArchive* pack = FindPack(packs, mask);
        ASSERT_NE(pack, nullptr) << mask;
        EXPECT_GE(ParseBitmap(pack->Read(mask), palette).levels.size(), 4u);
    }
}

TEST(DemoDataTest, EveryShapeLoadsThroughTheLibraryWithAllItsTextures) {
    const std::filesystem::path folder = test::DemoDataFolder();
    const Palette palette = ParsePalette(ReadAssetFile(folder / "palette0"));
    const ZipArchive shapes(folder / "shapes.zip");
    ShapeLibrary library(folder);
    BitmapLibrary bitmaps;
    for (const char* name :
         {"tank_1", "tank_2", "scout_1", "scout_2", "refuel_1", "refuel_2", "repair_1", "repair_2", "energy_1",
          "energy_2", "gun_turret_1", "gun_turret_2", "uplinkred", "uplinkblue", "cargo"}) {
        SCOPED_TRACE(name);
        // Asserted first, so a shape missing from the pack stops this case before the library is
        // asked for it.
        ASSERT_TRUE(shapes.Contains(name));
        const Shape& shape = library.Get(name, palette, bitmaps);
        EXPECT_EQ(shape.name, name);
        EXPECT_GT(shape.primary_mesh.faces.size(), 10u);
        EXPECT_GT(shape.hierarchy_node_count, 1u);
        // Every texture and each of its team variants is drawn, none a stand-in.
        for (const std::string& texture : shape.texture_names) {
            // Teams 0, 1 and 2 each need their variant name to be found in some pack of the
            // library.
            for (int team = 0; team <= 2; ++team) {
                EXPECT_NE(FindPack(library.Packs(), TeamVariantName(texture, team)), nullptr)
                    << TeamVariantName(texture, team);
            }
        }
    }
    const auto emitters = [&](const char* name) {
        // Counts the exhaust emitters the library's emitter cache gives for a shape.
        return library.Emitters().Get(library, name, palette, bitmaps).size();
    };
    EXPECT_EQ(emitters("tank_1"), 1u);  // the engine's nozzle
    EXPECT_EQ(emitters("tank_2"), 1u);
    EXPECT_EQ(emitters("scout_1"), 6u);  // two jets and two vents on each wing
    EXPECT_EQ(emitters("cargo"), 0u);
    // points holds the mesh's named points; tank_1 has exactly two, and the first is named eye.
    const auto eye = library.Get("tank_1", palette, bitmaps).primary_mesh.points;
    ASSERT_EQ(eye.size(), 2u);
    EXPECT_EQ(eye[0].name, "eye");
}

}  // namespace
}  // namespace quarrix::client::assets
