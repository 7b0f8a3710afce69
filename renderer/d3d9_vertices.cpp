/*
 * Turns engine vertices into the backend's vertex layout for one draw. Positions are remapped in
 * the 16:9 and 16:10 aspect modes, and rhw and specular follow the draw state. The lightmap
 * coordinate is unpacked from specular's two 16-bit halves, and each vertex gets a fog factor from
 * 0 to 1.
 */
#include "renderer/d3d9_vertices.h"

#include <algorithm>

#include "renderer/backend.h"

namespace ge::renderer {

// Per-vertex fog takes specular's alpha. The other modes fall linearly from fog_start to fog_end,
// using z or, in eye-distance mode, 1/rhw. For example, start 100, end 500 and distance 300 give
// 0.5. The floor on the divisor keeps equal start and end from dividing by zero.
float FogFactorD3D9(const Vertex& vertex, const DrawState& state) {
    if (state.fog_mode == kFogOff) return 1.0f;
    if (state.fog_mode == kFogPerVertex) return static_cast<float>(vertex.specular >> 24) / 255.0f;
    float distance = vertex.z;
    if (state.fog_mode == kFogLinearEyeDistance) distance = vertex.rhw > 0.0f ? 1.0f / vertex.rhw : 1.0f;
    const float factor = (state.fog_end - distance) / std::max(state.fog_end - state.fog_start, 0.00001f);
    // Written so that a NaN becomes 0 rather than passing through.
    if (!(factor > 0.0f)) return 0.0f;
    return std::min(factor, 1.0f);
}

VertexD3D9 ConvertVertexD3D9(const Vertex& vertex, const DrawState& state, const SurfaceD3D9& surface) {
    VertexD3D9 out;
    out.x = vertex.x;
    out.y = vertex.y;
    // World draws only shift down by the anchor's share of the lost height. Other draws shrink by
    // k and centre horizontally. For example, for width 640 and k = 0.75, x becomes 80 + 0.75x.
    if (surface.aspect_mode == kAspect16x9 || surface.aspect_mode == kAspect16x10) {
        const float k = AspectHeightFactor(surface.aspect_mode);
        const float width = static_cast<float>(surface.logical_width);
        const float height = static_cast<float>(surface.logical_height);
        if (state.widescreen_world != 0) {
            out.y = vertex.y - height * state.widescreen_anchor * (1.0f - k);
        } else {
            out.x = width * (1.0f - k) / 2.0f + vertex.x * k;
            out.y = vertex.y * k;
        }
    }
    out.z = vertex.z;
    out.rhw = state.perspective != 0 ? vertex.rhw : 1.0f;
    out.diffuse = vertex.diffuse;
    // On lightmap draws, specular's bits are the lightmap coordinate, unpacked below, so no
    // specular colour is passed.
    out.specular = state.lightmap != 0 ? 0u : vertex.specular;
    out.u = vertex.u;
    out.v = vertex.v;
    out.lightmap_u = static_cast<float>(vertex.specular & 0xFFFFu) / 65535.0f;
    out.lightmap_v = static_cast<float>(vertex.specular >> 16) / 65535.0f;
    out.fog = FogFactorD3D9(vertex, state);
    return out;
}

void ConvertVerticesD3D9(const Vertex* vertices, std::uint32_t count, const DrawState& state,
                         const SurfaceD3D9& surface, std::vector<VertexD3D9>& out) {
    out.clear();
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(ConvertVertexD3D9(vertices[i], state, surface));
}

}  // namespace ge::renderer
