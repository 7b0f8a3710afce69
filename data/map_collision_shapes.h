#pragma once
// The collision shapes of a map's static geometry, one per instance. World
// loading builds them once and keeps them on the world; the session's
// prediction adds them to its physics world as static bodies (placing each at
// its instance's position and rotation).

#include <vector>

#include "data/static_geometry.h"
#include "physics/collision_shape.h"

namespace quarrix::client {

namespace assets {
struct WorldAssets;
}  // namespace assets

// In instance order: the vertices of the mesh the instance names, times the
// instance's scale, the mesh's triangles, named "map:<mesh>:<instance id>".
// Throws std::runtime_error "Unknown map collision mesh" when an instance
// names a mesh the geometry does not hold.
std::vector<physics::CollisionShape> BuildMapCollisionShapes(const StaticGeometry& geometry);
std::vector<physics::CollisionShape> BuildMapCollisionShapes(const assets::WorldAssets& world);

}  // namespace quarrix::client
