/*
 * Implements the vector helpers and the rotations between Euler angles, axis-angle vectors and
 * double matrices, rounding at the points the header names. Every rotation takes its sines and
 * cosines from Cos and Sin rounded to float through CosF and SinF. The per-axis turns apply them
 * to float vectors, and the matrix builders store them as double entries. InverseEulerRotation
 * keeps the six rounded values that InverseRotateByEuler would form, so its Apply repeats the same
 * three turns and gives the same bits.
 */
#include "physics/vector_math.h"

#include <cmath>
#include <initializer_list>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

constexpr float kFullTurn = 6.2831855f;  // 2·pi rounded to float

float CosF(float angle) {
    return static_cast<float>(Cos(angle));
}
float SinF(float angle) {
    return static_cast<float>(Sin(angle));
}

// Rotations about one axis by an angle of the given cosine and sine, single
// precision.
Vec3 TurnX(const Vec3& v, float c, float s) {
    // Right-handed turns: with c = 0 and s = 1, TurnX takes (0,1,0) to (0,0,1), TurnY takes
    // (1,0,0) to (0,0,-1) and TurnZ takes (1,0,0) to (0,1,0); each product and sum rounds in
    // float.
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3 TurnY(const Vec3& v, float c, float s) {
    return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}
Vec3 TurnZ(const Vec3& v, float c, float s) {
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
Vec3 RotateX(const Vec3& v, float angle) {
    return TurnX(v, CosF(angle), SinF(angle));
}
Vec3 RotateY(const Vec3& v, float angle) {
    return TurnY(v, CosF(angle), SinF(angle));
}
Vec3 RotateZ(const Vec3& v, float angle) {
    return TurnZ(v, CosF(angle), SinF(angle));
}

float RoundedDot(double a0, double a1, double a2, const Vec3& v) {
    // Float components widen exactly, so the three products and their sum are formed in double and
    // rounded once, as Transform and TransformTransposed promise.
    return static_cast<float>(a0 * v.x + a1 * v.y + a2 * v.z);
}

}  // namespace

Vec3 ScaleInPlace(Vec3& v, float s) {
    return v *= s;
}

Vec3 DivideInPlace(Vec3& v, float s) {
    return v *= 1.0f / s;
}

Vec3 AddInPlace(Vec3& a, const Vec3& b) {
    return a += b;
}

Vec3 SubtractInPlace(Vec3& a, const Vec3& b) {
    return a -= b;
}

Vec3 Negate(const Vec3& v) {
    return {-v.x, -v.y, -v.z};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float LengthSquared(const Vec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float Length(const Vec3& v) {
    return Sqrt(LengthSquared(v));
}

float LengthRoundedFromDouble(const Vec3& v) {
    // A float's square has at most 48 significant bits and is exact in double, so only the sum and
    // the root round before the cast.
    return static_cast<float>(
        Sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z));
}

float FixedToFloat(std::int32_t value) {
    // The int widens to double exactly and the scale by 2^-16 is exact, so only the cast rounds:
    // 98304 gives 1.5.
    return static_cast<float>(value * 0x1p-16);
}

Vec3 NormalizeOr(const Vec3& v, const Vec3& fallback) {
    float length = Length(v);
    // The negated test also sends a NaN length to the fallback.
    if (!(length > 1e-8f)) return fallback;
    return v * (1.0f / length);
}

Vec3 Mat3::Transform(const Vec3& v) const {
    return {RoundedDot(m00, m01, m02, v), RoundedDot(m10, m11, m12, v), RoundedDot(m20, m21, m22, v)};
}

Vec3 Mat3::TransformTransposed(const Vec3& v) const {
    return {RoundedDot(m00, m10, m20, v), RoundedDot(m01, m11, m21, v), RoundedDot(m02, m12, m22, v)};
}

void Mat3::MultiplyTransposedInPlace(const Mat3& n) {
    const double nf[3][3] = {{static_cast<float>(n.m00), static_cast<float>(n.m01), static_cast<float>(n.m02)},
                             {static_cast<float>(n.m10), static_cast<float>(n.m11), static_cast<float>(n.m12)},
                             {static_cast<float>(n.m20), static_cast<float>(n.m21), static_cast<float>(n.m22)}};
    const double rows[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    double out[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Row i of M dotted with row j of N is entry (i,j) of M·Nᵀ. Both matrices were copied
            // before any write, so passing *this gives M·Mᵀ.
            out[i][j] = static_cast<float>(rows[i][0] * nf[j][0] + rows[i][1] * nf[j][1] + rows[i][2] * nf[j][2]);
        }
    }
    m00 = out[0][0], m01 = out[0][1], m02 = out[0][2];
    m10 = out[1][0], m11 = out[1][1], m12 = out[1][2];
    m20 = out[2][0], m21 = out[2][1], m22 = out[2][2];
}

Mat3 EulerToMatrix(const Vec3& euler) {
    // The float sines and cosines widen to double, and the products below stay unrounded in
    // double.
    const double cx = CosF(euler.x), sx = SinF(euler.x);
    const double cy = CosF(euler.y), sy = SinF(euler.y);
    const double cz = CosF(euler.z), sz = SinF(euler.z);
    Mat3 m;
    m.m00 = cz * cy;
    m.m01 = cz * sy * sx - sz * cx;
    m.m02 = cz * cx * sy + sz * sx;
    m.m10 = sz * cy;
    m.m11 = sy * sx * sz + cz * cx;
    m.m12 = sy * cx * sz - cz * sx;
    m.m20 = -sy;
    m.m21 = cy * sx;
    m.m22 = cy * cx;
    return m;
}

float WrapAngle(float angle) {
    // The bound keeps the loops to about 3200 passes and sends infinities to 0. NaN fails every
    // comparison and passes through. The result can equal kFullTurn, as when a tiny negative angle
    // plus kFullTurn rounds to it.
    if (angle > 20000.0f || angle < -20000.0f) return 0.0f;
    while (angle < 0.0f) angle += kFullTurn;
    while (angle > kFullTurn) angle -= kFullTurn;
    return angle;
}

Vec3 MatrixToEuler(const Mat3& m) {
    // For Rz·Ry·Rx, m00 = cos z·cos y and m10 = sin z·cos y, so c = |cos y|.
    const double c = Sqrt(m.m10 * m.m10 + m.m00 * m.m00);
    double x, z;
    if (c > 0x1p-19) {
        z = Atan2(m.m10, m.m00);
        x = Atan2(m.m21, m.m22);
    } else {  // looking straight up or down
        // With cos y near 0, x and z turn about the same axis. Taking z = 0 leaves m11 = cos x and
        // m12 = -sin x.
        z = 0.0;
        x = Atan2(-m.m12, m.m11);
    }
    // A non-negative second argument keeps y in [-pi/2, pi/2] before wrapping, so a negative y
    // wraps into the last quarter turn.
    const double y = Atan2(-m.m20, c);
    return {WrapAngle(static_cast<float>(x)), WrapAngle(static_cast<float>(y)), WrapAngle(static_cast<float>(z))};
}

Mat3 AxisAngleMatrix(const Vec3& r) {
    const float theta = LengthRoundedFromDouble(r);
    if (theta <= 1e-5f) return Mat3{};
    const auto inverse = static_cast<float>(1.0 / theta);
    // r.x·inverse is a float product, so the unit axis rounds to float before it widens. The
    // entries below are the transpose of the usual axis-angle matrix, each rounded by f.
    const double ax = r.x * inverse, ay = r.y * inverse, az = r.z * inverse;
    const double c = CosF(theta);
    const double s = SinF(theta);
    const double t = 1.0 - c;
    auto f = [](double v) -> double { return static_cast<float>(v); };
    Mat3 m;
    m.m00 = f(ax * ax * t + c);
    m.m01 = f(s * az + ay * ax * t);
    m.m02 = f(az * ax * t - s * ay);
    m.m10 = f(ay * ax * t - s * az);
    m.m11 = f(ay * ay * t + c);
    m.m12 = f(s * ax + az * ay * t);
    m.m20 = f(s * ay + az * ax * t);
    m.m21 = f(az * ay * t - s * ax);
    m.m22 = f(az * az * t + c);
    return m;
}

Vec3 RotateByEuler(const Vec3& v, const Vec3& euler) {
    return RotateZ(RotateY(RotateX(v, euler.x), euler.y), euler.z);
}

Vec3 InverseRotateByEuler(const Vec3& v, const Vec3& euler) {
    return RotateX(RotateY(RotateZ(v, -euler.z), -euler.y), -euler.x);
}

InverseEulerRotation::InverseEulerRotation(const Vec3& euler)
    : cz_(CosF(-euler.z)),
      sz_(SinF(-euler.z)),
      cy_(CosF(-euler.y)),
      sy_(SinF(-euler.y)),
      cx_(CosF(-euler.x)),
      sx_(SinF(-euler.x)) {}

Vec3 InverseEulerRotation::Apply(const Vec3& v) const {
    return TurnX(TurnY(TurnZ(v, cz_, sz_), cy_, sy_), cx_, sx_);
}

bool IsFinite(const Mat3& m) {
    for (const double e : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22}) {
        if (!std::isfinite(e)) return false;
    }
    return true;
}

}  // namespace quarrix::physics
