/*
 * Measures a body's collision mesh and records in its shape cache whether that mesh can be used:
 * finite vertices, indices in range, and triangles that are neither degenerate nor too thin.
 * ComputeMeshQuality writes every figure into body.shape_cache. IsBelowTerrain compares a state's
 * height with the terrain surface under it.
 */
#include "physics/body.h"

#include <algorithm>
#include <cmath>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// This is the largest usable ratio of a triangle's longest edge squared to twice its area; an
// equilateral triangle of side 1 gives 1 / 0.866 ≈ 1.15.
constexpr double kWorstUsableAspect = 1024.0;

// Each component is widened to double before it is squared, so large float coordinates do not
// overflow the sum.
double LengthSquaredInDouble(const Vec3& v) {
    return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
}

}  // namespace

bool Body::IsBelowTerrain(const BodyState& state, const Terrain& terrain) {
    return terrain.IsValid() && terrain.Sample(state.position.x, state.position.y).height > state.position.z;
}

void ComputeMeshQuality(Body& body) {
    const CollisionShape& shape = body.shape;
    ShapeWorldCache& cache = body.shape_cache;
    cache.bounding_radius = shape.BoundingRadius();
    cache.mesh_usable = !shape.vertices.empty() && !shape.triangles.empty();
    // worst_aspect and smallest_altitude are not reset here; they are folded with max and min into
    // whatever the cache already holds.
    if (shape.vertices.empty()) return;
    cache.mesh_min = cache.mesh_max = shape.vertices.front();
    for (const Vec3& v : shape.vertices) {
        cache.mesh_min = ComponentMin(cache.mesh_min, v);
        cache.mesh_max = ComponentMax(cache.mesh_max, v);
        if (!IsFinite(v)) cache.mesh_usable = false;
    }
    for (const TriangleIndices& t : shape.triangles) {
        // An index past the end marks the mesh unusable and skips the triangle, so the vertex list
        // is never read out of range.
        if (t[0] >= shape.vertices.size() || t[1] >= shape.vertices.size() || t[2] >= shape.vertices.size()) {
            cache.mesh_usable = false;
            continue;
        }
        const Vec3& a = shape.vertices[t[0]];
        const Vec3 e1 = shape.vertices[t[1]] - a;
        const Vec3 e2 = shape.vertices[t[2]] - a;
        const double twice_area = Sqrt(LengthSquaredInDouble(Cross(e1, e2)));
        const double longest_squared =
            std::max({LengthSquaredInDouble(e1), LengthSquaredInDouble(e2), LengthSquaredInDouble(e2 - e1)});
        // Zero area (collinear or repeated corners) or an infinite edge marks the mesh unusable.
        // Legs 1 and 1 give twice_area 1, longest_squared 2, aspect 2 and altitude 1/√2 ≈ 0.71.
        if (twice_area > 0.0 && std::isfinite(longest_squared)) {
            cache.worst_aspect = std::max(cache.worst_aspect, longest_squared / twice_area);
            cache.smallest_altitude = std::min(cache.smallest_altitude, twice_area / Sqrt(longest_squared));
        } else {
            cache.mesh_usable = false;
        }
    }
    // The negated comparison also rejects a NaN aspect.
    if (!std::isfinite(cache.bounding_radius) || !(cache.worst_aspect <= kWorstUsableAspect)) {
        cache.mesh_usable = false;
    }
}

}  // namespace quarrix::physics
