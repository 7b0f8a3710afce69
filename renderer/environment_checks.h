#pragma once
// The argument checks of the environment operations (scene lighting, dynamic
// lighting, lightmaps, hill heights, shadow cascades and casters). Each
// answers null when the arguments are acceptable, else the refusal text that
// the backend stores with the invalid-argument code. Checks that need the
// backend's own state (a rendered cascade, a lightmap's hill heights) are the
// backend's.

#include <cstdint>
#include <vector>

#include "renderer/environment.h"
#include "renderer/math3d.h"

namespace ge::renderer {

// In this order: more than 64 lights or blobs, more than 2 cascades, a float
// field not finite, fade_start not below fade_end or hill_softness not above 0
// ("scene lighting bounds"); an invalid light ("scene light bounds"); an
// invalid blob ("shadow blob bounds").
const char* SceneLightingFailure(const SceneLightingDesc& lighting);

// "shadow geometry bounds": too many vertices or a count that is not a
// multiple of 3.
const char* ShadowGeometryFailure(const DynamicLightingInput& input);
// "terrain normal field bounds" for a non-empty field of the wrong size, count,
// origin or extent.
const char* TerrainNormalFieldFailure(const DynamicLightingInput& input);
// "dynamic light bounds": more than 4096 lights or an invalid one.
const char* PointLightsFailure(const DynamicLightingInput& input);

// "lightmap dimensions" (a side below 2 or the wrong texel count), then with
// materials "terrain material grid dimensions or index" (a cell grid of the
// wrong size or a cell naming no material).
const char* LightmapDescFailure(const LightmapDesc& lightmap);

// "hill height dimensions" (a side outside 2..8192 or not two values per
// texel), "hill height values" (a value not finite).
const char* HillHeightsFailure(std::uint32_t width, std::uint32_t height, const std::vector<float>& values);

// "scene shadow map size" (cascade above 1, or a size that is not a power of
// two within 256..4096), "scene shadow projection" (a value not finite).
const char* ShadowCascadeFailure(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& projection);

// Every value finite.
bool RowsFinite(const Rows3x4& rows);

}  // namespace ge::renderer
