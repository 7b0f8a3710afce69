#pragma once
// Small shapes, terrains and poses for the contact tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/shape_file.h"
#include "physics/shape_file_writer.h"
#include "physics/terrain.h"
#include "physics/world.h"

namespace quarrix::physics::testing {

// The faces of a box over its eight corners (corner k takes max.x for bit 0,
// max.y for bit 1, max.z for bit 2), outward normals; polygon p gives the
// triangles 2p and 2p + 1: 0 z-min, 1 z-max, 2 y-min, 3 y-max, 4 x-min, 5 x-max.
inline const std::vector<std::vector<std::uint32_t>>& BoxPolygons() {
    static const std::vector<std::vector<std::uint32_t>> polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return polygons;
}

inline std::vector<Vec3> BoxCorners(const Vec3& min, const Vec3& max) {
    std::vector<Vec3> corners;
    for (int k = 0; k < 8; ++k) {
        corners.push_back({(k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z});
    }
    return corners;
}

// A closed box mesh with a triangle tree and no BSP tree.
inline CollisionShape BoxShape(const Vec3& min, const Vec3& max, std::string name = "box") {
    return BuildCollisionMesh(BoxCorners(min, max), BoxPolygons(), std::move(name));
}

// The cube of edge 1 around the origin.
inline const CollisionShape& UnitCube() {
    static const CollisionShape cube = BoxShape({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    return cube;
}

inline std::int32_t Fixed(float v) {
    return static_cast<std::int32_t>(v * 65536.0f);
}

// A shape read from a shape file: the polygons over the vertices, with a BSP
// table whose node k holds polygon k and has node k + 1 as its back child.
inline CollisionShape BspShape(const std::vector<Vec3>& vertices,
                               const std::vector<std::vector<std::uint32_t>>& polygons, std::string name) {
    ShapeFileMesh mesh;
    for (const Vec3& v : vertices) mesh.vertices.push_back({Fixed(v.x), Fixed(v.y), Fixed(v.z)});
    for (const auto& polygon : polygons) {
        mesh.polygons.emplace_back(polygon.begin(), polygon.end());
    }
    std::vector<ShapeFileNode> nodes;
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const auto back = static_cast<std::uint16_t>(k + 1 < polygons.size() ? k + 1 : 0xFFFF);
        nodes.push_back({0xFFFF, back, {static_cast<std::uint16_t>(k)}});
    }
    const std::vector<std::uint8_t> bytes = ShapeFileWriter::File(mesh, nodes);
    CollisionShape shape;
    ReadShapeCollision(bytes.data(), bytes.size(), shape, std::move(name));
    return shape;
}

inline CollisionShape BspBox(const Vec3& min, const Vec3& max, std::string name = "bsp_box") {
    return BspShape(BoxCorners(min, max), BoxPolygons(), std::move(name));
}

// A square in the plane y = 0 from (-h, -h) to (h, h) in x and z, one BSP
// node; triangle 0 is (v0, v1, v2), triangle 1 (v0, v2, v3), normal -y.
inline CollisionShape BspQuadY(float h, std::string name = "quad") {
    return BspShape({{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, {{0, 1, 2, 3}}, std::move(name));
}

// nx × ny samples of one height, cell size d, origin (0, 0).
inline Terrain FlatTerrain(std::uint64_t nx, std::uint64_t ny, float d, float height, std::string name = "flat") {
    return Terrain(nx, ny, d, d, std::vector<float>(nx * ny, height), std::move(name));
}

// Four support jets at (±2, ±1, -1).
inline constexpr Vec3 kFourJets[4] = {{2, -1, -1}, {2, 1, -1}, {-2, -1, -1}, {-2, 1, -1}};

inline BodyState Posed(const Vec3& position, const Vec3& euler = {}) {
    BodyState state;
    state.position = position;
    state.euler = euler;
    state.orientation = EulerToMatrix(euler);
    return state;
}

// The types of the events, in order.
inline std::vector<std::uint8_t> EventTypes(const std::vector<Event>& events) {
    std::vector<std::uint8_t> types;
    for (const Event& e : events) types.push_back(e.type);
    return types;
}

// How many events of the type the body has.
inline int CountEvents(const std::vector<Event>& events, std::uint8_t type, std::uint64_t body) {
    int n = 0;
    for (const Event& e : events) n += e.type == type && e.body == body ? 1 : 0;
    return n;
}

}  // namespace quarrix::physics::testing
