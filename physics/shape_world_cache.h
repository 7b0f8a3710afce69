#pragma once
// Per-body values derived from the collision shape: the mesh figures
// computed when the body is added, and the world-space bounds, vertices and
// triangles of the last pose they were computed for.

#include <limits>
#include <vector>

#include "physics/narrow_phase.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

struct ShapeWorldCache {
    Vec3 mesh_min;  // body frame
    Vec3 mesh_max;
    Vec3 pose_position;
    Mat3 pose_orientation;
    float bounding_radius = 0.0f;
    double worst_aspect = 1.0;  // longest edge squared over twice the area, worst triangle
    double smallest_altitude = std::numeric_limits<double>::infinity();
    bool mesh_usable = false;
    bool pose_valid = false;
    bool proper_rotation = false;  // the world values are usable
    bool segment_triangles_built = false;
    bool contact_triangles_built = false;
    Vec3 world_min;
    Vec3 world_max;
    double probe_tolerance = 0.0;
    std::vector<TrianglePlane> segment_triangles;
    std::vector<Vec3> world_vertices;
    std::vector<TrianglePlane> contact_triangles;
};

}  // namespace quarrix::physics
