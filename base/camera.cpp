/*
 * Builds an orthonormal view basis from eye and target, then projects world points through it.
 * LookAt derives forward, then right as forward crossed with +z, then up as right crossed with
 * forward. Each axis is normalised in double and rounded to float, and the plane offsets from the
 * eye come last. Project takes each row's dot product plus its offset and divides by depth to get
 * screen coordinates. Eye turns the offsets back into the eye position.
 */
#include "base/camera.h"

#include <cmath>
#include <stdexcept>

namespace quarrix::client {
namespace {

// An axis shorter than this before normalising counts as having no direction and throws.
constexpr double kDegenerateLength = 1e-10;

[[noreturn]] void ThrowDegenerate() {
    throw std::runtime_error("Degenerate camera direction");
}

// The squares are summed in double, so float components as large as FLT_MAX do not overflow.
double Length(float x, float y, float z) {
    const double dx = x;
    const double dy = y;
    const double dz = z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// v rounded to float. Through a volatile: g++ 12 at -O2 merges the division
// and widening of two neighbouring components into packed double arithmetic
// and drops the rounding in between.
double RoundedToFloat(double v) {
    volatile float rounded = static_cast<float>(v);
    return rounded;
}

// The axis divided by its length, each component rounded to float.
void StoreUnit(std::array<double, 4>& row, float x, float y, float z, double length) {
    row[0] = RoundedToFloat(x / length);
    row[1] = RoundedToFloat(y / length);
    row[2] = RoundedToFloat(z / length);
}

// Only entries 0..2 are used; callers add the plane offset from row[3] themselves.
double Dot(const std::array<double, 4>& row, const Vec3f& p) {
    return static_cast<double>(p.x) * row[0] + static_cast<double>(p.y) * row[1] + static_cast<double>(p.z) * row[2];
}

}  // namespace

Camera Camera::LookAt(const Vec3f& eye, const Vec3f& target, std::uint32_t width, std::uint32_t height) {
    Camera camera;
    const float dx = target.x - eye.x;
    const float dy = target.y - eye.y;
    const float dz = target.z - eye.z;
    const double distance = Length(dx, dy, dz);
    // Example: eye (0,0,0) and target (3,4,0) give distance 5 and forward (0.6, 0.8, 0).
    if (distance < kDegenerateLength) ThrowDegenerate();
    StoreUnit(camera.forward, dx, dy, dz, distance);

    // forward x (0, 0, 1), in single precision like the axes it comes from.
    const float fx = static_cast<float>(camera.forward[0]);
    const float fy = static_cast<float>(camera.forward[1]);
    const float fz = static_cast<float>(camera.forward[2]);
    // Crossing with (0,0,1) gives (fy, -fx, 0). This vanishes when forward is vertical, which is
    // the straight up or down case. Forward (0.6, 0.8, 0) gives right (0.8, -0.6, 0).
    const float rx = fy;
    const float ry = -fx;
    const float rz = 0.0f;
    const double rightLength = Length(rx, ry, rz);
    if (rightLength < kDegenerateLength) ThrowDegenerate();
    StoreUnit(camera.right, rx, ry, rz, rightLength);

    // right x forward.
    const float nx = static_cast<float>(camera.right[0]);
    const float ny = static_cast<float>(camera.right[1]);
    const float nz = static_cast<float>(camera.right[2]);
    // With right (0.8, -0.6, 0) and forward (0.6, 0.8, 0), this gives up = (0, 0, 0.64 + 0.36) =
    // (0, 0, 1).
    const float ux = ny * fz - nz * fy;
    const float uy = nz * fx - nx * fz;
    const float uz = nx * fy - ny * fx;
    const double upLength = Length(ux, uy, uz);
    if (upLength < kDegenerateLength) ThrowDegenerate();
    StoreUnit(camera.up, ux, uy, uz, upLength);

    // With these offsets, a row's dot product plus its offset measures a point relative to the
    // eye, so the eye itself maps to (0, 0, 0).
    camera.right[3] = -Dot(camera.right, eye);
    camera.forward[3] = -Dot(camera.forward, eye);
    camera.up[3] = -Dot(camera.up, eye);
    // A width of 640 and height of 480 reproduce the defaults: focal 480 and centre (320, 240).
    camera.focal = 0.75 * static_cast<double>(width);
    camera.center_x = 0.5 * static_cast<double>(width);
    camera.center_y = 0.5 * static_cast<double>(height);
    return camera;
}

ProjectedPoint Camera::Project(const Vec3f& point, const Camera& camera) {
    ProjectedPoint result;
    result.camera_x = static_cast<float>(Dot(camera.right, point) + camera.right[3]);
    result.depth = static_cast<float>(Dot(camera.forward, point) + camera.forward[3]);
    result.camera_up = static_cast<float>(Dot(camera.up, point) + camera.up[3]);
    // Example: camera_x 1, depth 2 and focal 480 give k 240 and screen_x 240 + 320 = 560. A depth
    // of 0 makes k infinite.
    const double k = (1.0 / result.depth) * camera.focal;
    result.screen_x = static_cast<float>(result.camera_x * k + camera.center_x);
    // Screen y grows downwards, so camera up is subtracted from the centre.
    result.screen_y = static_cast<float>(camera.center_y - result.camera_up * k);
    result.screen_depth = result.depth;
    result.inverse_depth = static_cast<float>(1.0 / result.depth);
    return result;
}

std::array<double, 3> Camera::Eye() const {
    std::array<double, 3> eye{};
    // The rows are orthonormal, so summing offset times axis over the three rows rebuilds -eye;
    // negating it gives the eye, up to the float rounding of the axes.
    for (std::size_t i = 0; i < 3; ++i) eye[i] = -(right[3] * right[i] + forward[3] * forward[i] + up[3] * up[i]);
    return eye;
}

}  // namespace quarrix::client
