#include "session/chase_camera.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrix::client {
namespace {

physics::BodyState At(const physics::Vec3& position, const physics::Vec3& euler = {}) {
    physics::BodyState state;
    state.position = position;
    state.euler = euler;
    state.orientation = physics::EulerToMatrix(euler);
    return state;
}

// 3 × 3 samples 10 apart at height 60: the map spans 0..20, with its border
// tiles -20..40.
physics::Terrain Plateau() {
    return physics::Terrain(3, 3, 10.0f, 10.0f, std::vector<float>(9, 60.0f), "plateau");
}

TEST(ChaseCamera, ResetPlacesTheChaseAtOnce) {
    ChaseCamera camera;
    camera.Reset(4, At({100, 100, 50}), 0.5f);  // 4 % 3 = chase
    EXPECT_EQ(camera.Mode(), ChaseCamera::kChase);
    EXPECT_TRUE(camera.Placed());
    // 0.5 × 44 + 6 = 28 behind, 4.906806 above.
    EXPECT_EQ(camera.Position(), (physics::Vec3{72, 100, 50 + 4.906806f}));
    // Close in, the camera stays 9.813613 behind.
    camera.Reset(1, At({0, 0, 0}), 0.0f);
    EXPECT_EQ(camera.Position().x, -9.813613f);
    // Other modes keep the pose.
    camera.Reset(2, At({500, 500, 500}), 0.5f);
    EXPECT_EQ(camera.Mode(), ChaseCamera::kWorldChase);
    EXPECT_EQ(camera.Position().x, -9.813613f);
}

TEST(ChaseCamera, TheChaseFollowsOverTwoHundredMilliseconds) {
    ChaseCamera camera;
    camera.Reset(1, At({100, 100, 50}), 0.5f);
    // The vehicle moves 40 forward: its chase point from 72 to 112.
    camera.Update(At({140, 100, 50}), nullptr, {}, 0.5f, 0.0f, 100.0, 640, 480);
    EXPECT_EQ(camera.Position().x, 92.0f);
    camera.Update(At({140, 100, 50}), nullptr, {}, 0.5f, 0.0f, 250.0, 640, 480);
    EXPECT_EQ(camera.Position().x, 112.0f);
}

TEST(ChaseCamera, TheChaseStaysAboveTheGroundOverTheMapAndItsBorder) {
    struct Case {
        const char* name;
        physics::Vec3 vehicle;
        float expected_z;
    };
    const Case cases[] = {
        // The chase point x = 10 - 28 = -18 lies over the border tiles.
        {"over the border tiles", {10, 10, 50}, 64.5f},
        // x = 100 - 28 = 72 lies beyond them: no lift.
        {"beyond them", {100, 10, 50}, 50 + 4.906806f},
        {"high enough already", {10, 10, 70}, 70 + 4.906806f},
    };
    const physics::Terrain ground = Plateau();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseCamera camera;
        camera.Reset(1, At(c.vehicle), 0.5f);
        camera.Update(At(c.vehicle), &ground, {}, 0.5f, 0.0f, 16.0, 640, 480);
        EXPECT_EQ(camera.Position().z, c.expected_z);
    }
}

TEST(ChaseCamera, EyeAndWorldChaseViews) {
    ChaseCamera eye;
    const Camera view = eye.Update(At({10, 20, 30}), nullptr, {1, 0, 2}, 0.5f, 0.0f, 16.0, 640, 480);
    // The eye at (11, 20, 32) looking along x; right is -y.
    EXPECT_EQ(view.forward, (std::array<double, 4>{1, 0, 0, -11}));
    EXPECT_EQ(view.right, (std::array<double, 4>{0, -1, 0, 20}));
    EXPECT_EQ(view.up, (std::array<double, 4>{0, 0, 1, -32}));
    EXPECT_EQ(view.center_x, 320.0);
    EXPECT_EQ(view.center_y, 240.0);
    // The widest view: a focal length of 0.4 × the width.
    EXPECT_NEAR(view.focal, 256.0, 1e-3);
    // Full zoom: 5 degrees.
    const Camera zoomed = eye.Update(At({10, 20, 30}), nullptr, {}, 0.5f, 1.0f, 16.0, 640, 480);
    EXPECT_NEAR(zoomed.focal, 320.0 / 0.0436609416, 0.05);

    // The world chase sits behind along x and does not turn with the vehicle.
    ChaseCamera world;
    world.Reset(2, At({0, 0, 0}), 0.5f);
    const Camera behind = world.Update(At({100, 100, 50}, {0, 0, 1.0f}), nullptr, {}, 0.5f, 0.0f, 16.0, 640, 480);
    EXPECT_EQ(world.Position(), (physics::Vec3{72, 100, 50 + 2.4534032f}));
    EXPECT_EQ(behind.forward[0], 1.0);
    EXPECT_EQ(behind.forward[1], 0.0);
}

}  // namespace
}  // namespace quarrix::client
