#pragma once
// The view description of the 3-D scene: a 3x4 world-to-camera matrix
// (right, forward, up rows, each with its plane offset), the focal length and
// screen centre in logical pixels, and the near and far distances.
// World: x and y span the ground, z is height. Screen: y grows downwards.

#include <array>

namespace quarrix::client {

struct Camera {
    std::array<double, 4> right{};    // x, y, z of the right axis, then -(eye . right)
    std::array<double, 4> forward{};  // viewing direction, then -(eye . forward)
    std::array<double, 4> up{};       // up axis, then -(eye . up)
    double focal = 480.0;             // logical pixels
    double center_x = 320.0;
    double center_y = 240.0;
    float near_plane = 0.25f;
    float far_plane = 10000.0f;
};

}  // namespace quarrix::client
