#include "renderer/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ge::renderer {
namespace {

using environment::Vector;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const Vector& actual, const Vector& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(EulerRotation, ZeroAnglesGiveTheIdentity) {
    EXPECT_EQ(EulerRotation({0.0f, 0.0f, 0.0f}), (Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
}

TEST(EulerRotation, TurnsPointsAboutEachAxis) {
    struct Case {
        Vector roll_pitch_yaw;
        Vector point;
        Vector expected;
    };
    const Case cases[] = {
        {{0, 0, kHalfPi}, {1, 0, 0}, {0, 1, 0}},   // yaw turns +x toward +y
        {{kHalfPi, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // roll turns +y toward +z
        {{0, kHalfPi, 0}, {1, 0, 0}, {0, 0, -1}},  // pitch turns +x down
        {{0, kHalfPi, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll_pitch_yaw.x << " " << c.roll_pitch_yaw.y << " " << c.roll_pitch_yaw.z);
        ExpectNear(Rotate(EulerRotation(c.roll_pitch_yaw), c.point), c.expected);
    }
}

TEST(EulerRotation, AppliesRollThenPitchThenYaw) {
    // Rz(yaw) * Ry(pitch) * Rx(roll): roll first. Rolling +y up to +z, then
    // pitching +z forward to +x, then yawing +x to +y ends at +y.
    ExpectNear(Rotate(EulerRotation({kHalfPi, kHalfPi, kHalfPi}), {0, 1, 0}), {0, 1, 0});
    // Against the closed form for arbitrary angles.
    const float r = 0.3f, p = -1.1f, y = 2.5f;
    const Matrix3 m = EulerRotation({r, p, y});
    EXPECT_NEAR(m.At(0, 1), std::cos(y) * std::sin(p) * std::sin(r) - std::sin(y) * std::cos(r), 1e-6f);
    EXPECT_NEAR(m.At(1, 2), std::sin(y) * std::sin(p) * std::cos(r) - std::cos(y) * std::sin(r), 1e-6f);
    EXPECT_NEAR(m.At(2, 0), -std::sin(p), 1e-6f);
    EXPECT_NEAR(m.At(2, 1), std::cos(p) * std::sin(r), 1e-6f);
}

TEST(Rotate, MultipliesRowsByTheVector) {
    const Matrix3 m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    EXPECT_EQ(Rotate(m, {1, 0, -1}), (Vector{-2, -2, -2}));
    EXPECT_EQ(Rotate(m, {0, 1, 0}), (Vector{2, 5, 8}));
}

TEST(CubeFaceDirection, FollowsTheCubeFaceTable) {
    struct Case {
        std::uint32_t face;
        Vector expected;  // at u = 0.25, v = 0.5
    };
    const Case cases[] = {
        {0, {1, -0.5f, -0.25f}}, {1, {-1, -0.5f, 0.25f}}, {2, {0.25f, 1, 0.5f}}, {3, {0.25f, -1, -0.5f}},
        {4, {0.25f, -0.5f, 1}},  {5, {-0.25f, -0.5f, -1}}, {7, {-0.25f, -0.5f, -1}},  // any other face is -z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(CubeFaceDirection(c.face, 0.25f, 0.5f), c.expected);
    }
    EXPECT_EQ(CubeFaceDirection(0, 0.0f, 0.0f), (Vector{1, 0, 0}));
}

}  // namespace
}  // namespace ge::renderer
