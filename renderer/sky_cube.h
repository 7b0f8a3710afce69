#pragma once
// The environment sky: a 128 x 128 cube painted on the processor from the
// environment settings (a gradient from the horizon to the zenith with an
// optional cloud layer of value noise), then sampled by the sky programs.

#include <cstdint>
#include <vector>

#include "renderer/environment.h"
#include "renderer/math3d.h"

namespace ge::renderer {

inline constexpr std::uint32_t kSkyCubeSide = 128;

// Smooth value noise in 0..1: the trilinear blend, with x^2 (3 - 2x) weights,
// of hashed values of the eight lattice points around (x, y, z).
float ValueNoise(float x, float y, float z);

// The sky colour of one direction (need not be unit length). horizon is the
// colour at the horizon and below it; a direction that is zero or not finite
// gives the settings' horizon_color.
ColorRgb SkyColour(const environment::Vector& direction, const EnvironmentSettings& settings, const ColorRgb& horizon);

// The six faces of the cube in the order of CubeFaceDirection, each 128 rows
// of 128 RGBA pixels (red in the low byte, alpha 255): texel (c, r) of face f
// shows the direction through u = (c + 0.5) / 64 - 1, v = (r + 0.5) / 64 - 1.
std::vector<std::uint32_t> PaintSkyCube(const EnvironmentSettings& settings, const ColorRgb& horizon);

}  // namespace ge::renderer
