/*
 * Converts, combines and interpolates rotation quaternions, and turns them into 3×3 matrices. Each
 * function computes in double from the float components and rounds back to float only in Rounded.
 * Multiplication and slerp pass their result through NormalizeQuaternion, so float rounding cannot
 * make the length drift over repeated calls. They also throw wherever it throws.
 */
#include "session/quaternion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "physics/scalar_math.h"

namespace quarrix::client {
namespace {

Quaternion Rounded(double w, double x, double y, double z) {
    return {static_cast<float>(w), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

Quaternion QuaternionFromEuler(const physics::Vec3& euler) {
    // Each factor uses the half angle. For example, x = π with y = z = 0 gives hx = π/2 and the
    // result (0, 1, 0, 0).
    const double hx = euler.x * 0.5, hy = euler.y * 0.5, hz = euler.z * 0.5;
    const double sx = physics::Sin(hx), cx = physics::Cos(hx);
    const double sy = physics::Sin(hy), cy = physics::Cos(hy);
    const double sz = physics::Sin(hz), cz = physics::Cos(hz);
    return Rounded(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                   cx * cy * sz - sx * sy * cz);
}

Quaternion NormalizeQuaternion(const Quaternion& q) {
    const double squared = static_cast<double>(q.w) * q.w + static_cast<double>(q.x) * q.x +
                           static_cast<double>(q.y) * q.y + static_cast<double>(q.z) * q.z;
    // The negated comparison also rejects NaN, and isfinite rejects infinity, so the division
    // never sees a zero or non-finite length. For example, (2, 0, 0, 0) has squared length 4 and
    // becomes (1, 0, 0, 0).
    if (!(squared > 0.0) || !std::isfinite(squared)) throw std::runtime_error("Invalid presentation quaternion");
    const double length = physics::Sqrt(squared);
    return Rounded(q.w / length, q.x / length, q.y / length, q.z / length);
}

Quaternion MultiplyQuaternions(const Quaternion& a, const Quaternion& b) {
    const double aw = a.w, ax = a.x, ay = a.y, az = a.z;
    const double bw = b.w, bx = b.x, by = b.y, bz = b.z;
    return NormalizeQuaternion(Rounded(aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
                                       aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw));
}

Quaternion SlerpQuaternion(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion p = NormalizeQuaternion(a);
    Quaternion q = NormalizeQuaternion(b);
    double d = static_cast<double>(p.w) * q.w + static_cast<double>(p.x) * q.x + static_cast<double>(p.y) * q.y +
               static_cast<double>(p.z) * q.z;
    // q and −q are the same rotation. Flipping q when the dot product is negative makes d ≥ 0, so
    // theta is at most π/2 and the path takes the shorter arc.
    if (d < 0.0) {
        q = {-q.w, -q.x, -q.y, -q.z};
        d = -d;
    }
    const double theta = physics::Acos(std::clamp(d, -1.0, 1.0));
    const double s = physics::Sin(theta);
    // After the flip, s is 0 only when theta is 0, where the weights below would divide by zero.
    if (s == 0.0) return p;
    const double kb = physics::Sin(t * theta) / s;
    const double ka = physics::Sin((1.0 - t) * theta) / s;
    return NormalizeQuaternion(
        Rounded(q.w * kb + p.w * ka, q.x * kb + p.x * ka, q.y * kb + p.y * ka, q.z * kb + p.z * ka));
}

physics::Mat3 MatrixFromQuaternion(const Quaternion& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    physics::Mat3 m;
    // No normalisation happens here, so the matrix is a rotation only if q already has unit
    // length.
    m.m00 = 1.0 - 2.0 * (y * y + z * z);
    m.m01 = 2.0 * (x * y - w * z);
    m.m02 = 2.0 * (x * z + w * y);
    m.m10 = 2.0 * (x * y + w * z);
    m.m11 = 1.0 - 2.0 * (x * x + z * z);
    m.m12 = 2.0 * (y * z - w * x);
    m.m20 = 2.0 * (x * z - w * y);
    m.m21 = 2.0 * (y * z + w * x);
    m.m22 = 1.0 - 2.0 * (x * x + y * y);
    return m;
}

}  // namespace quarrix::client
