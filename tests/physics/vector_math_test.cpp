#include "physics/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reference_math.h"

namespace quarrix::physics {
namespace {

namespace ref = reference;

constexpr float kFullTurn = 6.2831855f;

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
    const Vec3 euler{0.3f, -0.2f, 1.1f};
    const Mat3 r = EulerToMatrix(euler);
    EXPECT_EQ(r, ref::EulerToMatrix(euler));
    const Vec3 p{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(r.Transform(p), ref::Transform(r, p));
    EXPECT_EQ(r.TransformTransposed(r.Transform(p)), ref::TransformTransposed(r, ref::Transform(r, p)));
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
    const Vec3 small{0.1f, 0.2f, 0.3f};
    EXPECT_EQ(MatrixToEuler(EulerToMatrix(small)), ref::MatrixToEuler(ref::EulerToMatrix(small)));
    const Vec3 wrapped = MatrixToEuler(EulerToMatrix({-0.1f, 0.0f, 0.0f}));
    EXPECT_EQ(wrapped.x, ref::MatrixToEuler(ref::EulerToMatrix({-0.1f, 0.0f, 0.0f})).x);
    // x = atan2(m21, m22) = atan2(sin, cos) of -0.1 as floats, plus a whole turn.
    EXPECT_EQ(wrapped.x, static_cast<float>(Atan2(ref::SinF(-0.1f), ref::CosF(-0.1f))) + kFullTurn);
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
    EXPECT_EQ(m, ref::AxisAngleMatrix({0.0f, 0.0f, 1.5707964f}));
    // The usual rotation maps x to y; its transpose maps x to -y: m01 = sin, m10 = -sin.
    EXPECT_EQ(m.m00, static_cast<float>(Cos(1.5707964f)));  // -4.371139e-08
    EXPECT_EQ(m.m10, -1.0);
    EXPECT_EQ(m.m01, 1.0);
    EXPECT_EQ(m.m22, 1.0);
    const Mat3 tilted = AxisAngleMatrix({0.3f, -0.4f, 1.2f});
    EXPECT_EQ(tilted, ref::AxisAngleMatrix({0.3f, -0.4f, 1.2f}));
}

TEST(VectorMath, RotateByEulerMatchesTheMatrixAndInverts) {
    const Vec3 euler{0.4f, -0.3f, 2.0f};
    const Vec3 v{1.0f, -2.0f, 0.5f};
    EXPECT_EQ(RotateByEuler(v, euler), ref::RotateByEuler(v, euler));
    EXPECT_EQ(InverseRotateByEuler(RotateByEuler(v, euler), euler),
              ref::InverseRotateByEuler(ref::RotateByEuler(v, euler), euler));
    // A quarter turn about z in single precision: cos(1.5707964f) is -4.371139e-08.
    const float c = static_cast<float>(Cos(1.5707964f));
    EXPECT_EQ(RotateByEuler({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5707964f}), (Vec3{c, 1.0f, 0.0f}));
}

}  // namespace
}  // namespace quarrix::physics
