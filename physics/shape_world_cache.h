#pragma once
// Per-body values derived from the collision shape: the mesh figures
// computed when the body is added, and the world-space bounds, vertices and
// triangles of the last pose they were computed for.

#include <limits>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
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

    // Refreshes the world values when the state's pose differs from the
    // cached one (position and the nine matrix values compared exactly) and
    // clears both built flags. A matrix whose rows are not orthonormal within
    // 1e-6 (or not finite) leaves the world values unusable and the world
    // bounds as they were. The world values stay usable only while the
    // rounding of single precision at this distance from the origin,
    // m·2^-16 with m the largest of 1 and the absolute pose and bound
    // coordinates, stays below an eighth of the smallest triangle altitude;
    // the probe tolerance is m·2^-16·worst aspect + 0.001.
    void Update(const BodyState& state);
    // The shape's triangles in the world at the state's pose, rebuilt when the
    // pose changed: vertices M·v + position, normal (b - a) × (c - a) not
    // normalised, no offset. Triangles with a vertex index out of range are
    // left out.
    const std::vector<TrianglePlane>& Triangles(const BodyState& state, const CollisionShape& shape);
};

}  // namespace quarrix::physics
