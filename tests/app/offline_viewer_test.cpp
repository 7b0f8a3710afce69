// The offline viewer run in-process on the demo data, drawing into the
// recording backend (registered as the "d3d9" renderer for these tests).
#include "app/offline_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <stdexcept>

#include "app/viewer_frame.h"
#include "json_keys.h"
#include "renderer/backend_factory.h"
#include "support/recording_backend.h"
#include "support/temp_dir.h"
#include "viewer_fixture.h"

namespace quarrix::client {
namespace {

namespace fs = std::filesystem;
namespace gr = ge::renderer;

// Maker passed to RegisterBackendMaker: it builds a RecordingBackend at the requested logical
// width and height.
gr::BackendStart MakeRecordingBackend(const gr::BackendRequest& request) {
    return {std::make_unique<test::RecordingBackend>(request.logical_width, request.logical_height), true};
}

// Registers the recording backend as "d3d9" for the test's lifetime.
class OfflineViewerTest : public ::testing::Test {
protected:
    // Registering returns the maker that was in place before. It is saved here so TearDown can
    // restore it and later tests see the original d3d9 maker.
    void SetUp() override { previous_ = gr::RegisterBackendMaker(gr::BackendKind::D3d9, &MakeRecordingBackend); }
    void TearDown() override { gr::RegisterBackendMaker(gr::BackendKind::D3d9, previous_); }

    // Result of one View call. exit_code stays -1 when parsing or setup throws, error holds the
    // exception text, and options is kept so a test can read fields the run writes back, such as
    // vehicle_position.
    struct Run {
        int exit_code = -1;
        std::string out;
        std::string error;
        CommandLineOptions options;
    };

    // The demo data, the recording renderer and a hidden window, then the
    // arguments given.
    Run View(std::vector<std::string> arguments) {
        // These fixed arguments come first and the test's own arguments follow. Since later
        // options win, a test can override any of these, as the d3d11 case below does.
        std::vector<std::string> all{"--data", test::ViewerDemoData().string(), "--renderer", "d3d9", "--hidden"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Run run;
        // stdout is captured around both parsing and running, so out holds only what this run
        // printed.
        testing::internal::CaptureStdout();
        try {
            ParseOptions(run.options, all);
            run.exit_code = RunOfflineViewer(run.options);
        } catch (const std::exception& error) {
            run.error = error.what();
        }
        // Read even after an exception, so the failure cases can check that nothing was printed.
        run.out = testing::internal::GetCapturedStdout();
        return run;
    }

private:
    gr::BackendMaker previous_ = nullptr;
};

TEST_F(OfflineViewerTest, StaticRunWritesScreenshotReportAndSummary) {
    test::TempDir dir;
    const Run run =
        View({"--static", "--frames", "3", "--step-ms", "40", "--width", "320", "--height", "240", "--screenshot",
              (dir / "out/view.png").string(), "--report", (dir / "out/view.json").string()});
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_code, 0);
    // The counts only have to be positive, and the render time may be in any decimal or exponent
    // form.
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Loaded melee and tank_1: [1-9][0-9]* terrain triangles, "
                                                     "[1-9][0-9]* vehicle triangles, [1-9][0-9]* source textures\\.\n"
                                                     "Rendered 3 frame\\(s\\) in [0-9.e+-]+ s\\. Clean shutdown\\.\n")))
        << run.out;

    int width = 0, height = 0;
    // DecodePng returns the image size through width and height and one 32-bit value per pixel.
    const std::vector<std::uint32_t> pixels = test::DecodePng(dir / "out/view.png", width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    const std::string report = test::ReadFile(dir / "out/view.json");
    // false asks for the key set of a static run; the moving test below asks for the set with
    // true.
    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(report), test::ViewerReportKeys(false));
    // The report's image_crc32 must match the CRC of the decoded screenshot, which ties the report
    // to the image actually written.
    EXPECT_EQ(test::ReportValue(report, "image_crc32"), std::to_string(test::PixelsCrc32(pixels)));
    EXPECT_EQ(test::ReportValue(report, "frames"), "3");
    EXPECT_EQ(test::ReportValue(report, "movement"), "false");
    EXPECT_EQ(test::ReportValue(report, "physics_ticks"), "0");
}

// A moving run: the input script drives the tank forward, the trace records
// each physics step, and the report gives the movement's state.
TEST_F(OfflineViewerTest, MovingRunDrivesTheTankFromItsInputScript) {
    test::TempDir dir;
    // Following the header's column order, the single line at time 0 sets move to 1 and jet to
    // 0.3.
    test::WriteFile(dir / "drive.txt", "# time_ms turn move strafe jet tilt roll jump\n0 0 1 0 0.3 0 0 0\n");
    // Each call writes its trace and report into its own folder, so two runs can be compared.
    const auto drive = [&](const std::string& name) {
        return View({"--frames", "10", "--step-ms", "100", "--width", "160", "--height", "120", "--input-script",
                     (dir / "drive.txt").string(), "--trace", (dir / name / "trace.jsonl").string(), "--report",
                     (dir / name / "view.json").string()});
    };
    const Run run = drive("first");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_code, 0);
    const std::string report = test::ReadFile(dir / "first/view.json");
    EXPECT_EQ(test::JsonKeyReader::TopLevelKeys(report), test::ViewerReportKeys(true));
    EXPECT_EQ(test::ReportValue(report, "movement"), "true");
    // Frames at t = 40, 140, …, 940: 40 ms of physics on the first, 100 on each other.
    EXPECT_EQ(test::ReportValue(report, "simulation_ms"), "940");
    const std::string ticks = test::ReportValue(report, "physics_ticks");
    const std::string trace = test::ReadFile(dir / "first/trace.jsonl");
    // The trace holds one line per physics tick plus one leading metadata line, hence the minus
    // one.
    EXPECT_EQ(std::to_string(std::count(trace.begin(), trace.end(), '\n') - 1), ticks);
    // The trace must open with the metadata object naming the tank's configuration tables.
    EXPECT_EQ(trace.rfind("{\"metadata\":{\"configuration\":\"tables:tank_jet_fast_react.atbl=", 0), 0u);
    EXPECT_NE(report.find("tank_jet_misc.misc\""), std::string::npos);
    EXPECT_NE(report.find("keymap_tank\""), std::string::npos);
    // Driven forward along +x from the map centre.
    const std::array<float, 3> centre =
        DefaultVehiclePosition(assets::LoadWorldAssets(test::ViewerDemoData(), "melee", "tank_1", 0, {}));
    // vehicle_position is read back from the options after the run: more than 5 units along +x,
    // and within 1 unit of the centre in y.
    EXPECT_GT(run.options.vehicle_position[0], centre[0] + 5.0f);
    EXPECT_NEAR(run.options.vehicle_position[1], centre[1], 1.0f);

    // The same run again gives the same report.
    const Run again = drive("second");
    ASSERT_EQ(again.error, "");
    // With a fixed step the moving run must be deterministic, so the second report must match the
    // first byte for byte.
    EXPECT_EQ(test::ReadFile(dir / "second/view.json"), report);
}

TEST_F(OfflineViewerTest, SetUpFailuresEndTheRunWithTheirText) {
    test::TempDir dir;
    test::WriteFile(dir / "script.txt", "0 0 0 0 0 0 0 0\n");
    // Each argument set must fail during parsing or setup with exactly this message. arguments[1]
    // labels the case because arguments[0] is most often --static.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--static", "--near", "5", "--far", "5"}, "Invalid camera lens"},
        {{"--static", "--near", "0"}, "Invalid camera lens"},
        {{"--static", "--focal", "0"}, "Invalid camera lens"},
        {{"--static", "--matrix", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "--focal", "-1"},
         "Invalid camera lens"},
        {{"--static", "--trace", (dir / "t.jsonl").string()}, "Movement trace/script requires movement mode"},
        {{"--static", "--input-script", (dir / "script.txt").string()}, "Movement trace/script requires movement mode"},
        {{"--static", "--mods-dir", "m"}, "Extension options require multiplayer mode"},
        {{"--static", "--profile", "p.jsonl"}, "--profile requires the multiplayer frame loop"},
        {{"--static", "--camera", "10", "10", "10", "--look-at", "10", "10", "10"}, "Degenerate camera direction"},
        {{"--static", "--renderer", "d3d11"}, "Renderer d3d11 is not available in this build"},
        {{"--static", "--map", "../melee"}, "Expected a single asset name: ../melee"},
        {{"--shape", "scout_1"}, "Local movement currently supports tank_1 and tank_2"},
        {{"--input-script", (dir / "missing.txt").string()}, "Cannot read input script"},
    };
    for (const auto& c : cases) {
        const Run run = View(c.arguments);
        EXPECT_EQ(run.error, c.error) << c.arguments[1];
        // Each failure happens before anything is rendered or summarised, so stdout stays empty.
        EXPECT_EQ(run.out, "");
    }
}

// A world of constant height 5 whose vehicle reaches 2 below its origin.
assets::WorldAssets FlatWorld() {
    assets::WorldAssets world;
    world.land.width = 3;
    world.land.height = 3;
    // A 3 by 3 height grid covering 200 by 100 units, so its centre is (100, 50).
    world.land.extent_x = 200;
    world.land.extent_z = 100;
    world.land.heights.assign(9, 5.0f);
    // The lowest vertex z is -2, which gives the depth below the origin that the vehicle height
    // allows for.
    world.shape.primary_mesh.vertices = {{0, 0, 3}, {1, 0, -2}, {0, 1, 0.5f}};
    return world;
}

TEST(OfflineViewerSetUpTest, VehicleStandsAtTheMapCentreAboveTheGround) {
    assets::WorldAssets world = FlatWorld();
    // The height is the ground height, plus the depth of the lowest vertex below the origin, plus
    // 1 of clearance.
    EXPECT_EQ(DefaultVehiclePosition(world), (std::array<float, 3>{100, 50, 8}));  // 5 + 2 + 1
    world.shape.primary_mesh.vertices = {{0, 0, 3}};                               // nothing below the origin
    // With no vertex below the origin the depth is 0, so the height is 5 + 0 + 1.
    EXPECT_EQ(DefaultVehiclePosition(world), (std::array<float, 3>{100, 50, 6}));
}

TEST(OfflineViewerSetUpTest, CameraLooksAtTheVehicleFromBehindUnlessGiven) {
    CommandLineOptions options;
    options.width = 640;
    options.height = 480;
    const std::array<float, 3> vehicle{100, 200, 10};
    const auto eyeOf = [](const Camera& camera) {
        const std::array<double, 3> eye = camera.Eye();
        return std::array<long, 3>{std::lround(eye[0] * 1000), std::lround(eye[1] * 1000), std::lround(eye[2] * 1000)};
    };
    // The default camera sits behind and above the vehicle, offset (-38, -48, +28) from (100, 200,
    // 10), with focal length 0.75 of the width.
    Camera camera = ViewerCamera(options, vehicle);
    EXPECT_EQ(eyeOf(camera), (std::array<long, 3>{62000, 152000, 38000}));
    EXPECT_EQ(camera.focal, 480.0);  // 0.75 x width
    options.camouflage_preview = 1;
    // The camouflage preview uses a closer viewpoint, offset (-22, -28, +20) from the vehicle.
    EXPECT_EQ(eyeOf(ViewerCamera(options, vehicle)), (std::array<long, 3>{78000, 172000, 30000}));

    // Each *_set flag makes ViewerCamera take that part from the options. The near and far planes
    // are taken as given even without a flag.
    options.camera_set = 1;
    options.camera_position[0] = 0;
    options.camera_position[1] = 0;
    options.camera_position[2] = 50;
    options.focal_set = 1;
    options.camera.focal = 100;
    options.center_set = 1;
    options.camera.center_x = 1;
    options.camera.center_y = 2;
    options.camera.near_plane = 0.5f;
    options.camera.far_plane = 900.0f;
    camera = ViewerCamera(options, vehicle);
    EXPECT_EQ(eyeOf(camera), (std::array<long, 3>{0, 0, 50000}));
    EXPECT_EQ(camera.focal, 100.0);
    EXPECT_EQ(camera.center_x, 1.0);
    EXPECT_EQ(camera.center_y, 2.0);
    EXPECT_EQ(camera.near_plane, 0.5f);
    EXPECT_EQ(camera.far_plane, 900.0f);

    options.matrix_set = 1;  // the whole camera as given, focal included
    options.camera.right = {1, 0, 0, 0};
    options.camera.forward = {0, 1, 0, 0};
    options.camera.up = {0, 0, 1, -7};
    camera = ViewerCamera(options, vehicle);
    EXPECT_EQ(camera.up[3], -7.0);
    EXPECT_EQ(camera.focal, 100.0);
}

TEST(ViewerFrameTest, FrameTimeFollowsTheStepOrTheClock) {
    // With a step, frame n runs at step × n + 40 ms whatever the clock says. With step 0 the frame
    // time is the elapsed ticks, computed modulo 2^32, so 5 - 0xFFFFFFF0 gives 21.
    EXPECT_EQ(ViewerFrameTime(0, 20, 99999, 0), 40u);
    EXPECT_EQ(ViewerFrameTime(7, 20, 99999, 0), 180u);  // 20 n + 40
    EXPECT_EQ(ViewerFrameTime(7, 0, 1040, 1000), 40u);
    EXPECT_EQ(ViewerFrameTime(7, 0, 5, 0xFFFFFFF0u), 21u);  // across the tick count's wrap
}

// Every case expects clamp((event_tick - start_tick) + (target - t), simulation_ms, target), with
// the tick difference taken modulo 2^32. For example, 100 + (200 - 140) = 160, while an event
// exactly at the start gives 60, which is raised to simulation_ms = 100.
TEST(ViewerFrameTest, InputEventsCountWithinTheFramesPhysicsSteps) {
    const struct {
        std::uint32_t event_tick, start_tick, t;
        std::uint64_t simulation_ms, target, time;
    } cases[] = {
        {1100, 1000, 140, 100, 200, 160},  // 100 ms after the start, moved on by target - t
        {1000, 1000, 140, 100, 200, 100},  // before the steps: at their start
        {2000, 1000, 140, 100, 200, 200},  // after them: at their end
        {5, 0xFFFFFFF0u, 21, 0, 40, 40},   // across the tick count's wrap: 21 + 19
        {0xFFFFFFFFu, 0xFFFFFFF0u, 21, 0, 40, 34},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InputEventTime(c.event_tick, c.start_tick, c.t, c.simulation_ms, c.target), c.time) << c.event_tick;
    }
}

// The cycle lasts 14000 ms. Hover falls from 12 to 0 over the first 2000 ms at 0.006 per ms, so t
// = 1999 gives 0.006. The vehicle is landed from 2000 to 8999 ms, hover climbs back to 12 by 11000
// and holds there, and 15000 repeats 1000.
TEST(ViewerFrameTest, CamouflagePreviewCycle) {
    const struct {
        std::uint32_t t;
        bool landed;
        float hover;
    } cases[] = {
        {0, false, 12.0f},     {1000, false, 6.0f},   {1999, false, 0.006f}, {2000, true, 0.0f},
        {5000, true, 0.0f},    {8999, true, 0.0f},    {9000, false, 0.0f},   {10000, false, 6.0f},
        {11000, false, 12.0f}, {13999, false, 12.0f}, {14000, false, 12.0f}, {15000, false, 6.0f},
    };
    for (const auto& c : cases) {
        const PreviewPhase phase = CamouflagePreviewPhase(c.t);
        EXPECT_EQ(phase.landed, c.landed) << c.t;
        EXPECT_FLOAT_EQ(phase.hover, c.hover) << c.t;
    }
}

// Speed is shown with one decimal, while drive and hover are truncated percentages: 0.109 gives
// 10% and 0.426 gives 42%.
TEST(ViewerFrameTest, Titles) {
    EXPECT_EQ(MovementTitle(12.34f, 0.5f, 0.109f),
              "Quarrix | speed 12.3 | drive 50% | hover 10% | F2 camera | Escape close");
    EXPECT_EQ(MovementTitle(0.05f, 1.0f, 0.0f),
              "Quarrix | speed 0.1 | drive 100% | hover 0% | F2 camera | Escape close");
    EXPECT_EQ(PreviewTitle(true, 0.426f, true),
              "Camouflage preview | Landed | 42% | C: camouflage ON | 14-second cycle | Escape closes");
    EXPECT_EQ(PreviewTitle(false, 0.0f, false),
              "Camouflage preview | Airborne | 0% | C: camouflage OFF | 14-second cycle | Escape closes");
}

}  // namespace
}  // namespace quarrix::client
