#include "session/quaternion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

// The largest difference between two matrices' entries.
double Apart(const physics::Mat3& a, const physics::Mat3& b) {
    const double d[9] = {a.m00 - b.m00, a.m01 - b.m01, a.m02 - b.m02, a.m10 - b.m10, a.m11 - b.m11,
                         a.m12 - b.m12, a.m20 - b.m20, a.m21 - b.m21, a.m22 - b.m22};
    double worst = 0.0;
    for (const double v : d) worst = std::max(worst, std::fabs(v));
    return worst;
}

TEST(Quaternion, ExactRotations) {
    EXPECT_EQ(QuaternionFromEuler({0, 0, 0}), (Quaternion{1, 0, 0, 0}));
    // Half a turn about x: rows (1, 0, 0), (0, -1, 0), (0, 0, -1).
    physics::Mat3 flip;
    flip.m11 = -1.0;
    flip.m22 = -1.0;
    EXPECT_EQ(MatrixFromQuaternion({0, 1, 0, 0}), flip);
    // (½, ½, ½, ½) turns x to y, y to z and z to x.
    physics::Mat3 cycle;
    cycle.m00 = 0.0, cycle.m01 = 0.0, cycle.m02 = 1.0;
    cycle.m10 = 1.0, cycle.m11 = 0.0, cycle.m12 = 0.0;
    cycle.m20 = 0.0, cycle.m21 = 1.0, cycle.m22 = 0.0;
    EXPECT_EQ(MatrixFromQuaternion({0.5f, 0.5f, 0.5f, 0.5f}), cycle);
    EXPECT_EQ(NormalizeQuaternion({2, 0, 0, 0}), (Quaternion{1, 0, 0, 0}));
    EXPECT_EQ(NormalizeQuaternion({0, 0, -3, 4}), (Quaternion{0, 0, -0.6f, 0.8f}));
    EXPECT_EQ(MultiplyQuaternions({0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 0, 0}), (Quaternion{0.5f, 0.5f, 0.5f, 0.5f}));
    // i ⊗ j = k.
    EXPECT_EQ(MultiplyQuaternions({0, 1, 0, 0}, {0, 0, 1, 0}), (Quaternion{0, 0, 0, 1}));
}

TEST(Quaternion, AgreesWithTheEulerMatrix) {
    const physics::Vec3 angles[] = {{0.1f, 0.2f, 0.3f}, {-1.2f, 0.7f, 2.9f}, {3.0f, -1.5f, -0.4f}};
    for (const physics::Vec3& a : angles) {
        EXPECT_LT(Apart(MatrixFromQuaternion(QuaternionFromEuler(a)), physics::EulerToMatrix(a)), 1e-6);
        // Applying a then b is the matrix product.
        const physics::Vec3 b{0.5f, -0.25f, 1.0f};
        physics::Mat3 ab = physics::EulerToMatrix(a);
        physics::Mat3 bt = physics::EulerToMatrix(b);
        // ab = A·B = A·(Bᵀ)ᵀ
        std::swap(bt.m01, bt.m10), std::swap(bt.m02, bt.m20), std::swap(bt.m12, bt.m21);
        ab.MultiplyTransposedInPlace(bt);
        EXPECT_LT(Apart(MatrixFromQuaternion(MultiplyQuaternions(QuaternionFromEuler(a), QuaternionFromEuler(b))), ab),
                  1e-6);
    }
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
    const Quaternion identity{1, 0, 0, 0};
    const Quaternion quarter = QuaternionFromEuler({0, 0, 1.5707964f});
    EXPECT_EQ(SlerpQuaternion(identity, quarter, 0.0f), identity);
    EXPECT_EQ(SlerpQuaternion(identity, {2, 0, 0, 0}, 0.5f), identity);
    // Half way to a quarter turn about z is an eighth of a turn.
    const Quaternion eighth = SlerpQuaternion(identity, quarter, 0.5f);
    EXPECT_LT(Apart(MatrixFromQuaternion(eighth), physics::EulerToMatrix({0, 0, 0.78539819f})), 1e-6);
    // -q is the same rotation: the slerp goes the short way all the same.
    const Quaternion negated{-quarter.w, -quarter.x, -quarter.y, -quarter.z};
    const Quaternion same = SlerpQuaternion(identity, negated, 0.5f);
    EXPECT_LT(Apart(MatrixFromQuaternion(same), MatrixFromQuaternion(eighth)), 1e-6);
    EXPECT_GT(same.w, 0.0f);
}

TEST(Quaternion, ZeroLengthIsRefused) {
    EXPECT_THAT([] { NormalizeQuaternion({0, 0, 0, 0}); },
                ThrowsMessage<std::runtime_error>("Invalid presentation quaternion"));
    EXPECT_THAT([] { SlerpQuaternion({1, 0, 0, 0}, {0, 0, 0, 0}, 0.5f); },
                ThrowsMessage<std::runtime_error>("Invalid presentation quaternion"));
    EXPECT_THAT([] { MultiplyQuaternions({0, 0, 0, 0}, {1, 0, 0, 0}); },
                ThrowsMessage<std::runtime_error>("Invalid presentation quaternion"));
}

}  // namespace
}  // namespace quarrix::client
