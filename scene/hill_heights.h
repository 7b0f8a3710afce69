#pragma once
// Sun and shadow lighting of the terrain for the scene renderer's shadow
// settings: the preset table per setting, the lit and shadow brightness layers
// of a terrain lighting grid, and the hill height grid (for each point, the
// lowest height the sun still reaches there).

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scene/terrain_lighting.h"

namespace quarrix::client {

struct SceneLightingPreset {
    bool unit_shadows = false;        // render unit shadow cascades
    bool hill_shadows = false;        // build hill heights and turn hill shadows on
    bool blob_shadows = false;        // collect shadow blobs under model instances
    bool sun_shaded_terrain = false;  // terrain layers from SunShading rather than ScaleBrightness
    std::array<float, 3> to_light{0.0f, 0.0f, 1.0f};  // toward the sun
    float unit_shadow_keep = 1.0f;
    float unit_ambient = 1.0f;
    float unit_direct = 0.0f;
    float light_scale = 0.25f;
    float terrain_shade_keep = 1.0f;
    float blob_darkening = 0.0f;
    float ambient_weight = 0.8f;
    float sun_weight = 1.2f;
};

// The sun of settings 1 to 3: 35 degrees up, along (2, 3) on the ground.
inline constexpr double kPresetSunElevation = 0.61086529;  // radians
std::array<float, 3> PresetSunDirection();

// Settings 1, 2 and 3; any other value gives the row of setting 0.
SceneLightingPreset LightingPresetFor(std::int32_t shadows);

// Lit and shadow brightness layers: 16.16 palette rows, one per grid vertex.
struct BrightnessLayers {
    std::vector<std::int32_t> lit;
    std::vector<std::int32_t> shadow;
};

// Lit = the grid's brightness; shadow = each value times factor, in 16.16.
BrightnessLayers ScaleBrightness(const TerrainLightingGrid& grid, float factor);

// Lit and shadow layers from the grid's smooth normals against the sun and
// its cavity term: shadow = ambient, lit = ambient + sun light.
BrightnessLayers SunShading(const TerrainLightingGrid& grid, const std::array<float, 3>& sun, float ambientWeight,
                            float sunWeight);

// The terrain height at (x, y) on the first grid that covers it, tried in the
// order preferred, then 1, 2, ... with grid 0 in the preferred grid's place.
// None when no grid covers the point (a NaN never does).
std::optional<float> SampleGridHeight(const std::vector<TerrainLightingGrid>& grids, float x, float y,
                                      std::size_t preferred);

struct HillHeightGrid {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> reach;  // width x height, row by row: lowest height the sun reaches
    std::vector<float> shade;  // the same size: the terrain's smooth N.L, not clamped
};

// The hill heights of grid index, upsampled by factor. Throws
// std::out_of_range for an index beyond the list and std::invalid_argument
// "Invalid hill height grid" for a factor of 0 or a grid below 2 x 2.
HillHeightGrid BuildHillHeights(const std::vector<TerrainLightingGrid>& grids, std::size_t index,
                                std::uint32_t factor, const std::array<float, 3>& sun);

}  // namespace quarrix::client
