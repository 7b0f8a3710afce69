#pragma once
// The physics' vector and rotation types.
//
// Rounding is part of the contract with the game server: vectors are floats
// and their operations round in single precision unless a function says
// otherwise; matrices hold doubles, and the functions that mix the two state
// where they form products in double and where they round back to float.
//
// Frames: x forward, y to the side, z up. Euler angles (x, y, z) in radians
// stand for R = Rz(z)·Ry(y)·Rx(x). A body's orientation maps body coordinates
// to world coordinates: world = M·local + position.

#include <array>
#include <cmath>
#include <cstdint>

namespace quarrix::physics {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, const Vec3& b) {
    return a += b;
}
inline Vec3 operator-(Vec3 a, const Vec3& b) {
    return a -= b;
}
inline Vec3 operator*(Vec3 v, float s) {
    return v *= s;
}

// The in-place forms change their first argument and return a copy of it.
Vec3 ScaleInPlace(Vec3& v, float s);
Vec3 DivideInPlace(Vec3& v, float s);  // multiplies by the float reciprocal 1/s
Vec3 AddInPlace(Vec3& a, const Vec3& b);
Vec3 SubtractInPlace(Vec3& a, const Vec3& b);
Vec3 Negate(const Vec3& v);  // flips the sign bits: 0.0 becomes -0.0

float Dot(const Vec3& a, const Vec3& b);  // (a.x·b.x + a.y·b.y) + a.z·b.z
Vec3 Cross(const Vec3& a, const Vec3& b);
float LengthSquared(const Vec3& v);
float Length(const Vec3& v);
// |v| with the squares and their sum formed in double, rounded to float.
float LengthRoundedFromDouble(const Vec3& v);
// Per component; where the comparison fails (a NaN), b's component. Inline:
// the contact queries form boxes with them in their innermost loops.
inline Vec3 ComponentMin(const Vec3& a, const Vec3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vec3 ComponentMax(const Vec3& a, const Vec3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// A signed 16.16 fixed-point value of the older game's files (exact for
// values of up to 24 significant bits).
float FixedToFloat(std::int32_t value);
// The three floats of an array as a vector.
inline Vec3 ToVec3(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

Vec3 NormalizeOr(const Vec3& v, const Vec3& fallback);  // v·(1/|v|) when |v| > 1e-8
// No component is NaN or infinite. Inline: the overlap test asks it for every query.
inline bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A 3x3 matrix of doubles, row-major; the default is the identity.
struct Mat3 {
    double m00 = 1.0, m01 = 0.0, m02 = 0.0;
    double m10 = 0.0, m11 = 1.0, m12 = 0.0;
    double m20 = 0.0, m21 = 0.0, m22 = 1.0;

    // M·v: products and sums in double, each component rounded to float.
    Vec3 Transform(const Vec3& v) const;
    // Mᵀ·v the same way (world to body: Mᵀ·(p - position)).
    Vec3 TransformTransposed(const Vec3& v) const;
    // M ← M·Nᵀ: N's entries rounded to float first, each sum of products
    // formed in double and rounded to float, then stored as double.
    void MultiplyTransposedInPlace(const Mat3& n);

    friend bool operator==(const Mat3&, const Mat3&) = default;
};

// No entry is NaN or infinite.
bool IsFinite(const Mat3& m);

// R = Rz·Ry·Rx; sines and cosines rounded to float, products in double.
Mat3 EulerToMatrix(const Vec3& euler);
// The Euler angles of M, each wrapped into [0, 6.2831855] (see WrapAngle).
Vec3 MatrixToEuler(const Mat3& m);
// An angle rounded to float: beyond ±20000 it becomes 0, otherwise
// 6.2831855 is added or subtracted until it lies in [0, 6.2831855]. NaN stays.
float WrapAngle(float angle);
// The transpose of the rotation by |r| about r; identity for |r| <= 1e-5.
Mat3 AxisAngleMatrix(const Vec3& r);
// Rz·Ry·Rx·v in single precision.
Vec3 RotateByEuler(const Vec3& v, const Vec3& euler);
// The inverse rotation: about z by -euler.z, then y by -euler.y, then x by -euler.x.
Vec3 InverseRotateByEuler(const Vec3& v, const Vec3& euler);
// InverseRotateByEuler with the sines and cosines of one set of angles formed
// once, for a body turned the same way over many rotations; the same bits.
class InverseEulerRotation {
public:
    explicit InverseEulerRotation(const Vec3& euler);
    Vec3 Apply(const Vec3& v) const;

private:
    float cz_, sz_, cy_, sy_, cx_, sx_;
};

}  // namespace quarrix::physics
