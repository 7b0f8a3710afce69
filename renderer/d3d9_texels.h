#pragma once
// Texel layouts of the Direct3D 9Ex backend and the read-back resampler.
//
// Every colour surface is D3DFMT_A8R8G8B8: a texel is the 32-bit value ARGB
// (blue in the low byte), while RGBA images and read-backs hold red in the low
// byte, so uploads and read-backs exchange red and blue (SwapRedBlue). An
// indexed texel is stored as the grey A8R8G8B8 texel (255, i, i, i), so that
// the pixel program reads the index back from its red channel. Lightmaps are
// D3DFMT_R32F: 16.16 fixed-point shade rows as floats. Read-backs are resampled
// by renderer/frame_resample.h.

#include <cstdint>

namespace ge::renderer {

// Copies count RGBA pixels into A8R8G8B8 texels, or texels back into pixels.
void CopySwappingRedBlue(const std::uint32_t* from, std::uint32_t* to, std::uint32_t count);

// The A8R8G8B8 texel of palette index i.
constexpr std::uint32_t IndexTexelD3D9(std::uint8_t index) {
    return 0xFF000000u | (std::uint32_t{index} << 16) | (std::uint32_t{index} << 8) | index;
}

// The R32F texel of a 16.16 fixed-point value: value x 2^-16.
float LightmapTexelD3D9(std::int32_t value);

}  // namespace ge::renderer
