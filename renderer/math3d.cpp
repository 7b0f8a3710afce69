/*
 * Implements the rotation helpers: a matrix-vector product over the row-major Matrix3, a
 * roll-pitch-yaw rotation built in double and rounded to float once per element, and a table of
 * cube-face directions.
 */
#include "renderer/math3d.h"

#include <cmath>

namespace ge::renderer {

environment::Vector Rotate(const Matrix3& matrix, const environment::Vector& v) {
    const auto& m = matrix.m;
    // Each output coordinate is one row of m dotted with v.
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Matrix3 EulerRotation(const environment::Vector& roll_pitch_yaw) {
    // Worked in double so that both builds' maths libraries agree on the
    // rounded float results.
    const double cr = std::cos(static_cast<double>(roll_pitch_yaw.x));
    const double sr = std::sin(static_cast<double>(roll_pitch_yaw.x));
    const double cp = std::cos(static_cast<double>(roll_pitch_yaw.y));
    const double sp = std::sin(static_cast<double>(roll_pitch_yaw.y));
    const double cy = std::cos(static_cast<double>(roll_pitch_yaw.z));
    const double sy = std::sin(static_cast<double>(roll_pitch_yaw.z));
    // Expanded product of the three axis rotations; zero angles give the identity matrix.
    const double rows[9] = {
        cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr,  //
        sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr,  //
        -sp,     cp * sr,                cp * cr,
    };
    Matrix3 result;
    for (std::size_t i = 0; i < 9; ++i) result.m[i] = static_cast<float>(rows[i]);
    return result;
}

environment::Vector CubeFaceDirection(std::uint32_t face, float u, float v) {
    // Each face fixes one axis at plus or minus 1 and maps u and v onto the other two; e.g. face 2
    // with u = v = 0 gives (0, 1, 0).
    switch (face) {
        case 0: return {1.0f, -v, -u};
        case 1: return {-1.0f, -v, u};
        case 2: return {u, 1.0f, v};
        case 3: return {u, -1.0f, -v};
        case 4: return {u, -v, 1.0f};
        default: return {-u, -v, -1.0f};
    }
}

}  // namespace ge::renderer
