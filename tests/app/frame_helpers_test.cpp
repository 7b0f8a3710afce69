// The frame's helpers: the bomb sight's terrain pick, number text, output
// folders, the bug report's screenshot size and the frame's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "app/frame_helpers.h"
#include "png_pixels.h"
#include "support/recording_backend.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// 65 x 65 samples over 640 x 640 units of rolling hills.
assets::LandGrid Hills() {
    assets::LandGrid land;
    land.width = 65;
    land.height = 65;
    land.extent_x = 640.0f;
    land.extent_z = 640.0f;
    for (std::uint32_t j = 0; j < land.height; ++j) {
        for (std::uint32_t i = 0; i < land.width; ++i) {
            land.heights.push_back(20.0f + 10.0f * std::sin(i * 0.45f) + 5.0f * std::cos(j * 0.31f));
        }
    }
    land.cell_tags.assign(64 * 64, 0);
    return land;
}

// The first crossing from above the ground to below it, marched in steps of
// 1/1024 unit: the reference the pick's 16 bisections must meet.
std::optional<std::array<double, 2>> MarchedCrossing(const assets::LandGrid& land, const Camera& camera, double d) {
    const std::array<double, 3> eye = camera.Eye();
    bool above = false;
    for (double t = 0.0; t <= d; t += 1.0 / 1024.0) {
        const double x = eye[0] + t * camera.forward[0];
        const double y = eye[1] + t * camera.forward[1];
        const double z = eye[2] + t * camera.forward[2];
        if (x < 0 || y < 0 || x > land.extent_x || y > land.extent_z) {
            above = false;
            continue;
        }
        const bool now = z > land.HeightAt(static_cast<float>(x), static_cast<float>(y));
        if (!now && above) return std::array<double, 2>{x, y};
        above = now;
    }
    return std::nullopt;
}

TEST(FrameHelpersTest, TerrainPickMeetsABruteForceMarchAlongTheView) {
    const assets::LandGrid land = Hills();
    struct Case {
        Vec3f eye;
        Vec3f target;
        float distance;
        bool valid;
    };
    const Case cases[] = {
        {{100, 100, 80}, {300, 260, 0}, 1000, true},     // down onto the hills
        {{-60, 320, 60}, {200, 320, 10}, 1000, true},    // from outside the map
        {{100, 100, 80}, {300, 260, 0}, 50, false},      // the ground is beyond the distance
        {{100, 100, 80}, {300, 260, 200}, 1000, false},  // looking up
        {{100, 100, 5}, {150, 150, 400}, 1000, false},   // from under the ground upwards
    };
    for (const Case& c : cases) {
        const Camera camera = Camera::LookAt(c.eye, c.target, 640, 480);
        const TerrainAimPoint pick = PickTerrainAlongView(land, camera, c.distance);
        const auto reference = MarchedCrossing(land, camera, c.distance);
        ASSERT_EQ(pick.valid, c.valid) << c.eye.x << " " << c.eye.z;
        ASSERT_EQ(reference.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_NEAR(pick.x, (*reference)[0], 2e-3);
        EXPECT_NEAR(pick.y, (*reference)[1], 2e-3);
        EXPECT_FLOAT_EQ(pick.height, land.HeightAt(pick.x, pick.y));
    }
}

TEST(FrameHelpersTest, FormatFixedRoundsToTheDecimalsAsked) {
    EXPECT_EQ(FormatFixed(12.345, 0), "12");
    EXPECT_EQ(FormatFixed(99.6, 0), "100");
    EXPECT_EQ(FormatFixed(0.04, 1), "0.0");
    EXPECT_EQ(FormatFixed(-2.26, 1), "-2.3");
}

TEST(FrameHelpersTest, ParentFoldersAreMadeOnlyForAPathWithAFolder) {
    test::TempDir dir;
    CreateParentDirectories(dir / "a" / "b" / "dump.json");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "dump.json"));
    EXPECT_NO_THROW(CreateParentDirectories("dump.json"));
    EXPECT_NO_THROW(CreateParentDirectories(""));
}

TEST(FrameHelpersTest, BugReportScreenshotsFitSixHundredFortyByThreeHundredSixty) {
    struct Case {
        std::uint32_t width, height;
        ImageSize size;
    };
    const Case cases[] = {
        {1920, 1080, {640, 360}}, {1280, 1024, {450, 360}}, {640, 480, {480, 360}},
        {320, 200, {320, 200}},   {5000, 1, {640, 1}},      {1, 5000, {1, 360}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BugReportScreenshotSize(c.width, c.height), c.size) << c.width << "x" << c.height;
    }
}

// The alpha of a frame read back is what its blended draws left in the
// target: the picture written of it is opaque, with the frame's colours.
TEST(FrameHelpersTest, TheFramesPictureIsOpaqueWithTheFramesColours) {
    test::TempDir dir;
    test::RecordingBackend backend(3, 2);
    const std::vector<std::uint32_t> frame = {0x00000000u, 0x80FF0000u, 0x01123456u,
                                              0xFF00FF00u, 0x7F0000FFu, 0xFEABCDEFu};
    backend.SetFramePixels(frame);
    WriteFramePicture(backend, dir / "shots" / "frame.png");
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> written = test::DecodePng(dir / "shots" / "frame.png", width, height);
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(written[i], frame[i] | 0xFF000000u) << i;

    backend.Fail<test::ReadFrameCall>("read back refused");
    EXPECT_THROW(WriteFramePicture(backend, dir / "refused.png"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.png"));
}

}  // namespace
}  // namespace quarrix::client
