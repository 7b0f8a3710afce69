/*
 * Tests Camera::LookAt and Camera::Project. It checks the default intrinsics, how focal length and
 * principal point follow the viewport size, and the axis rows with their translation terms. It
 * also projects points ahead of and behind the eye and checks that directions with no usable basis
 * are refused.
 */
#include "base/camera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace quarrix::client {
namespace {

TEST(CameraTest, DefaultsMatchALookAtOfTheInterfaceScreen) {
    const Camera defaults;
    // A default camera has zero axes but the intrinsics LookAt gives for a 640 by 480 screen.
    EXPECT_EQ(defaults.right, (std::array<double, 4>{}));
    EXPECT_EQ(defaults.focal, 480.0);
    EXPECT_EQ(defaults.center_x, 320.0);
    EXPECT_EQ(defaults.center_y, 240.0);
    EXPECT_EQ(defaults.near_plane, 0.25f);
    EXPECT_EQ(defaults.far_plane, 10000.0f);

    struct Row {
        std::uint32_t width, height;
        double focal, cx, cy;
    };
    // The rows show focal = 0.75 x width and the centre at half of each size: width 640 gives 480
    // and 320, width 1920 gives 1440 and 960, and height moves only center_y.
    for (const Row& row : {Row{640, 480, 480.0, 320.0, 240.0}, Row{640, 360, 480.0, 320.0, 180.0},
                           Row{1920, 1080, 1440.0, 960.0, 540.0}}) {
        const Camera camera = Camera::LookAt({0, 0, 0}, {1, 2, 3}, row.width, row.height);
        EXPECT_EQ(camera.focal, row.focal);
        EXPECT_EQ(camera.center_x, row.cx);
        EXPECT_EQ(camera.center_y, row.cy);
        EXPECT_EQ(camera.near_plane, 0.25f);
        EXPECT_EQ(camera.far_plane, 10000.0f);
    }
}

TEST(CameraTest, AxesAndOffsetsOfAnAxisAlignedView) {
    // From (5, 6, 7) along +y: right is +x, up is +z.
    const Camera camera = Camera::LookAt({5, 6, 7}, {5, 16, 7}, 640, 480);
    // Each row holds a unit axis and, as its fourth entry, minus the eye's coordinate along it
    // (right . (5,6,7) = 5 gives -5), so a dot product with (x, y, z, 1) gives the coordinate
    // relative to the eye.
    EXPECT_EQ(camera.right, (std::array<double, 4>{1, 0, 0, -5}));
    EXPECT_EQ(camera.forward, (std::array<double, 4>{0, 1, 0, -6}));
    EXPECT_EQ(camera.up, (std::array<double, 4>{0, 0, 1, -7}));
    EXPECT_EQ(camera.Eye(), (std::array<double, 3>{5, 6, 7}));

    // 3 right, 20 ahead, 4 up: k = 480 / 20 = 24.
    const ProjectedPoint p = Camera::Project({8, 26, 11}, camera);
    EXPECT_EQ(p.camera_x, 3.0f);
    EXPECT_EQ(p.depth, 20.0f);
    EXPECT_EQ(p.camera_up, 4.0f);
    EXPECT_EQ(p.screen_x, 392.0f);
    EXPECT_EQ(p.screen_y, 144.0f);
    EXPECT_EQ(p.screen_depth, 20.0f);
    EXPECT_EQ(p.inverse_depth, 0.05f);

    // Behind the eye: negative depth, mirrored screen point.
    const ProjectedPoint behind = Camera::Project({8, -14, 11}, camera);
    EXPECT_EQ(behind.depth, -20.0f);
    EXPECT_EQ(behind.screen_x, 248.0f);
    EXPECT_EQ(behind.screen_y, 336.0f);
}

TEST(CameraTest, PointsOnTheAxisProjectToTheCentre) {
    const Camera ahead = Camera::LookAt({0, 0, 0}, {10, 0, 0}, 640, 480);
    const ProjectedPoint p = Camera::Project({10, 0, 0}, ahead);
    EXPECT_EQ(p.screen_x, 320.0f);
    EXPECT_EQ(p.screen_y, 240.0f);
    EXPECT_EQ(p.depth, 10.0f);
    EXPECT_EQ(p.inverse_depth, 0.1f);

    // An oblique view: the target lands on the centre to float rounding.
    const Camera oblique = Camera::LookAt({-200, -260, 210}, {1280, 1280, 40}, 640, 480);
    const ProjectedPoint target = Camera::Project({1280, 1280, 40}, oblique);
    // The 1e-3 tolerance allows for axes held to float precision at a target about two thousand
    // units away.
    EXPECT_NEAR(target.camera_x, 0.0f, 1e-3f);
    EXPECT_NEAR(target.camera_up, 0.0f, 1e-3f);
    EXPECT_NEAR(target.screen_x, 320.0f, 1e-3f);
    EXPECT_NEAR(target.screen_y, 240.0f, 1e-3f);
    // Unit axes, rounded to float.
    for (const auto* row : {&oblique.right, &oblique.forward, &oblique.up}) {
        EXPECT_NEAR(std::hypot((*row)[0], (*row)[1], (*row)[2]), 1.0, 1e-6);
        // Equality with its own float cast means each component is exactly a float value, though
        // stored as double.
        for (int i = 0; i < 3; ++i) EXPECT_EQ((*row)[i], static_cast<float>((*row)[i]));
    }
}

TEST(CameraTest, DegenerateDirectionsAreRefused) {
    struct Row {
        Vec3f eye, target;
    };
    // A zero direction is refused, and so is looking straight up or down along z, at a distance of
    // 5 as well as 109.
    for (const Row& row : {Row{{1, 2, 3}, {1, 2, 3}}, Row{{0, 0, 0}, {0, 0, 5}}, Row{{4, 4, 9}, {4, 4, -100}}}) {
        EXPECT_THAT([&] { Camera::LookAt(row.eye, row.target, 640, 480); },
                    testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Degenerate camera direction")));
    }
}

}  // namespace
}  // namespace quarrix::client
