#pragma once
// Three floats: a point or direction in world or model space (x forward or
// east, y north, z up), as the older game's files and the camera store them.

namespace quarrix::client {

struct Vec3f {
    float x = 0;
    float y = 0;
    float z = 0;
};

}  // namespace quarrix::client
