#pragma once
// The collision shapes of a map's static geometry, one per instance. World
// loading builds them once and keeps them on the world; the session's
// prediction and the local movement sandbox add them to their physics worlds
// as static bodies (placing each at its instance's position and rotation).

#include <cstdint>
#include <vector>

#include "data/static_geometry.h"
#include "physics/collision_shape.h"
#include "physics/world.h"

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

// Body ids of the map's static geometry: this base plus the instance id.
inline constexpr std::uint64_t kMapBodyIdBase = 0x7fff000000000000;
// The unit kind the static map bodies carry.
inline constexpr std::int32_t kMapBodyUnitKind = 37;

// One static body per geometry instance, in instance order, with the given
// shapes (one per instance, else std::runtime_error "Map collision cache does
// not match geometry instances"), at the instance's position and rotation. A
// body the world refuses throws "Cannot create static map collision".
void AddStaticMapBodies(physics::World& world, const assets::WorldAssets& assets,
                        const std::vector<physics::CollisionShape>& shapes);
// The same with the world's cached shapes, or shapes built now without them.
void AddMapCollision(physics::World& world, const assets::WorldAssets& assets);

}  // namespace quarrix::client
