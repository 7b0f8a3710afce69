/*
 * Tests LoadWorldAssets, which reads a data folder (palette0, the five bitmap packs, shapes.zip
 * and an optional client_params) and a map folder (an optional geometry.qfg, land, tagmap2 and
 * start_script) into one WorldAssets. That result holds the land with its composite tags resolved,
 * static geometry with a collision shape per instance, the vehicle shape, a bitmap library filled
 * in a fixed order, the sky choice and the tuning values, plus the list of files opened. The
 * fixture copies the demo data once into a temporary data folder shared by the whole suite, and
 * writes a fresh 3 x 3 land and a two-tag tagmap2 into each test's own map folder. Tests overwrite
 * these files to probe file order, seeding, size limits and refusals. The last test loads the demo
 * map itself.
 */
#include "data/world_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "data/bitmap_packs.h"
#include "data/sky_theme.h"
#include "data/terrain_heightfield.h"
#include "demo_data_folder.h"
#include "largest_land.h"
#include "support/temp_dir.h"

namespace quarrix::client::assets {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;

// 3 x 3 samples, four cells: tags 0, 1, 1, 0.
constexpr std::string_view kLand = "3x3\n40x40\n0 0\n1 1\n1 2\n0 3\n0 4\n0 5\n0 6\n0 7\n0 8\n";
// Tag 0 plain, tag 1 blending rock (two variants) over grass-dirt (three).
constexpr std::string_view kTags = "Grs001\n+a Gdt001 0 b 1granite001 9\n";

// opened_files holds absolute, normalised paths, so expected paths are built the same way before
// they are compared.
fs::path Absolute(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

// Parent folders are created first, so a file can be written into a folder that does not exist
// yet.
void Write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    quarrix::test::WriteFile(path, text);
}

// A data folder with the demo data's palette, packs and shapes, shared by the
// tests, and a fresh map folder for each test.
class WorldAssetsTest : public ::testing::Test {
protected:
    // The folder is allocated on the heap so it lives from SetUpTestSuite until TearDownTestSuite.
    // Only palette0, shapes.zip and the packs are copied, so client_params exists only while a
    // test has written it.
    static void SetUpTestSuite() {
        data_ = new quarrix::test::TempDir;
        const fs::path demo = test::DemoDataFolder();
        fs::create_directories(Data() / "bitmaps");
        fs::copy_file(demo / "palette0", Data() / "palette0");
        fs::copy_file(demo / "shapes.zip", Data() / "shapes.zip");
        for (std::string_view pack : kBitmapPackNames) {
            const std::string file = std::string(pack) + ".zip";
            fs::copy_file(demo / "bitmaps" / file, Data() / "bitmaps" / file);
        }
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    static fs::path Data() { return data_->Path(); }

    // RefusesBrokenMapsAndNames calls this again to restore both files after removing one.
    void SetUp() override {
        Write(map_ / "land", kLand);
        Write(map_ / "tagmap2", kTags);
    }
    // The data folder is shared, so a client_params written by one test would otherwise change
    // every test after it.
    void TearDown() override { fs::remove(Data() / "client_params"); }

    // The vehicle is always "tank_2"; the seed drives the choice of terrain variants.
    WorldAssets Load(std::uint32_t seed = 1, std::string_view mapName = "test") {
        return LoadWorldAssets(Data(), mapName, "tank_2", seed, map_.Path());
    }

    static quarrix::test::TempDir* data_;
    quarrix::test::TempDir map_;
};

quarrix::test::TempDir* WorldAssetsTest::data_ = nullptr;

// The expected order is palette0, then the packs in table order, shapes.zip, the four map files,
// and finally the data folder's client_params. Tuning is read only from the data folder, so bias_r
// 9 in the map folder does not apply.
TEST_F(WorldAssetsTest, ReadsEveryFileOnceInItsOrder) {
    Write(map_ / "geometry.qfg",
          "QUARRIX_GEOMETRY 1\nmesh m 3 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"
          "instance 5 m 10 10 2 0 0 0 2\n");
    Write(map_ / "start_script", "sky_names \"SunSet, bluesky\"\n");
    Write(map_ / "client_params", "sky_name ignored_here\nbias_r 9\n");  // only the data folder's counts
    Write(Data() / "client_params", "# tuning\nsky_name rainsky\nhitfade_time 120\nbias_b 0.5\n");
    const WorldAssets world = Load();

    std::vector<fs::path> expected{Absolute(Data() / "palette0")};
    for (std::string_view pack : kBitmapPackNames) {
        expected.push_back(Absolute(Data() / "bitmaps" / (std::string(pack) + ".zip")));
    }
    for (const char* name : {"shapes.zip"}) expected.push_back(Absolute(Data() / name));
    for (const char* name : {"geometry.qfg", "land", "tagmap2", "start_script"})
        expected.push_back(Absolute(map_ / name));
    expected.push_back(Absolute(Data() / "client_params"));
    EXPECT_EQ(world.opened_files, expected);

    EXPECT_EQ(world.shape.name, "tank_2");
    EXPECT_EQ(world.land.width, 3u);
    EXPECT_EQ(world.land.terrain_tags.size(), 2u);
    EXPECT_EQ(world.static_geometry.instances.size(), 1u);
    ASSERT_NE(world.collision_shapes, nullptr);
    ASSERT_EQ(world.collision_shapes->size(), 1u);
    // The collision shape is named "map:" followed by the mesh name and the instance number.
    EXPECT_EQ((*world.collision_shapes)[0].name, "map:m:5");
    EXPECT_EQ((*world.collision_shapes)[0].vertices[1].x, 2.0f);
    EXPECT_EQ(world.hit_fade_time_ms, 120);
    // Only bias_b is given, so the other two channels keep 1.0.
    EXPECT_EQ(world.color_bias, (std::array<float, 3>{1.0f, 1.0f, 0.5f}));
    // The map's sky names win over the tuning's sky.
    EXPECT_EQ(world.sky_names, (std::vector<std::string>{"sunset", "bluesky"}));
    EXPECT_EQ(world.sky_name, "sunset");
    EXPECT_EQ(world.fog_color, SkyFogColor("sunset"));
}

// Without geometry.qfg there are no meshes, but collision_shapes is still set, to an empty list.
// With no sky named anywhere, the sky falls back to "aurora" and its fog colour.
TEST_F(WorldAssetsTest, FillsTheLibraryInItsOrderFromNeededNames) {
    const WorldAssets world = Load();
    EXPECT_TRUE(world.static_geometry.meshes.empty());
    ASSERT_NE(world.collision_shapes, nullptr);
    EXPECT_TRUE(world.collision_shapes->empty());
    EXPECT_EQ(world.sky_name, "aurora");
    EXPECT_EQ(world.fog_color, 0xFF0016F4u);

    // The library begins with "@map_geometry", a single grey colour level with no index levels.
    const auto& order = world.bitmaps.InsertionOrder();
    ASSERT_GT(order.size(), 33u);
    EXPECT_EQ(order.front()->first, "@map_geometry");
    const Bitmap& grey = order.front()->second;
    ASSERT_EQ(grey.levels.size(), 1u);
    EXPECT_EQ(grey.levels[0].pixels, std::vector<std::uint32_t>{0xFFC8C8C8u});
    EXPECT_TRUE(grey.index_levels.empty());
    // Then the needed names in byte order, then the sky's 32.
    std::vector<std::string> needed;
    // The loop starts at 1 to skip "@map_geometry" and stops before the last 32 entries, which
    // belong to the sky.
    for (std::size_t i = 1; i + 32 < order.size(); ++i) needed.push_back(order[i]->first);
    EXPECT_TRUE(std::is_sorted(needed.begin(), needed.end()));
    EXPECT_EQ(order[order.size() - 32]->first, "aurora001");
    for (const std::string& texture : world.shape.texture_names) EXPECT_TRUE(world.bitmaps.Contains(texture));
    EXPECT_TRUE(world.bitmaps.Contains("cdtex/dark_marble"));
    EXPECT_TRUE(world.bitmaps.Contains("Grs001"));

    // The composite tag got variants of its families and its blend mask:
    // base layer 0 (mask 15), rock mask 6 -> template number 014.
    const TerrainTag& tag = world.land.terrain_tags[1];
    EXPECT_EQ(tag.base_layer, 0u);
    EXPECT_EQ(tag.template_family, 1u);
    // given_name keeps the name as written in tagmap2, while texture holds the variant that was
    // drawn.
    EXPECT_EQ(tag.layers[0].given_name, "Gdt001");
    EXPECT_TRUE(tag.layers[0].texture.starts_with("Gdt00"));
    EXPECT_TRUE(tag.layers[1].texture.starts_with("1granite00"));
    EXPECT_TRUE(world.bitmaps.Contains(tag.layers[1].texture));
    EXPECT_TRUE(world.bitmaps.Contains("1template014"));
    EXPECT_EQ(world.land.terrain_tags[0].layers[0].given_name, "");  // single layers are left as parsed
}

// Each run collects both the drawn layer textures and the library order. One seed must reproduce
// both exactly, and at least one seed from 2 to 9 must change them.
TEST_F(WorldAssetsTest, OneSeedGivesOneChoiceOfVariants) {
    const auto variants = [&](std::uint32_t seed) {
        const WorldAssets world = Load(seed);
        std::vector<std::string> names;
        for (const TerrainLayer& layer : world.land.terrain_tags[1].layers) names.push_back(layer.texture);
        for (const auto* entry : world.bitmaps.InsertionOrder()) names.push_back(entry->first);
        return names;
    };
    const std::vector<std::string> first = variants(1);
    EXPECT_EQ(variants(1), first);
    bool differs = false;
    // The loop stops at the first seed that gives a different result.
    for (std::uint32_t seed = 2; seed < 10 && !differs; ++seed) differs = variants(seed) != first;
    EXPECT_TRUE(differs);
}

// An unknown texture still gets a library entry: one index level holding 85, coloured from palette
// entry 85.
TEST_F(WorldAssetsTest, MissingTexturesBecomeTheSolidBitmap) {
    Write(map_ / "tagmap2", "no_such_texture\n+a Gdt001 0 b 1granite001 9\n");
    const WorldAssets world = Load();
    const Bitmap* solid = world.bitmaps.Find("no_such_texture");
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->index_levels, std::vector<std::vector<std::uint8_t>>{{85}});
    EXPECT_EQ(solid->levels[0].pixels[0], world.palette[85]);
}

// The limit is inclusive: a file of exactly kMaxGeometryBytes (a header padded with spaces) loads
// with no meshes, and one byte more is refused.
TEST_F(WorldAssetsTest, GeometryIsRefusedByItsSizeBeforeItIsRead) {
    std::string text = "QUARRIX_GEOMETRY 1\n";
    text.resize(kMaxGeometryBytes, ' ');
    Write(map_ / "geometry.qfg", text);
    EXPECT_TRUE(Load().static_geometry.meshes.empty());
    Write(map_ / "geometry.qfg", text + " ");
    EXPECT_THAT([&] { Load(); }, ThrowsMessage<std::runtime_error>("Map geometry exceeds32MiB"));
}

// The land has its own limit, larger than the 32 MiB allowed to other map files, and the largest
// land (2048 x 2048) must load.
TEST_F(WorldAssetsTest, TakesTheLargestLandAndRefusesOneOverTheLandLimit) {
    const std::string land = test::LargestLandText();
    ASSERT_GT(land.size(), std::size_t{32} << 20) << "larger than the other map files may be";
    Write(map_ / "land", land);
    const WorldAssets world = Load();
    EXPECT_EQ(world.land.width, 2048u);
    // The last sample is index 4194303, which is 2048 * 2048 - 1, and must equal the value the
    // generator wrote there.
    EXPECT_EQ(world.land.heights.back(), static_cast<float>((std::uint64_t{4194303} * 2654435761u) % 99991u) * 0.0625f - 1000.0f);

    // Sized without being written: refused before a byte of it is read.
    fs::resize_file(map_ / "land", kMaxLandFileBytes + 1);
    EXPECT_THAT([&] { Load(); }, ThrowsMessage<std::runtime_error>("Invalid asset length: " +
                                                                   PathToUtf8(Absolute(map_ / "land"))));
}

// The land's cells use tags 0 and 1, so a tagmap2 with only one tag is out of range.
TEST_F(WorldAssetsTest, RefusesBrokenMapsAndNames) {
    Write(map_ / "tagmap2", "Grs001\n");  // the land's cells use tag 1 too
    EXPECT_THAT([&] { Load(); }, ThrowsMessage<std::runtime_error>("Terrain tag index is out of range"));

    // SetUp rewrites both files each time, so each pass misses only the named file.
    for (const char* name : {"land", "tagmap2"}) {
        SetUp();
        fs::remove(map_ / name);
        EXPECT_THAT([&] { Load(); },
                    ThrowsMessage<std::runtime_error>("Cannot open asset: " + PathToUtf8(Absolute(map_ / name))));
    }
    SetUp();
    // Map and vehicle names must each be a single path component: "maps/test" and ".." are
    // refused.
    EXPECT_THAT([&] { Load(1, "maps/test"); },
                ThrowsMessage<std::runtime_error>("Expected a single asset name: maps/test"));
    EXPECT_THAT([&] { LoadWorldAssets(Data(), "test", "..", 1, map_.Path()); },
                ThrowsMessage<std::runtime_error>("Expected a single asset name: .."));
    // A zoom_gear_volume of 2 is refused; TearDown removes this file afterwards.
    Write(Data() / "client_params", "zoom_gear_volume 2\n");
    EXPECT_THAT([&] { Load(); }, ThrowsMessage<std::runtime_error>("Invalid client zoom volume"));
}

// Moving keeps the library's generation id and entries. The moved-from library is left empty with
// a different id.
TEST_F(WorldAssetsTest, MovingHandsOverTheLibraryWithItsId) {
    WorldAssets loaded = Load();
    const std::uint64_t id = loaded.bitmaps.GenerationId();
    const std::size_t count = loaded.bitmaps.Size();
    auto owned = std::make_unique<WorldAssets>(std::move(loaded));
    EXPECT_EQ(owned->bitmaps.GenerationId(), id);
    EXPECT_EQ(owned->bitmaps.Size(), count);
    EXPECT_NE(loaded.bitmaps.GenerationId(), id);  // NOLINT(bugprone-use-after-move): left valid and empty
    EXPECT_TRUE(loaded.bitmaps.Empty());
}

// A copy gets a new generation id but keeps the same insertion order.
TEST_F(WorldAssetsTest, ACopyKeepsTheLibraryOrder) {
    const WorldAssets loaded = Load();
    const WorldAssets copy = loaded;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the subject
    EXPECT_NE(copy.bitmaps.GenerationId(), loaded.bitmaps.GenerationId());
    const auto names = [](const WorldAssets& world) {
        std::vector<std::string> out;
        for (const auto* entry : world.bitmaps.InsertionOrder()) out.push_back(entry->first);
        return out;
    };
    const std::vector<std::string> order = names(loaded);
    EXPECT_EQ(order.front(), "@map_geometry");  // map geometry first, the sky last
    EXPECT_EQ(order.back(), "aurora032");
    EXPECT_EQ(names(copy), order);
}

// What a loaded world holds, in a few lines.
void PrintSummary(const WorldAssets& world) {
    const LandGrid& land = world.land;
    const auto [low, high] = std::minmax_element(land.heights.begin(), land.heights.end());
    std::size_t composite = 0;
    // A tag counts as composite when it has more than one layer.
    for (const TerrainTag& tag : land.terrain_tags) composite += tag.layers.size() > 1 ? 1 : 0;
    std::size_t faces = 0;
    for (const GeometryMesh& mesh : world.static_geometry.meshes) faces += mesh.faces.size();
    std::printf("land %u x %u samples over %g x %g units, heights %g to %g\n", land.width, land.height, land.extent_x,
                land.extent_z, *low, *high);
    std::printf("terrain tags %zu (%zu composite) over %zu cells\n", land.terrain_tags.size(), composite,
                land.cell_tags.size());
    std::printf("static geometry %zu meshes (%zu faces), %zu instances, %zu collision shapes\n",
                world.static_geometry.meshes.size(), faces, world.static_geometry.instances.size(),
                world.collision_shapes->size());
    std::printf("vehicle %s: %zu textures, %zu faces\n", world.shape.name.c_str(), world.shape.texture_names.size(),
                world.shape.primary_mesh.faces.size());
    std::printf("bitmaps %zu, sky %s, fog 0x%08X, files read %zu\n", world.bitmaps.Size(), world.sky_name.c_str(),
                static_cast<unsigned>(world.fog_color), world.opened_files.size());
}

// The demo map, as the session and the offline viewer load it.
TEST(DemoMapTest, LoadsIntoOneWorldTheSceneCanDraw) {
    // Loads "melee" from the demo data with an empty map-folder path.
    const WorldAssets world = LoadWorldAssets(test::DemoDataFolder(), "melee", "tank_2", 1, {});
    PrintSummary(world);
    EXPECT_EQ(world.land.width, 129u);
    EXPECT_EQ(world.land.height, 129u);
    EXPECT_EQ(world.land.extent_x, 2560.0f);
    EXPECT_EQ(world.opened_files.size(), 12u);
    EXPECT_EQ(world.sky_name, "bluesky");
    EXPECT_EQ(world.fog_color, 0xFF0075A1u);
    EXPECT_GT(world.bitmaps.Find("bluesky001")->levels.size(), 4u);  // drawn, not the stand-in

    // Real relief: a valley below 10 units, the plateau and hills far above.
    const auto [low, high] = std::minmax_element(world.land.heights.begin(), world.land.heights.end());
    EXPECT_LT(*low, 10.0f);
    EXPECT_GT(*high, 150.0f);
    EXPECT_GT(world.land.HeightAt(2120, 2000), 140.0f);  // on the plateau
    // The physics heightfield built from the land must agree with the land's own height lookup at
    // the same point.
    const physics::Terrain terrain = BuildTerrainHeightfield(world.land, "melee");
    EXPECT_NEAR(terrain.Sample(2120, 2000).height, world.land.HeightAt(2120, 2000), 1e-3f);

    // Every tag can be drawn: its textures are real bitmaps with enough levels,
    // and each blended layer has its mask.
    std::set<std::int32_t> used(world.land.cell_tags.begin(), world.land.cell_tags.end());
    EXPECT_GT(used.size(), 20u);
    for (const TerrainTag& tag : world.land.terrain_tags) {
        for (std::size_t i = 0; i < tag.layers.size(); ++i) {
            const Bitmap* bitmap = world.bitmaps.Find(tag.layers[i].texture);
            ASSERT_NE(bitmap, nullptr) << tag.layers[i].texture;
            EXPECT_GE(bitmap->levels.size(), 4u) << tag.layers[i].texture;
            // Every non-base layer of a composite tag must be partly blended: its mask is neither
            // 0 nor 15.
            if (tag.layers.size() > 1 && i != tag.base_layer) {
                EXPECT_NE(tag.layers[i].mask, 0u);
                EXPECT_NE(tag.layers[i].mask, 15u);
            }
        }
    }
    // Buildings and walls, each with its collision shape, every face painted
    // with a tag (an unpainted face is drawn flat grey beside the painted ones).
    EXPECT_EQ(world.static_geometry.meshes.size(), 3u);
    EXPECT_GE(world.static_geometry.instances.size(), 10u);
    // There is one collision shape per geometry instance.
    EXPECT_EQ(world.collision_shapes->size(), world.static_geometry.instances.size());
    for (const GeometryMesh& mesh : world.static_geometry.meshes) {
        EXPECT_EQ(mesh.paint_recipes.size(), mesh.faces.size()) << mesh.name;
        for (std::size_t face = 0; face < mesh.paint_recipes.size(); ++face) {
            // Each face's paint recipe is an index into the terrain tags.
            EXPECT_LT(mesh.paint_recipes[face], world.land.terrain_tags.size()) << mesh.name << " face " << face;
        }
    }
    // Every instance stands on the land: its z equals the land height at its x and y.
    for (const GeometryInstance& instance : world.static_geometry.instances) {
        EXPECT_NEAR(
            instance.position_z,
            world.land.HeightAt(static_cast<float>(instance.position_x), static_cast<float>(instance.position_y)),
            1e-3);
    }
}

}  // namespace
}  // namespace quarrix::client::assets
