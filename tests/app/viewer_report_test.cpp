/*
 * Tests the viewer report writer against a small hand-built world. One golden text fixes every
 * value and the key order of a static run. Further tests cover the movement keys and non-finite
 * numbers written as null, writing a file only when a report path is set, the loaded module list,
 * and the two summary lines. Json passes a fixed module list, so the golden text does not depend
 * on the running process.
 */
#include "app/viewer_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "app/loaded_modules.h"
#include "app/platform.h"
#include "json_keys.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// A small world whose every report value is known by hand. The checksums are
// CRC-32 values of the pixel bytes worked out apart from the code: "abcd"
// 3984772369, "abcdefgh" 2934909520, four zero bytes 558161692.
struct ReportFixture {
    CommandLineOptions options;
    assets::WorldAssets world;
    Scene scene;
    Camera camera;
    SceneDrawStats stats;
    std::vector<std::uint32_t> pixels{0x64636261};  // "abcd"

    ReportFixture() {
        options.map = "a\"b\\c\td";
        options.width = 64;
        options.height = 48;
        options.seed = 7;
        options.warp = 1;
        options.vehicle_position[0] = 0.5f;
        options.vehicle_position[1] = 70.0f;
        options.vehicle_position[2] = 0.1f;
        options.vehicle_euler[1] = -1.5f;
        options.vehicle_euler[2] = 3.0f;

        assets::Shape& shape = world.shape;
        shape.name = "tank_1";
        shape.texture_names = {"hull", "x\x1f"};
        shape.primary_mesh.vertices = {{1, 2, 3}, {0.5f, 0, -1}, {0, 1, 0}};
        shape.primary_mesh.faces = {{1, {{0, 0, 0}, {1, 1, 0}, {2, 0.25f, 1}}}};
        shape.primary_mesh.points = {{"eye", 0.5f, 0, 2}};
        shape.hierarchy_node_count = 1;

        assets::LandGrid& land = world.land;
        land.width = 2;
        land.height = 2;
        land.extent_x = 16;
        land.extent_z = 8;
        land.heights = {0, 1.5f, -2, 4};
        land.cell_tags = {3};
        // Only entries with more than one layer become composites: index 1 with two layers and
        // index 3 with three. Each appears with its index as "tag" and its two trailing numbers as
        // base_layer and template_family.
        land.terrain_tags = {
            {{{"grass1", 0, ""}}, 0, 1},
            {{{"1silt001", 15, "silt"}, {"rock", 3, ""}}, 1, 2},
            {{{"sand", 0, ""}}, 0, 1},
            {{{"a", 1, ""}, {"b", 2, ""}, {"c", 4, ""}}, 0, 3},
        };

        assets::Bitmap b;
        // "b" is inserted before "a", yet the report lists "a" first. The empty bitmap gives
        // source_crc32 0 and no mips.
        world.bitmaps.Insert("b", b);
        assets::Bitmap a;
        a.source_crc32 = 123;
        // Each level is written as width, height and the CRC-32 of its pixels: [2,1,2934909520]
        // and [1,1,558161692].
        a.levels = {{2, 1, {0x64636261, 0x68676665}}, {1, 1, {0}}};
        world.bitmaps.Insert("a", a);
        world.color_bias = {1.0f, 0.5f, 0.25f};
        world.opened_files = {"data/palette0", "maps/x/land"};

        scene.terrain_triangle_count = 2;
        scene.border_triangle_count = 16;
        scene.shape_triangle_count = 5;
        // The three rows are written in order as the twelve-number camera_matrix. The double -0.1
        // prints as -0.10000000000000001, while the float 0.1f of the vehicle prints as
        // 0.10000000149011612.
        camera.right = {1, 0, 0, -2};
        camera.forward = {0, 1, 0, 0.5};
        camera.up = {0, 0, 1, -0.1};
        camera.focal = 48;
        camera.center_x = 32;
        camera.center_y = 24;
        stats.triangles = 10;
        stats.rejected_triangles = 3;
    }

    ViewerReportInputs Inputs(std::optional<ViewerMovementReport> movement = std::nullopt) const {
        // 3 is the frame count ("frames":3). Without a movement the report says "movement":false
        // and "physics_ticks":0.
        return {options, world, scene, camera, stats, 3, pixels, std::move(movement)};
    }
};

std::string Json(const ViewerReportInputs& inputs) {
    std::ostringstream out;
    // The Windows path's backslash appears doubled in the golden text.
    WriteViewerReportJson(out, inputs, {"/lib/one.so", "C:\\two.dll"});
    return out.str();
}

TEST(ViewerReportTest, StaticRunMatchesTheGoldenText) {
    const ReportFixture fixture;
    const std::string golden =
        "{\n"
        R"("map":"a\"b\\c\u0009d","shape":"tank_1","width":64,"height":48,"frames":3,"warp":true,)"
        R"("movement":false,"physics_ticks":0,"texture_seed":7,"color_bias":[1,0.5,0.25],)"
        R"("image_crc32":3984772369,"opened_files":["data/palette0","maps/x/land"],)"
        "\n"
        R"("loaded_modules":["/lib/one.so","C:\\two.dll"],)"
        "\n"
        R"("camera_matrix":[1,0,0,-2,0,1,0,0.5,0,0,1,-0.10000000000000001],"focal":48,"center":[32,24],)"
        R"("vehicle":[0.5,70,0.10000000149011612],"euler":[0,-1.5,3],)"
        "\n"
        R"("materials":["hull","x\u001f"],"primary":{"vertices":[[1,2,3],[0.5,0,-1],[0,1,0]],)"
        R"("faces":[{"material":1,"corners":[[0,0,0],[1,1,0],[2,0.25,1]]}],)"
        R"("points":[{"name":"eye","position":[0.5,0,2]}]},"linked":{"vertices":[],"faces":[],"points":[]},)"
        R"("hierarchy_nodes":1,"auxiliary_records":0,)"
        "\n"
        R"("terrain":{"width":2,"height":2,"extent":[16,8],"heights":[0,1.5,-2,4],"tags":[3]},)"
        "\n"
        R"("textures":{"a":{"source_crc32":123,"mips":[[2,1,2934909520],[1,1,558161692]]},)"
        R"("b":{"source_crc32":0,"mips":[]}},)"
        "\n"
        R"("composites":[{"tag":1,"base_layer":1,"template_family":2,)"
        R"("layers":[{"texture":"1silt001","mask":15},{"texture":"rock","mask":3}]},)"
        R"({"tag":3,"base_layer":0,"template_family":3,)"
        R"("layers":[{"texture":"a","mask":1},{"texture":"b","mask":2},{"texture":"c","mask":4}]}],)"
        "\n"
        R"("terrain_triangles":2,"border_triangles":16,"vehicle_triangles":5,"submitted_triangles":10,)"
        R"("culled_triangles":3)"
        "\n}\n";
    EXPECT_EQ(Json(fixture.Inputs()), golden);
    // The key order of the golden text must also match the list kept for static runs.
    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(golden), test::ViewerReportKeys(false));
}

TEST(ViewerReportTest, MovementKeysFollowThePoseAndNonFiniteValuesAreNull) {
    ReportFixture fixture;
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinities of either sign are written as null, in the vehicle position, the focal,
    // the velocity and the fuel alike.
    fixture.options.vehicle_position[0] = std::numeric_limits<float>::quiet_NaN();
    fixture.camera.focal = -std::numeric_limits<double>::infinity();
    ViewerMovementReport movement;
    movement.physics_ticks = 12;
    movement.configuration_identity = "tables:a=\"1\"";
    movement.simulation_ms = 480;
    movement.velocity = {std::numeric_limits<float>::quiet_NaN(), inf, 1.0f};
    movement.fuel = -inf;
    const std::string json = Json(fixture.Inputs(movement));
    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(json), test::ViewerReportKeys(true));
    // With a movement, configuration_identity, simulation_ms, velocity and fuel follow euler,
    // before the line that starts the materials.
    EXPECT_NE(json.find(R"("movement":true,"physics_ticks":12,"texture_seed":7,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("focal":null,"center":[32,24],"vehicle":[null,70,0.10000000149011612],)"
                        R"("euler":[0,-1.5,3],"configuration_identity":"tables:a=\"1\"","simulation_ms":480,)"
                        R"("velocity":[null,null,1],"fuel":null,)"
                        "\n"
                        R"("materials":)"),
              std::string::npos)
        << json;
}

TEST(ViewerReportTest, WritesTheFileOnlyWhenAPathIsGiven) {
    test::TempDir dir;
    ReportFixture fixture;
    // With no report_path nothing is written, and the fresh folder stays empty.
    WriteViewerReport(fixture.Inputs());  // no path: nothing at all
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    fixture.options.report_path = dir / "new/folder/report.json";
    // Missing parent folders of the report path are created.
    WriteViewerReport(fixture.Inputs());
    // A text file: CR LF line ends on Windows.
    std::string text = test::ReadFile(fixture.options.report_path);
    std::erase(text, '\r');
    EXPECT_EQ(text.substr(0, 10), "{\n\"map\":\"a");
    // The first loaded module, the program itself, appears quoted the way the report quotes text.
    EXPECT_NE(text.find(QuoteReportText(PathToUtf8(ListLoadedModules().front()))), std::string::npos);

    fixture.options.report_path = dir / "new";  // a folder
    try {
        // The path names an existing folder, so writing fails with a runtime_error.
        WriteViewerReport(fixture.Inputs());
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot write report");
    }
}

TEST(ViewerReportTest, ModuleListStartsWithTheProgram) {
    const std::vector<std::filesystem::path> modules = ListLoadedModules();
    ASSERT_GE(modules.size(), 2u);  // the program and at least one system library
    // The first entry is the running program's own file, and every entry is an absolute path.
    EXPECT_EQ(modules.front().filename(), ExecutablePath().filename());
    for (const std::filesystem::path& module : modules) EXPECT_TRUE(module.is_absolute()) << module;
}

TEST(ViewerReportTest, SummaryLines) {
    // Seconds are printed with six significant digits: 0.1234567 becomes 0.123457 and 2.0 becomes
    // 2.
    EXPECT_EQ(ViewerSummary("melee", "tank_1", 49152, 212, 301, 3, 0.1234567),
              "Loaded melee and tank_1: 49152 terrain triangles, 212 vehicle triangles, 301 source textures.\n"
              "Rendered 3 frame(s) in 0.123457 s. Clean shutdown.\n");
    EXPECT_EQ(ViewerSummary("m", "s", 0, 0, 0, 1, 2.0),
              "Loaded m and s: 0 terrain triangles, 0 vehicle triangles, "
              "0 source textures.\nRendered 1 frame(s) in 2 s. Clean shutdown.\n");
}

}  // namespace
}  // namespace quarrix::client
