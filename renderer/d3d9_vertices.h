#pragma once
// The vertex stream of the Direct3D 9Ex backend: every pre-transformed Vertex
// of a draw becomes a 48-byte fixed-function vertex (D3DFVF_XYZRHW | DIFFUSE |
// SPECULAR | TEX3) after the widescreen mapping, with the lightmap coordinate
// and the fog factor moved into texture sets 1 and 2. Portable so that the
// mapping is tested natively; the backend hands the vectors to DrawPrimitiveUP.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/records.h"

namespace ge::renderer {

// D3DFVF_XYZRHW (0x004) | D3DFVF_DIFFUSE (0x040) | D3DFVF_SPECULAR (0x080) | D3DFVF_TEX3 (0x300).
inline constexpr std::uint32_t kVertexFormatD3D9 = 0x3C4;

struct VertexD3D9 {
    float x = 0.0f;  // target pixels
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 1.0f;
    std::uint32_t diffuse = 0;   // ARGB
    std::uint32_t specular = 0;  // ARGB; 0 on palette-lit draws
    float u = 0.0f;              // texture set 0
    float v = 0.0f;
    float lightmap_u = 0.0f;  // texture set 1: the specular's low / high 16 bits / 65535
    float lightmap_v = 0.0f;
    float fog = 1.0f;  // texture set 2: (fog factor, 0); 1 is no fog
    float unused = 0.0f;
};
static_assert(sizeof(VertexD3D9) == 48);
static_assert(offsetof(VertexD3D9, diffuse) == 16 && offsetof(VertexD3D9, u) == 24 && offsetof(VertexD3D9, fog) == 40);

// Where a draw lands: the logical surface and the aspect mode of the target.
struct SurfaceD3D9 {
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t aspect_mode = 0;
};

// The fog factor a vertex carries (1: no fog): fog mode 0 gives 1, mode 1 the
// specular alpha / 255, modes 2 and 3 the linear ramp (fog_end - distance) /
// max(fog_end - fog_start, 0.00001) clamped to 0..1, where the distance is z
// in mode 2 and 1 / rhw in mode 3 (1 when rhw is not above 0).
float FogFactorD3D9(const Vertex& vertex, const DrawState& state);

// One vertex in target pixels. In a widescreen mode with the height factor k,
// a widescreen_world vertex keeps x and moves y up by H * anchor * (1 - k) (the
// 3-D view keeps its scale over the full width and is cut around the anchor
// row); any other vertex is shrunk into the central 4:3 part:
// x' = W * (1 - k) / 2 + x * k, y' = y * k. rhw is 1 without perspective.
VertexD3D9 ConvertVertexD3D9(const Vertex& vertex, const DrawState& state, const SurfaceD3D9& surface);

// Replaces out with the converted vertices (out keeps its capacity).
void ConvertVerticesD3D9(const Vertex* vertices, std::uint32_t count, const DrawState& state,
                         const SurfaceD3D9& surface, std::vector<VertexD3D9>& out);

}  // namespace ge::renderer
