#pragma once
// The procedural sky: a colour per view direction in three looks (day with a
// sun glow and drifting clouds, night with dim clouds and a moon, galaxy with
// an animated nebula band), the sky base colour that the atmosphere, the
// world fog and the gradient share, and the screen-covering gradient mesh that
// backends without the atmosphere draw instead.
//
// Colours are ARGB (blue in the low byte), alpha always 0xFF. Times are
// seconds; negative times count as 0 and they wrap every 100000 s.

#include <cstdint>
#include <vector>

#include "renderer/records.h"
#include "scene/camera.h"

namespace quarrix::client {

// The base colour from the world's sky colour: a blend mostly of a fixed day
// or night colour. Galaxy counts as night.
std::uint32_t SkyBaseColor(std::uint32_t skyColor, bool night, bool galaxy);

// Smooth value noise in 0..1; at integer coordinates it is the corner hash.
float ValueNoise2d(float a, float b);

// The sky colour toward a direction (z up). Galaxy wins over night; a zero
// direction gives the base colour.
std::uint32_t SkyColorAt(const Vec3f& direction, std::uint32_t baseColor, double time, bool night, bool galaxy);

inline constexpr std::uint32_t kSkyGradientColumns = 128;
inline constexpr std::uint32_t kSkyGradientRows = 64;

// 128 x 64 cells over the whole width x height surface, two triangles each
// (49152 vertices, unindexed), at depth 0.999, coloured by SkyColorAt.
std::vector<ge::renderer::Vertex> BuildSkyGradient(const Camera& camera, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t baseColor, double time, bool night, bool galaxy);

}  // namespace quarrix::client
