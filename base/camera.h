#pragma once
// The view description of the 3-D scene: a 3x4 world-to-camera matrix
// (right, forward, up rows, each with its plane offset), the focal length and
// screen centre in logical pixels, and the near and far distances.
// World: x and y span the ground, z is height; the reference up is +z.
// Screen: logical pixels, x to the right, y downwards, origin top left.
// Below every layer that makes or reads a view: the physics' chase camera,
// the session's observer cameras, the scene, effects, HUD and map editor.

#include <array>
#include <cstdint>

#include "base/vec3f.h"

namespace quarrix::client {

// What Camera::Project gives for a world point.
struct ProjectedPoint {
    float camera_x = 0.0f;  // along the right axis
    float depth = 0.0f;     // along the viewing direction; negative behind the eye
    float camera_up = 0.0f;
    float screen_x = 0.0f;  // logical pixels
    float screen_y = 0.0f;
    float screen_depth = 0.0f;  // the depth again
    float inverse_depth = 0.0f;
};

struct Camera {
    std::array<double, 4> right{};    // x, y, z of the right axis, then -(eye . right)
    std::array<double, 4> forward{};  // viewing direction, then -(eye . forward)
    std::array<double, 4> up{};       // up axis, then -(eye . up)
    double focal = 480.0;             // logical pixels
    double center_x = 320.0;
    double center_y = 240.0;
    float near_plane = 0.25f;
    float far_plane = 10000.0f;

    // A camera at eye looking at target for a viewport of width x height
    // logical pixels: focal length 0.75 x width (a horizontal half-angle of
    // atan(1/1.5) whatever the size), centre at half the size. Each unit axis
    // is rounded to single precision. Throws std::runtime_error "Degenerate
    // camera direction" when eye and target coincide or the view runs straight
    // up or down.
    static Camera LookAt(const Vec3f& eye, const Vec3f& target, std::uint32_t width, std::uint32_t height);

    // The camera and screen coordinates of a world point. No depth test and no
    // clamping: a point behind the eye gets a negative depth and mirrored
    // screen coordinates; callers that draw test the depth first.
    static ProjectedPoint Project(const Vec3f& point, const Camera& camera);

    // -(right offset x right + forward offset x forward + up offset x up).
    std::array<double, 3> Eye() const;
};

}  // namespace quarrix::client
