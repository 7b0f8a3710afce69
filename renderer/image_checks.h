#pragma once
// The argument checks of image uploads (RGBA mip chains, indexed mip chains,
// single-level images and skybox faces). Each answers null when the images
// are acceptable, else the refusal text that the backend stores with the
// invalid-argument code.

#include <cstdint>
#include <vector>

#include "renderer/environment.h"
#include "renderer/records.h"

namespace ge::renderer {

// RGBA texture chains: at most kMaxRgbaMipLevels levels, the first 1..4096 per
// side, no more levels than 1 + floor(log2(max side)), each level half the
// previous (rounding down, at least 1) with width x height pixels. Texts:
// "mip count", "texture dimensions", "excess mip levels", "mip dimensions / data".
inline constexpr std::size_t kMaxRgbaMipLevels = 13;
const char* RgbaMipChainFailure(const std::vector<ImageLevel>& levels);

// Indexed chains: at most kMaxIndexedMipLevels levels, level i exactly
// max(1, w0 >> i) x max(1, h0 >> i) bytes. Texts: "indexed mip dimensions"
// (no level, too many, or a zero side), "indexed mip chain". The length of the
// full chain is not checked here.
inline constexpr std::size_t kMaxIndexedMipLevels = 15;
const char* IndexedMipChainFailure(const std::vector<IndexedImageLevel>& levels);

// A mutable image: 1..4096 per side and width x height pixels.
bool MutableImageValid(const ImageLevel& image);

// Skybox faces (face 0 not empty): face 0's side 1..4096 and at most 13 levels
// ("skybox dimensions"), every face as many levels ("skybox mip chains"), level
// i of every face max(1, side >> i) square with side^2 pixels ("skybox mip
// dimensions").
const char* SkyboxFacesFailure(const SkyboxFaces& faces);

// 1 + floor(log2(max(width, height))) for sides of at least 1.
std::uint32_t FullMipChainLength(std::uint32_t width, std::uint32_t height);

}  // namespace ge::renderer
