/*
 * Projects and clips a static mesh's triangles on the CPU. Each corner is moved from world to
 * camera space, and Outcode marks the planes it lies outside. A triangle wholly outside one plane
 * is dropped, and one wholly inside is projected as it is. Any other triangle becomes a polygon of
 * float attributes that is clipped plane by plane, repacked into vertices and fanned back into
 * triangles. Batcher collects the output and hands it to flush in batches no larger than
 * kMeshBatchVertices.
 */
#include "renderer/d3d9_mesh_clipper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace ge::renderer {
namespace {

constexpr float kEdge = 0.625f;  // pixels beyond the outermost pixel centre

// A corner of a polygon being clipped: camera x, depth, camera y, u, v, the
// diffuse and specular channels (0..255) and the lightmap coordinate, all
// interpolated linearly along cut edges.
using ClipVertex = std::array<float, 15>;
// Diffuse fills slots 5 to 8 and specular slots 9 to 12, each as red, green, blue, alpha.
enum : std::size_t { kX, kDepth, kY, kU, kV, kDiffuse = 5, kSpecular = 9, kLightU = 13, kLightV = 14 };

// For example, diffuse 0xFF102030 becomes 16, 32, 48, 255. The same specular bits are also read as
// a lightmap coordinate (low half u, high half v, over 65535). The output step chooses one reading
// by lightmap_draw.
ClipVertex MakeClipVertex(const CameraPoint& point, const Vertex& vertex) {
    ClipVertex clip{};
    clip[kX] = point.x;
    clip[kDepth] = point.depth;
    clip[kY] = point.y;
    clip[kU] = vertex.u;
    clip[kV] = vertex.v;
    // ARGB as red, green, blue, alpha.
    for (std::size_t channel = 0; channel < 3; ++channel) {
        clip[kDiffuse + channel] = static_cast<float>((vertex.diffuse >> (16 - 8 * channel)) & 0xFFu);
        clip[kSpecular + channel] = static_cast<float>((vertex.specular >> (16 - 8 * channel)) & 0xFFu);
    }
    clip[kDiffuse + 3] = static_cast<float>(vertex.diffuse >> 24);
    clip[kSpecular + 3] = static_cast<float>(vertex.specular >> 24);
    clip[kLightU] = static_cast<float>(vertex.specular & 0xFFFFu) / 65535.0f;
    clip[kLightV] = static_cast<float>(vertex.specular >> 16) / 65535.0f;
    return clip;
}

// Signed distance of a corner from clip plane `plane` (0 near .. 5 bottom);
// inside is at least 0.
float PlaneDistance(std::size_t plane, const ClipVertex& v, const MeshViewD3D9& view) {
    const WorldCamera& camera = *view.camera;
    const float width = static_cast<float>(view.logical_width);
    const float height = static_cast<float>(view.logical_height);
    switch (plane) {
        case 0:
            return v[kDepth] - camera.near_plane;
        case 1:
            return camera.far_plane - v[kDepth];
        case 2:
            // Each side test is depth times the distance of the screen coordinate from its edge.
            // Here screen x = cx + x / depth * focal, so the test reads screen x ≥ -0.625; case 3
            // reads screen x ≤ width - 0.625. Cases 4 and 5 test screen y = cy - y / depth * focal
            // in the same way.
            return v[kX] * camera.focal + v[kDepth] * (camera.center_x + kEdge);
        case 3:
            return v[kDepth] * (width - camera.center_x - kEdge) - v[kX] * camera.focal;
        case 4:
            return v[kDepth] * (camera.center_y + kEdge) - v[kY] * camera.focal;
        default:
            return v[kDepth] * (height - camera.center_y - kEdge) + v[kY] * camera.focal;
    }
}

// Rounds each channel and clamps it to 0..255, then rebuilds ARGB. For example, 254.6 becomes 255
// and -0.3 becomes 0.
std::uint32_t PackChannels(const ClipVertex& v, std::size_t first) {
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v[first + i]), 0L, 255L));
    };
    return (channel(3) << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

// The inverse of MakeClipVertex's split: 0.5 becomes lround(32767.5) = 32768.
std::uint32_t PackLightmapCoordinate(const ClipVertex& v) {
    const auto half = [](float value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
    };
    return (half(v[kLightV]) << 16) | half(v[kLightU]);
}

// Holds references to the caller's vector and flush, so it must not outlive them. 65535 is a
// multiple of 3, so a batch can fill up to exactly kMeshBatchVertices.
class Batcher {
public:
    Batcher(std::vector<Vertex>& out, const std::function<void(std::vector<Vertex>&)>& flush)
        : out_(out), flush_(flush) {}

    void Append(const Vertex& a, const Vertex& b, const Vertex& c) {
        if (out_.size() + 3 > kMeshBatchVertices) Flush();
        out_.push_back(a);
        out_.push_back(b);
        out_.push_back(c);
    }
    void Flush() {
        if (out_.empty()) return;
        flush_(out_);
        out_.clear();
    }

private:
    std::vector<Vertex>& out_;
    const std::function<void(std::vector<Vertex>&)>& flush_;
};

}  // namespace

// Rows 0, 1 and 2 of the camera matrix give x, depth and y. The point is taken with w = 1, so
// row[3] is the translation.
CameraPoint ToCamera(const WorldCamera& camera, const Vertex& vertex) {
    const auto dot = [&](const std::array<float, 4>& row) {
        return vertex.x * row[0] + vertex.y * row[1] + vertex.z * row[2] + row[3];
    };
    return {dot(camera.camera[0]), dot(camera.camera[1]), dot(camera.camera[2])};
}

// Only the first three slots are set, because PlaneDistance reads only x, depth and y.
std::uint32_t Outcode(const CameraPoint& point, const MeshViewD3D9& view) {
    const ClipVertex v{point.x, point.depth, point.y};
    std::uint32_t code = 0;
    for (std::size_t plane = 0; plane < 6; ++plane) {
        if (PlaneDistance(plane, v, view) < 0.0f) code |= 1u << plane;
    }
    return code;
}

Vertex ProjectPoint(const CameraPoint& point, const WorldCamera& camera) {
    Vertex out;
    out.x = point.x / point.depth * camera.focal + camera.center_x + 0.125f;
    out.y = camera.center_y - point.y / point.depth * camera.focal + 0.125f;
    out.z = std::min(point.depth / 14000.0f, 0.995f);
    out.rhw = 1.0f / out.z;
    return out;
}

void ClipMeshD3D9(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices, std::uint32_t first,
                  std::uint32_t count, const MeshViewD3D9& view, std::vector<Vertex>& out,
                  const std::function<void(std::vector<Vertex>&)>& flush) {
    const std::uint64_t elements = indices.empty() ? vertices.size() : indices.size();
    // The sum is formed in 64 bits, so a large first cannot wrap past the check.
    if (std::uint64_t{first} + count > elements || count % 3 != 0) throw std::runtime_error("Invalid mesh range");
    const WorldCamera& camera = *view.camera;

    out.clear();
    // Room for twice the requested vertices, but no more than one batch.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(2ull * count, kMeshBatchVertices)));
    Batcher batch(out, flush);

    // polygon holds the current stage's corners and next the following stage's. They are swapped
    // after each plane.
    std::array<ClipVertex, kMaxClippedCorners> polygon{};
    std::array<ClipVertex, kMaxClippedCorners> next{};
    for (std::uint32_t element = first; element < first + count; element += 3) {
        std::array<const Vertex*, 3> corner{};
        std::array<CameraPoint, 3> point{};
        std::array<std::uint32_t, 3> code{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint32_t index =
                indices.empty() ? element + static_cast<std::uint32_t>(i) : indices[element + i];
            if (index >= vertices.size()) throw std::runtime_error("DX9 mesh index");
            corner[i] = &vertices[index];
            point[i] = ToCamera(camera, *corner[i]);
            code[i] = Outcode(point[i], view);
        }
        // All three corners are outside one common plane, so nothing of the triangle can be
        // visible.
        if ((code[0] & code[1] & code[2]) != 0) continue;
        // Fully inside: the corners keep their original packed diffuse and specular, so no
        // rounding through floats takes place.
        if ((code[0] | code[1] | code[2]) == 0) {
            std::array<Vertex, 3> projected{};
            for (std::size_t i = 0; i < 3; ++i) {
                projected[i] = ProjectPoint(point[i], camera);
                projected[i].diffuse = corner[i]->diffuse;
                projected[i].specular = corner[i]->specular;
                projected[i].u = corner[i]->u;
                projected[i].v = corner[i]->v;
            }
            batch.Append(projected[0], projected[1], projected[2]);
            continue;
        }

        std::size_t size = 3;
        for (std::size_t i = 0; i < 3; ++i) polygon[i] = MakeClipVertex(point[i], *corner[i]);
        // Clipping stops early once fewer than three corners remain.
        for (std::size_t plane = 0; plane < 6 && size >= 3; ++plane) {
            std::size_t kept = 0;
            const auto keep = [&](const ClipVertex& v) {
                if (kept == kMaxClippedCorners) {
                    throw std::runtime_error("Clipped mesh polygon exceeded its convex bound");
                }
                next[kept++] = v;
            };
            for (std::size_t i = 0; i < size; ++i) {
                const ClipVertex& a = polygon[i];
                const ClipVertex& b = polygon[(i + 1) % size];
                const float da = PlaneDistance(plane, a, view);
                const float db = PlaneDistance(plane, b, view);
                if (da >= 0.0f) keep(a);
                // The edge crosses the plane. da - db is nonzero because the signs differ. For
                // example, da 2 and db -6 give t = 0.25.
                if ((da >= 0.0f) != (db >= 0.0f)) {
                    const float t = da / (da - db);
                    ClipVertex cut;
                    for (std::size_t value = 0; value < cut.size(); ++value)
                        cut[value] = a[value] + (b[value] - a[value]) * t;
                    keep(cut);
                }
            }
            polygon.swap(next);
            size = kept;
        }
        if (size < 3) continue;

        std::array<Vertex, kMaxClippedCorners> projected{};
        for (std::size_t i = 0; i < size; ++i) {
            const ClipVertex& v = polygon[i];
            projected[i] = ProjectPoint({v[kX], v[kDepth], v[kY]}, camera);
            projected[i].diffuse = PackChannels(v, kDiffuse);
            // On lightmap draws, specular carries the interpolated lightmap coordinate instead of
            // a colour.
            projected[i].specular = view.lightmap_draw ? PackLightmapCoordinate(v) : PackChannels(v, kSpecular);
            projected[i].u = v[kU];
            projected[i].v = v[kV];
        }
        // A convex polygon of n corners fans into n - 2 triangles. For example, 5 corners give
        // (0,1,2), (0,2,3) and (0,3,4).
        for (std::size_t i = 1; i + 1 < size; ++i) batch.Append(projected[0], projected[i], projected[i + 1]);
    }
    // Hands over the last partial batch; an empty one is skipped.
    batch.Flush();
}

}  // namespace ge::renderer
