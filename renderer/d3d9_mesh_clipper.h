#pragma once
// Static meshes of the Direct3D 9Ex backend are projected and clipped on the
// CPU: each triangle of world-space vertices goes through the world camera,
// is culled or clipped against the near, far and four side planes of the
// logical surface, and comes out as pre-transformed vertices in logical pixels
// for DrawPrimitives. Portable so that the clipping is tested natively.

#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/records.h"

namespace ge::renderer {

// Most vertices one DrawPrimitiveUP batch of a static mesh holds.
inline constexpr std::uint32_t kMeshBatchVertices = 65535;
// Most corners a clipped triangle may have (a triangle cut by six planes has at most 9).
inline constexpr std::uint32_t kMaxClippedCorners = 16;

// Outcode bits of a camera-space point, in clipping order.
inline constexpr std::uint32_t kOutsideNear = 1u << 0;
inline constexpr std::uint32_t kOutsideFar = 1u << 1;
inline constexpr std::uint32_t kOutsideLeft = 1u << 2;
inline constexpr std::uint32_t kOutsideRight = 1u << 3;
inline constexpr std::uint32_t kOutsideTop = 1u << 4;
inline constexpr std::uint32_t kOutsideBottom = 1u << 5;

struct MeshViewD3D9 {
    const WorldCamera* camera = nullptr;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    bool lightmap_draw = false;  // output specular = the clipped lightmap coordinate
};

// Camera-space position: x right, depth forward, y up.
struct CameraPoint {
    float x = 0.0f;
    float depth = 0.0f;
    float y = 0.0f;
};
CameraPoint ToCamera(const WorldCamera& camera, const Vertex& vertex);

// The planes a camera-space point lies outside of. A side plane is the screen
// edge 0.625 pixels beyond the outermost pixel centre, tested multiplied out by
// the depth so that points behind the camera are classified without dividing.
std::uint32_t Outcode(const CameraPoint& point, const MeshViewD3D9& view);

// A camera-space point as a pre-transformed vertex in logical pixels:
// x = cx + x / depth * focal + 1/8, y = cy - y / depth * focal + 1/8,
// z = min(depth / 14000, 0.995), rhw = 1 / z.
Vertex ProjectPoint(const CameraPoint& point, const WorldCamera& camera);

// Draws count elements from first (indices, or vertices of an unindexed mesh)
// as triangles: culls, clips and projects each and appends it to out, calling
// flush(out) and emptying out before a triangle would make it hold more than
// kMeshBatchVertices, and once more at the end for what is left. Throws
// std::runtime_error "Invalid mesh range" for a range beyond the elements or a
// count that is not a multiple of 3, "DX9 mesh index" for an index beyond the
// vertices, and "Clipped mesh polygon exceeded its convex bound" when a stage
// would make more than kMaxClippedCorners corners. flush may throw.
void ClipMeshD3D9(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices, std::uint32_t first,
                  std::uint32_t count, const MeshViewD3D9& view, std::vector<Vertex>& out,
                  const std::function<void(std::vector<Vertex>&)>& flush);

}  // namespace ge::renderer
