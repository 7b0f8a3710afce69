#pragma once
// The renderable geometry of a model, built once per shape and shared through
// shared pointers by scene instances and the map render cache, and the
// instances that place it in the scene.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/shape.h"
#include "renderer/math3d.h"

namespace quarrix::client {

using assets::Vec3f;

struct Bounds3 {
    Vec3f min;
    Vec3f max;
};

struct ModelGeometry {
    std::vector<Vec3f> positions;
    std::vector<assets::ShapeFace> faces;  // corner indices into positions, texture indices into materials
    std::vector<std::string> materials;    // texture names
    Bounds3 bounds;                        // over the positions; zero when there are none
    std::uint32_t triangle_count = 0;      // sum over faces of (corners - 2)

    // The simplified versions (the fine one first), made by the draw on first
    // need; the only members that change after the geometry is built.
    mutable std::uint8_t simplified_built = 0;
    mutable std::shared_ptr<const ModelGeometry> simplified_fine;
    mutable std::shared_ptr<const ModelGeometry> simplified_coarse;
};

// |(c - a) x (b - a)|^2 in double precision: twice the triangle's area,
// squared; the degenerate-triangle test of the clipper, meshes and LOD.
inline double SquaredCrossOfEdges(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const double ux = static_cast<double>(c.x) - a.x, uy = static_cast<double>(c.y) - a.y,
                 uz = static_cast<double>(c.z) - a.z;
    const double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y,
                 vz = static_cast<double>(b.z) - a.z;
    const double x = uy * vz - uz * vy;
    const double y = uz * vx - ux * vz;
    const double z = ux * vy - uy * vx;
    return x * x + y * y + z * z;
}

// Bounds and triangle count of the geometry's positions and faces.
void FinishModelGeometry(ModelGeometry& geometry);

// The geometry of a shape's primary mesh, with its texture names.
std::shared_ptr<const ModelGeometry> BuildModelGeometry(const assets::Shape& shape);

// Position, then rotation angles (radians, turned by EulerRotation: yaw about
// z after pitch about y after roll about x).
struct ScenePose {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// Where an instance's model stands: the rotation of its angles and the world
// box of the model's box so rotated and moved to its position.
struct InstancePlacement {
    ge::renderer::Matrix3 rotation;
    Bounds3 box;
};

struct ModelInstance {
    std::shared_ptr<const ModelGeometry> geometry;
    Vec3f position;
    Vec3f rotation;            // roll, pitch, yaw in radians
    std::int32_t team = -1;    // owning unit's team, -1 none: selects the materials' team variant
    std::uint8_t unit = 0;     // the model of a unit: never simplified, left out of drawings without objects
    std::uint8_t fogged = 0;   // fog applies to its draws
    std::array<float, 4> camouflage{};  // adaptive camouflage colour and strength
    std::uint32_t tint = 0;    // ARGB overlay (selection, placement preview), 0 none

    // The placement last worked out for the instance (PlacementOf), with the
    // bits of the position, the angles and the model's box it came from.
    struct PlacementMemo {
        bool valid = false;
        std::array<std::uint32_t, 12> inputs{};
        InstancePlacement placement;
    };
    mutable PlacementMemo placement_memo;
};

}  // namespace quarrix::client
