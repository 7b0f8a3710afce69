/*
 * Converts RGBA pixels to A8R8G8B8 texels and back, and 16.16 lightmap values to floats.
 */
#include "renderer/d3d9_texels.h"

#include "renderer/records.h"

namespace ge::renderer {

void CopySwappingRedBlue(const std::uint32_t* from, std::uint32_t* to, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) to[i] = SwapRedBlue(from[i]);
}

float LightmapTexelD3D9(std::int32_t value) {
    return static_cast<float>(value) * (1.0f / 65536.0f);
}

}  // namespace ge::renderer
