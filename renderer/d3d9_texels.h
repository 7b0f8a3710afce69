#pragma once
// Texel layouts of the Direct3D 9Ex backend and the read-back resampler.
//
// Every colour surface is D3DFMT_A8R8G8B8: a texel is the 32-bit value ARGB
// (blue in the low byte), while RGBA images and read-backs hold red in the low
// byte, so uploads and read-backs exchange red and blue (SwapRedBlue). An
// indexed texel is stored as the grey A8R8G8B8 texel (255, i, i, i), so that
// the pixel program reads the index back from its red channel. Lightmaps are
// D3DFMT_R32F: 16.16 fixed-point shade rows as floats.

#include <cstdint>
#include <vector>

namespace ge::renderer {

// Copies count RGBA pixels into A8R8G8B8 texels, or texels back into pixels.
void CopySwappingRedBlue(const std::uint32_t* from, std::uint32_t* to, std::uint32_t count);

// The A8R8G8B8 texel of palette index i.
constexpr std::uint32_t IndexTexelD3D9(std::uint8_t index) {
    return 0xFF000000u | (std::uint32_t{index} << 16) | (std::uint32_t{index} << 8) | index;
}

// The R32F texel of a 16.16 fixed-point value: value x 2^-16.
float LightmapTexelD3D9(std::int32_t value);

// A rectangle of a source image in source pixels; it may start and end inside a pixel.
struct SourceArea {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Resamples the area of an RGBA image (width x height, rows top first) to
// out_width x out_height pixels by exact area averaging: each channel of each
// output pixel is the mean of the source pixels it covers, weighted by their
// overlap, rounded to nearest. Output row r is written at out[r * out_stride].
void ResampleArea(const std::vector<std::uint32_t>& source, std::uint32_t width, std::uint32_t height,
                  const SourceArea& area, std::uint32_t out_width, std::uint32_t out_height, std::uint32_t* out,
                  std::uint32_t out_stride);

// The frame at logical size from a target of logical width and the aspect
// mode's height: the central 4:3 columns of a widescreen target (all of it in
// mode 0) averaged down to logical width x logical height.
std::vector<std::uint32_t> LogicalFrameFromTarget(const std::vector<std::uint32_t>& target, std::uint32_t target_width,
                                                  std::uint32_t target_height, std::uint32_t logical_width,
                                                  std::uint32_t logical_height, std::uint32_t aspect_mode);

// The frame at logical size with the whole target (of logical width) centred
// vertically between opaque black bars (0xFF000000).
std::vector<std::uint32_t> LetterboxedFrameFromTarget(const std::vector<std::uint32_t>& target,
                                                      std::uint32_t target_width, std::uint32_t target_height,
                                                      std::uint32_t logical_width, std::uint32_t logical_height);

}  // namespace ge::renderer
