// QuarrixClient.exe's offline viewer on the Direct3D 9Ex renderer, hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "base/windows_win32.h"
#include "json_keys.h"

#include <objbase.h>

#include "support/process.h"
#include "support/temp_dir.h"
#include "test_lines.h"
#include "viewer_fixture.h"

namespace quarrix::client {
namespace {

namespace fs = std::filesystem;

// The in-process viewer runs of this program write their screenshots through
// WIC, which needs COM on the thread as QuarrixClient.exe has it.
class ComEnvironment : public ::testing::Environment {
public:
    // gtest calls SetUp once before the first test of the binary and TearDown once after the last,
    // so one multithreaded COM initialisation spans every test. If CoInitializeEx fails, the
    // assertion fails the environment setup.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
// The environment is registered from a namespace-scope initializer, so no custom main is needed;
// gtest takes ownership of the object. The pointer itself is never read, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kComEnvironment =
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Holds everything one viewer process leaves behind: its exit code and output text, the report's
// JSON text, and the screenshot decoded to one 32-bit value per pixel with its size. A field stays
// empty or zero when the run wrote no such file.
struct ViewerRun {
    test::ProcessResult result;
    std::string report;
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Starts the client program that sits beside the "app_viewer_tests" helper. The fixed arguments
// select the demo data, the d3d9 renderer, a hidden 320x240 window, and report and screenshot
// paths inside folder; the caller's arguments come after them. Each run needs a folder of its own,
// because the output names are fixed and a leftover file would be read back as this run's.
ViewerRun RunViewer(const fs::path& folder, std::vector<std::string> arguments) {
    const fs::path client =
        (test::HelperProgram("app_viewer_tests").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
    std::vector<std::string> all{"--data",
                                 test::ViewerDemoData().string(),
                                 "--renderer",
                                 "d3d9",
                                 "--hidden",
                                 "--width",
                                 "320",
                                 "--height",
                                 "240",
                                 "--report",
                                 (folder / "view.json").string(),
                                 "--screenshot",
                                 (folder / "view.png").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    test::ProcessOptions options;
    // Both launcher variables are removed from the child's environment, so their values in the
    // test environment cannot reach the run.
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    ViewerRun run;
    run.result = test::RunProgram(client, all, options);
    // A missing report or picture is not an error here: the field stays empty and the callers' key
    // and size assertions report it.
    if (fs::exists(folder / "view.json")) run.report = test::ReadFile(folder / "view.json");
    if (fs::exists(folder / "view.png")) run.pixels = test::DecodePng(folder / "view.png", run.width, run.height);
    return run;
}

TEST(ViewerRunWindowsTest, StaticRunOnDirect3D9WritesItsPictureAndReport) {
    test::TempDir first;
    const ViewerRun run = RunViewer(first.Path(), {"--static", "--frames", "3", "--step-ms", "40"});
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::vector<std::string> lines = test::Lines(run.result.out);
    // The output must be exactly two lines, a load summary and a render summary. The duration
    // pattern also accepts exponent notation such as 1.2e-05.
    ASSERT_EQ(lines.size(), 2u) << run.result.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Loaded melee and tank_1: [0-9]+ terrain triangles, [0-9]+ "
                                                      "vehicle triangles, [0-9]+ source textures\\.")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Rendered 3 frame\\(s\\) in [0-9.e+-]+ s\\. Clean shutdown\\.")))
        << lines[1];

    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(run.report), test::ViewerReportKeys(false));
    EXPECT_EQ(test::ReportValue(run.report, "frames"), "3");
    // 320 x 240 = 76800 pixels, matching the fixed --width and --height, so a picture of any other
    // size stops the test here.
    ASSERT_EQ(run.pixels.size(), 320u * 240u);
    // The report's checksum must equal the CRC computed here over the decoded pixels, which ties
    // the report and the saved picture to the same frame.
    EXPECT_EQ(test::ReportValue(run.report, "image_crc32"), std::to_string(test::PixelsCrc32(run.pixels)));
    EXPECT_TRUE(std::all_of(run.pixels.begin(), run.pixels.end(), [](std::uint32_t p) { return p >> 24 == 0xFFu; }));
    std::string lower = run.report;
    // The report is lower-cased so the module name matches whatever case the report uses. The
    // trailing quote requires the name to end a JSON string.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(lower.find("d3d9.dll\""), std::string::npos);  // the module list is the process's own

    // The default camera looks at the tank in the middle of the picture from
    // behind and above: sky in the top corners, ground below, the hull in the
    // centre and nowhere else.
    const auto share = [&](int x0, int y0, int x1, int y1, auto test) {
        // The row width passed here must stay equal to the --width used by RunViewer, or the
        // rectangles would index the wrong pixels.
        return test::PixelShare(run.pixels, 320, x0, y0, x1, y1, test);
    };
    EXPECT_GT(share(0, 0, 60, 10, test::IsSkyColour), 0.9);
    EXPECT_GT(share(300, 0, 320, 10, test::IsSkyColour), 0.9);
    EXPECT_GT(share(0, 160, 320, 240, test::IsGroundColour), 0.9);
    // The box 135..185 x 105..135 surrounds the picture's centre at (160, 120). The next check
    // allows under 3% hull colour from row 150 to the bottom.
    EXPECT_GT(share(135, 105, 185, 135, test::IsHullColour), 0.25);
    EXPECT_LT(share(0, 150, 320, 240, test::IsHullColour), 0.03);

    // A second run repeats the first exactly.
    test::TempDir second;
    // The run uses the same arguments in a new folder. Because the whole report text must match,
    // it can hold nothing that differs between runs, such as the output folder or the elapsed time
    // printed on stdout.
    const ViewerRun again = RunViewer(second.Path(), {"--static", "--frames", "3", "--step-ms", "40"});
    ASSERT_EQ(again.result.exit_code, 0) << again.result.err;
    EXPECT_EQ(again.pixels, run.pixels);
    EXPECT_EQ(again.report, run.report);
}

TEST(ViewerRunWindowsTest, MovingRunFollowsItsInputScriptTheSameWayTwice) {
    test::TempDir dir;
    test::WriteFile(dir / "drive.txt", "0 0 1 0 0.3 0 0 0\n80 0.5 1 0 0.3 0 0 0\n");
    // The same vector is reused for the second run, so the two runs differ only in their output
    // folder; the script file stays in the first folder and is read by both.
    const std::vector<std::string> arguments{"--local",
                                             "--frames",
                                             "3",
                                             "--step-ms",
                                             "40",
                                             "--camera-mode",
                                             "1",
                                             "--input-script",
                                             (dir / "drive.txt").string()};
    const ViewerRun run = RunViewer(dir.Path(), arguments);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::vector<std::string> lines = test::Lines(run.result.out);
    ASSERT_EQ(lines.size(), 2u) << run.result.out;
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Rendered 3 frame\\(s\\) in [0-9.e+-]+ s\\. Clean shutdown\\.")))
        << lines[1];
    // The true flag gives the key set of a moving run. Three frames at 40 ms each give 3 physics
    // ticks and 3 x 40 = 120 ms of simulation.
    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(run.report), test::ViewerReportKeys(true));
    EXPECT_EQ(test::ReportValue(run.report, "movement"), "true");
    EXPECT_EQ(test::ReportValue(run.report, "physics_ticks"), "3");
    EXPECT_EQ(test::ReportValue(run.report, "simulation_ms"), "120");
    ASSERT_EQ(run.pixels.size(), 320u * 240u);
    EXPECT_EQ(test::ReportValue(run.report, "image_crc32"), std::to_string(test::PixelsCrc32(run.pixels)));

    test::TempDir second;
    const ViewerRun again = RunViewer(second.Path(), arguments);
    ASSERT_EQ(again.result.exit_code, 0) << again.result.err;
    EXPECT_EQ(again.report, run.report);
    EXPECT_EQ(again.pixels, run.pixels);
}

}  // namespace
}  // namespace quarrix::client
