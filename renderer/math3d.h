#pragma once
// The small 3-D vocabulary shared by the renderer, the scene and the effects:
// a three-float vector, a 3x3 rotation and the cube-face directions.
// World frame: x and y span the ground, z is up.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ge::renderer {

namespace environment {

// The three-float vector of the environment interface; also a colour scale or
// addition (x, y, z = red, green, blue) where the interface says so.
struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const Vector&) const = default;
};

}  // namespace environment

// A 3x3 matrix stored row by row: m00, m01, m02, m10, ... m22.
struct Matrix3 {
    std::array<float, 9> m{};

    float At(int row, int column) const { return m[static_cast<std::size_t>(row * 3 + column)]; }
    bool operator==(const Matrix3&) const = default;
};

// Three rows of four floats: an affine transform of (x, y, z, 1), row i giving
// output coordinate i. Used for camera rows, placements and shadow projections.
using Rows3x4 = std::array<std::array<float, 4>, 3>;

inline constexpr Rows3x4 kIdentityRows{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};

// a.x * b.x + a.y * b.y + a.z * b.z, in that order.
inline float Dot(const environment::Vector& a, const environment::Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// x, y and z are neither infinite nor NaN.
inline bool IsFinite(const environment::Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// M * v.
environment::Vector Rotate(const Matrix3& matrix, const environment::Vector& v);

// Rz(yaw) * Ry(pitch) * Rx(roll) from (roll, pitch, yaw) in radians.
Matrix3 EulerRotation(const environment::Vector& roll_pitch_yaw);

// The unnormalised direction through face coordinates u, v (each -1..1) of cube
// face 0..5 in the order +x, -x, +y, -y, +z, -z; any face number above 5 is -z.
environment::Vector CubeFaceDirection(std::uint32_t face, float u, float v);

}  // namespace ge::renderer
