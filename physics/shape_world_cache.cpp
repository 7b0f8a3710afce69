/*
 * Keeps one body's world-space bounds, vertices and triangles matching its pose. Update compares
 * the pose exactly; on a change it clears both built flags and accepts the matrix only when its
 * rows are orthonormal and finite. With an accepted matrix it recomputes the world box from the
 * eight corners of the mesh box, along with the probe tolerance. Triangles calls Update itself and
 * rebuilds its list only after a pose change.
 */
#include "physics/shape_world_cache.h"

#include <algorithm>
#include <cmath>

namespace quarrix::physics {
namespace {

bool ProperRotation(const Mat3& m) {
    const double rows[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(rows[i][j])) return false;
            const double dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
            // Each pair of rows must have a dot product of 1 on the diagonal and 0 off it, within
            // 1e-6 in double; the negated form also rejects NaN.
            if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= 1e-6)) return false;
        }
    }
    return true;
}

float LargestMagnitude(float m, const Vec3& v) {
    return std::max({m, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

}  // namespace

void ShapeWorldCache::Update(const BodyState& state) {
    // Exact equality means any change to the pose, however small, recomputes the values.
    if (pose_valid && state.position == pose_position && state.orientation == pose_orientation) return;
    pose_position = state.position;
    pose_orientation = state.orientation;
    pose_valid = true;
    segment_triangles_built = false;
    contact_triangles_built = false;
    proper_rotation = ProperRotation(state.orientation);
    if (!proper_rotation) return;
    // The three bits of k choose min or max on each axis: for example, k = 5 (binary 101) picks
    // max x, min y and max z.
    for (int k = 0; k < 8; ++k) {
        const Vec3 local{(k & 1) ? mesh_max.x : mesh_min.x, (k & 2) ? mesh_max.y : mesh_min.y,
                         (k & 4) ? mesh_max.z : mesh_min.z};
        const Vec3 corner = state.orientation.Transform(local) + state.position;
        world_min = k == 0 ? corner : ComponentMin(world_min, corner);
        world_max = k == 0 ? corner : ComponentMax(world_max, corner);
    }
    const double m = LargestMagnitude(LargestMagnitude(LargestMagnitude(1.0f, state.position), world_min), world_max);
    // For example, m = 1000 gives 1000·2^-16 ≈ 0.0153, so a worst aspect of 2 gives a tolerance of
    // about 0.0315, and the world values stay usable only while the smallest altitude is above
    // about 0.122.
    probe_tolerance = m * 0x1p-16 * worst_aspect + 0.001;
    proper_rotation = std::isfinite(probe_tolerance) && m * 0x1p-16 < smallest_altitude * 0.125;
}

const std::vector<TrianglePlane>& ShapeWorldCache::Triangles(const BodyState& state, const CollisionShape& shape) {
    Update(state);
    if (contact_triangles_built) return contact_triangles;
    world_vertices = ShapeWorldVertices(state, shape);
    contact_triangles.clear();
    const std::size_t count = world_vertices.size();
    for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) {
        const TriangleIndices& t = shape.triangles[i];
        // Skipped triangles leave gaps in the list, but each stored triangle keeps its index i in
        // the shape.
        if (t[0] >= count || t[1] >= count || t[2] >= count) continue;
        const Vec3& a = world_vertices[t[0]];
        const Vec3& b = world_vertices[t[1]];
        const Vec3& c = world_vertices[t[2]];
        contact_triangles.push_back({a, b, c, Cross(b - a, c - a), i, 0.0f, false});
    }
    contact_triangles_built = true;
    return contact_triangles;
}

}  // namespace quarrix::physics
