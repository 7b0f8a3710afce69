#include "physics/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrix::physics {
namespace {

constexpr float kFullTurn = 6.2831855f;

void ExpectNear(const Vec3& got, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST(VectorMath, InPlaceOperationsChangeTheirArgumentAndReturnIt) {
    Vec3 v{1.0f, 2.0f, 4.0f};
    EXPECT_EQ(ScaleInPlace(v, 2.0f), (Vec3{2.0f, 4.0f, 8.0f}));
    EXPECT_EQ(DivideInPlace(v, 4.0f), (Vec3{0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(AddInPlace(v, {1.0f, 1.0f, 1.0f}), (Vec3{1.5f, 2.0f, 3.0f}));
    EXPECT_EQ(SubtractInPlace(v, {1.5f, 2.0f, 3.0f}), (Vec3{}));
    EXPECT_EQ(v, (Vec3{}));
    // Division multiplies by the float reciprocal: 1/3 rounds before the product.
    Vec3 w{3.0f, 0.0f, 0.0f};
    DivideInPlace(w, 3.0f);
    EXPECT_EQ(w.x, 3.0f * (1.0f / 3.0f));
}

TEST(VectorMath, NegateFlipsTheSignOfZero) {
    const Vec3 n = Negate({0.0f, -0.0f, 1.0f});
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_FALSE(std::signbit(n.y));
    EXPECT_EQ(n.z, -1.0f);
}

TEST(VectorMath, ProductsAndLengths) {
    EXPECT_EQ(Dot({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}), 32.0f);
    EXPECT_EQ(Cross({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), (Vec3{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(LengthSquared({3.0f, 4.0f, 12.0f}), 169.0f);
    EXPECT_EQ(Length({3.0f, 4.0f, 12.0f}), 13.0f);
    EXPECT_EQ(NormalizeOr({0.0f, 0.0f, 5.0f}, {1.0f, 0.0f, 0.0f}), (Vec3{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(NormalizeOr({1e-9f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}), (Vec3{0.0f, 2.0f, 0.0f}));
}

TEST(VectorMath, MatrixProductsRoundEachComponentToFloat) {
    Mat3 m;
    m.m00 = 0.1;  // not a float value: the product is formed in double
    const Vec3 v = m.Transform({3.0f, 1.0f, 0.0f});
    EXPECT_EQ(v.x, static_cast<float>(0.1 * 3.0));
    EXPECT_EQ(v.y, 1.0f);
    Mat3 r = EulerToMatrix({0.3f, -0.2f, 1.1f});
    const Vec3 p{1.0f, 2.0f, 3.0f};
    ExpectNear(r.TransformTransposed(r.Transform(p)), p, 1e-5f);
}

TEST(VectorMath, MultiplyTransposedRoundsTheSecondMatrixFirst) {
    Mat3 m;  // identity: M·Nᵀ is Nᵀ, each entry of N rounded to float
    Mat3 n;
    n.m01 = 0.1;
    n.m10 = 0.2;
    m.MultiplyTransposedInPlace(n);
    EXPECT_EQ(m.m10, static_cast<double>(0.1f));
    EXPECT_EQ(m.m01, static_cast<double>(0.2f));
    EXPECT_EQ(m.m00, 1.0);
}

TEST(VectorMath, EulerRoundTripsAndWraps) {
    EXPECT_EQ(MatrixToEuler(Mat3{}), (Vec3{0.0f, 0.0f, 0.0f}));
    ExpectNear(MatrixToEuler(EulerToMatrix({0.1f, 0.2f, 0.3f})), {0.1f, 0.2f, 0.3f}, 1e-6f);
    const Vec3 wrapped = MatrixToEuler(EulerToMatrix({-0.1f, 0.0f, 0.0f}));
    EXPECT_NEAR(wrapped.x, -0.1f + kFullTurn, 1e-6f);
    // Straight up: the yaw is folded into the roll.
    const Vec3 up = MatrixToEuler(EulerToMatrix({0.0f, -1.5707964f, 0.0f}));
    EXPECT_EQ(up.z, 0.0f);
}

TEST(VectorMath, WrapAngle) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{30000.0f, 0.0f},           {-30000.0f, 0.0f},        {kFullTurn, kFullTurn},
                          {-1.0f, -1.0f + kFullTurn}, {7.0f, 7.0f - kFullTurn}, {1.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_EQ(WrapAngle(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(WrapAngle(std::numeric_limits<float>::quiet_NaN())));
}

TEST(VectorMath, AxisAngleMatrixIsTheTransposedRotation) {
    EXPECT_EQ(AxisAngleMatrix({0.0f, 0.0f, 1e-6f}), Mat3{});
    const Mat3 m = AxisAngleMatrix({0.0f, 0.0f, 1.5707964f});  // a quarter turn about z
    // The usual rotation maps x to y; its transpose maps x to -y.
    ExpectNear(m.Transform({1.0f, 0.0f, 0.0f}), {0.0f, -1.0f, 0.0f}, 1e-6f);
}

TEST(VectorMath, RotateByEulerMatchesTheMatrixAndInverts) {
    const Vec3 euler{0.4f, -0.3f, 2.0f};
    const Vec3 v{1.0f, -2.0f, 0.5f};
    ExpectNear(RotateByEuler(v, euler), EulerToMatrix(euler).Transform(v), 1e-5f);
    ExpectNear(InverseRotateByEuler(RotateByEuler(v, euler), euler), v, 1e-5f);
    ExpectNear(RotateByEuler({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5707964f}), {0.0f, 1.0f, 0.0f}, 1e-6f);
}

}  // namespace
}  // namespace quarrix::physics
