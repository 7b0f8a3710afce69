/*
 * Turns the map's static geometry into collision shapes and static physics bodies.
 * BuildMapCollisionShapes makes one shape per instance, in instance order. AddStaticMapBodies
 * pairs shapes[i] with instances[i] by position, so the shapes must come from the same instance
 * list. AddMapCollision uses the shapes cached on the world assets and builds them only when none
 * are cached.
 */
#include "data/map_collision_shapes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "data/world_assets.h"

namespace quarrix::client {

std::vector<physics::CollisionShape> BuildMapCollisionShapes(const StaticGeometry& geometry) {
    std::vector<physics::CollisionShape> shapes;
    shapes.reserve(geometry.instances.size());
    for (const GeometryInstance& instance : geometry.instances) {
        // Linear search by name for each instance; when names repeat, the first matching mesh is
        // used.
        const auto mesh = std::find_if(geometry.meshes.begin(), geometry.meshes.end(),
                                       [&](const GeometryMesh& m) { return m.name == instance.mesh; });
        if (mesh == geometry.meshes.end()) throw std::runtime_error("Unknown map collision mesh");
        std::vector<physics::Vec3> vertices;
        vertices.reserve(mesh->vertices.size());
        for (const auto& v : mesh->vertices) {
            // The instance's scale is baked into the vertices, and the result is narrowed to float
            // only after multiplying.
            vertices.push_back({static_cast<float>(v[0] * instance.scale), static_cast<float>(v[1] * instance.scale),
                                static_cast<float>(v[2] * instance.scale)});
        }
        std::vector<std::vector<std::uint32_t>> triangles;
        triangles.reserve(mesh->faces.size());
        // Only the first three indices of each face are used, so every face becomes one triangle.
        for (const auto& face : mesh->faces) triangles.push_back({face[0], face[1], face[2]});
        // The instance id in the name keeps shapes distinct when several instances share a mesh.
        shapes.push_back(physics::BuildCollisionMesh(std::move(vertices), triangles,
                                                     "map:" + mesh->name + ":" + std::to_string(instance.id)));
    }
    return shapes;
}

std::vector<physics::CollisionShape> BuildMapCollisionShapes(const assets::WorldAssets& world) {
    return BuildMapCollisionShapes(world.static_geometry);
}

void AddStaticMapBodies(physics::World& world, const assets::WorldAssets& assets,
                        const std::vector<physics::CollisionShape>& shapes) {
    const std::vector<GeometryInstance>& instances = assets.static_geometry.instances;
    // Pairing is by index alone, so a cache built from another instance list is refused here.
    if (shapes.size() != instances.size())
        throw std::runtime_error("Map collision cache does not match geometry instances");
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const GeometryInstance& instance = instances[i];
        physics::BodyDescription description;
        // Instance 5 gets id 0x7fff000000000005.
        description.id = kMapBodyIdBase + instance.id;
        description.is_static = true;
        // Copied, because the shapes are const and stay in the cache.
        description.shape = shapes[i];
        physics::BodyState& state = description.state;
        state.unit_kind = kMapBodyUnitKind;
        state.position = {static_cast<float>(instance.position_x), static_cast<float>(instance.position_y),
                          static_cast<float>(instance.position_z)};
        state.euler = {static_cast<float>(instance.rotation_x), static_cast<float>(instance.rotation_y),
                       static_cast<float>(instance.rotation_z)};
        // The matrix is derived from the same Euler angles, so the two fields agree.
        state.orientation = physics::EulerToMatrix(state.euler);
        if (!world.AddBody(std::move(description))) throw std::runtime_error("Cannot create static map collision");
    }
}

void AddMapCollision(physics::World& world, const assets::WorldAssets& assets) {
    if (assets.collision_shapes) {
        AddStaticMapBodies(world, assets, *assets.collision_shapes);
    } else {
        // The freshly built shapes are a temporary, which lives only until the bodies have been
        // added.
        AddStaticMapBodies(world, assets, BuildMapCollisionShapes(assets));
    }
}

}  // namespace quarrix::client
