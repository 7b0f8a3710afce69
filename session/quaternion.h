#pragma once
// Unit quaternions (w, x, y, z) of the presented own vehicle and of the chase
// and observer cameras: the smoothing between physics steps and after a
// reconciliation turns through them rather than through Euler angles.

#include <array>

#include "physics/vector_math.h"

namespace quarrix::client {

struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// The rotation Rz·Ry·Rx of the Euler angles, formed in double.
Quaternion QuaternionFromEuler(const physics::Vec3& euler);
// q divided by its length; a squared length of 0 or less (or not a number)
// throws std::runtime_error "Invalid presentation quaternion".
Quaternion NormalizeQuaternion(const Quaternion& q);
// The normalised Hamilton product a ⊗ b (b applied first).
Quaternion MultiplyQuaternions(const Quaternion& a, const Quaternion& b);
// From a (t = 0) to b (t = 1) along the shorter arc, normalised.
Quaternion SlerpQuaternion(const Quaternion& a, const Quaternion& b, float t);
// The rotation matrix of a unit quaternion.
physics::Mat3 MatrixFromQuaternion(const Quaternion& q);

}  // namespace quarrix::client
