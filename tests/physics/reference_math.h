#pragma once
// Reference forms of the physics' rotation arithmetic for exact-bit tests,
// written from the rounding rules (where products are formed in double, where
// results are rounded to float) independently of the library's code. They use
// the library's scalar functions (Sin, Cos, Atan2), which scalar_math_test
// checks against correctly rounded values.

#include <array>

#include "physics/scalar_math.h"
#include "physics/vector_math.h"

namespace quarrix::physics::reference {

using Rows = std::array<std::array<double, 3>, 3>;

inline Rows ToRows(const Mat3& m) {
    return {{{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}}};
}

inline Mat3 FromRows(const Rows& r) {
    Mat3 m;
    m.m00 = r[0][0], m.m01 = r[0][1], m.m02 = r[0][2];
    m.m10 = r[1][0], m.m11 = r[1][1], m.m12 = r[1][2];
    m.m20 = r[2][0], m.m21 = r[2][1], m.m22 = r[2][2];
    return m;
}

inline float SinF(float a) {
    return static_cast<float>(Sin(static_cast<double>(a)));
}
inline float CosF(float a) {
    return static_cast<float>(Cos(static_cast<double>(a)));
}

// R = Rz·Ry·Rx with sines and cosines rounded to float, products in double.
inline Mat3 EulerToMatrix(const Vec3& e) {
    const double cx = CosF(e.x), sx = SinF(e.x), cy = CosF(e.y), sy = SinF(e.y), cz = CosF(e.z), sz = SinF(e.z);
    return FromRows({{{cz * cy, cz * sy * sx - sz * cx, cz * cx * sy + sz * sx},
                      {sz * cy, sy * sx * sz + cz * cx, sy * cx * sz - cz * sx},
                      {-sy, cy * sx, cy * cx}}});
}

// Row i of M times v: three products and two sums in double, rounded to float.
inline Vec3 Transform(const Mat3& m, const Vec3& v) {
    const Rows r = ToRows(m);
    Vec3 out;
    float* o[3] = {&out.x, &out.y, &out.z};
    for (int i = 0; i < 3; ++i) {
        double sum = r[i][0] * static_cast<double>(v.x);
        sum += r[i][1] * static_cast<double>(v.y);
        sum += r[i][2] * static_cast<double>(v.z);
        *o[i] = static_cast<float>(sum);
    }
    return out;
}

inline Vec3 TransformTransposed(const Mat3& m, const Vec3& v) {
    const Rows r = ToRows(m);
    Rows t{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t[i][j] = r[j][i];
    }
    return Transform(FromRows(t), v);
}

// Beyond ±20000: 0; otherwise brought into [0, 6.2831855] by whole turns.
inline float Wrap(float a) {
    if (a > 20000.0f || a < -20000.0f) return 0.0f;
    while (a < 0.0f) a += 6.2831855f;
    while (a > 6.2831855f) a -= 6.2831855f;
    return a;
}

inline Vec3 MatrixToEuler(const Mat3& m) {
    const double c = Sqrt(m.m10 * m.m10 + m.m00 * m.m00);
    double x = Atan2(-m.m12, m.m11);
    double z = 0.0;
    if (c > 1.9073486328125e-6) {
        z = Atan2(m.m10, m.m00);
        x = Atan2(m.m21, m.m22);
    }
    const double y = Atan2(-m.m20, c);
    return {Wrap(static_cast<float>(x)), Wrap(static_cast<float>(y)), Wrap(static_cast<float>(z))};
}

// The transpose of the rotation by |r| about r; every entry rounded to float.
inline Mat3 AxisAngleMatrix(const Vec3& r) {
    const auto theta = static_cast<float>(
        Sqrt(static_cast<double>(r.x) * r.x + static_cast<double>(r.y) * r.y + static_cast<double>(r.z) * r.z));
    if (theta <= 1e-5f) return Mat3{};
    const auto k = static_cast<float>(1.0 / static_cast<double>(theta));
    const double ax = r.x * k, ay = r.y * k, az = r.z * k;
    const double c = CosF(theta), s = SinF(theta), t = 1.0 - c;
    auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    return FromRows({{{f(ax * ax * t + c), f(s * az + ay * ax * t), f(az * ax * t - s * ay)},
                      {f(ay * ax * t - s * az), f(ay * ay * t + c), f(s * ax + az * ay * t)},
                      {f(s * ay + az * ax * t), f(az * ay * t - s * ax), f(az * az * t + c)}}});
}

// M·Nᵀ with N's entries rounded to float first and each sum rounded to float.
inline Mat3 MultiplyTransposed(const Mat3& m, const Mat3& n) {
    const Rows a = ToRows(m);
    const Rows b = ToRows(n);
    Rows out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = a[i][0] * static_cast<float>(b[j][0]);
            sum += a[i][1] * static_cast<float>(b[j][1]);
            sum += a[i][2] * static_cast<float>(b[j][2]);
            out[i][j] = static_cast<float>(sum);
        }
    }
    return FromRows(out);
}

// Single precision: about x by e.x, then about y by e.y, then about z by e.z.
inline Vec3 RotateByEuler(Vec3 v, const Vec3& e) {
    float c = CosF(e.x), s = SinF(e.x);
    v = {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
    c = CosF(e.y), s = SinF(e.y);
    v = {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
    c = CosF(e.z), s = SinF(e.z);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// The inverse: about z by -e.z, then y by -e.y, then x by -e.x.
inline Vec3 InverseRotateByEuler(Vec3 v, const Vec3& e) {
    float c = CosF(-e.z), s = SinF(-e.z);
    v = {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
    c = CosF(-e.y), s = SinF(-e.y);
    v = {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
    c = CosF(-e.x), s = SinF(-e.x);
    return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}

// The rotation part of one step of BodyState::IntegrateRotation for an
// undamped, non-kinematic state: orientation·AxisAngle(spin·h)ᵀ, then the
// Euler angles of it.
inline void RotateSubStep(Mat3& orientation, Vec3& euler, const Vec3& spin, double h) {
    const Vec3 r{static_cast<float>(spin.x * h), static_cast<float>(spin.y * h), static_cast<float>(spin.z * h)};
    orientation = reference::MultiplyTransposed(orientation, reference::AxisAngleMatrix(r));
    euler = reference::MatrixToEuler(orientation);
}

}  // namespace quarrix::physics::reference
