// The frame's helpers: the bomb sight's terrain pick, number text, output
// folders and the bug report's screenshot size.
#include <gtest/gtest.h>

#include <cmath>

#include "app/frame_helpers.h"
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

}  // namespace
}  // namespace quarrix::client
