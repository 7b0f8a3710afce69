#pragma once
// The argument checks every backend applies to a draw before touching the
// device. Each answers whether the argument is acceptable; the backend turns a
// refusal into its last-error text ("primitive vertex count", "invalid vertex",
// "unsupported state", "sunlight multiplier", "invalid world ...").

#include <cstdint>

#include "renderer/records.h"

namespace ge::renderer {

// Most vertices one DrawPrimitives call takes.
inline constexpr std::uint32_t kMaxPrimitiveVertices = 65535;

// Points (1), lines (2) or triangles (4), and a count of at least one whole
// primitive that is a multiple of the primitive's vertex count. Immediate draws
// (from_mesh false) take at most kMaxPrimitiveVertices; a static mesh's element
// count has no such limit.
bool PrimitiveCountValid(std::uint32_t count, std::uint32_t kind, bool from_mesh);

// Finite x, y, z, u, v and a finite rhw above 0.
bool IsDrawableVertex(const Vertex& vertex);

// The enumerations, reference values, fog range, mip bias and anisotropy of
// the state lie in the ranges a draw accepts (sunlight is checked apart, and
// only while environment lighting is on).
bool DrawStateInRange(const DrawState& state);

// Each sunlight multiplier finite and within 0..4.
bool SunlightInRange(const DrawState& state);

// Null when the world camera can be used, else the failure text: "invalid world
// camera" (a camera row value not finite), "invalid world placement" (a
// placement value not finite) or "invalid world projection" (focal, centre,
// near or far not finite, focal <= 0, near <= 0 or near >= far).
const char* WorldCameraFailure(const WorldCamera& camera);

}  // namespace ge::renderer
