#pragma once
// Terrain lighting in palette shade rows: every terrain vertex has a
// brightness in 16.16 fixed point (row 32.0 is full brightness, 0 black, up to
// 127 brightens), worked out once from the terrain's shape and a fixed low sun
// and raised or lowered by point lights. The renderer sends it as a lightmap
// and turns it into colour through the palette shade table.
//
// One unit of light intensity is 128 palette rows (four times full
// brightness); negative intensities darken.

#include <cstdint>
#include <vector>

#include "data/land_grid.h"
#include "data/palette.h"
#include "renderer/environment.h"

namespace quarrix::client {

using ge::renderer::SceneLight;

// A copy of one terrain grid (the map or a border tile) with quantised heights
// and base brightness.
struct TerrainLightingGrid {
    std::uint32_t width = 0;  // vertices along x, at least 2
    std::uint32_t height = 0;  // vertices along y, at least 2
    float origin_x = 0.0f;    // world position of vertex (0, 0)
    float origin_y = 0.0f;
    float cell_x = 0.0f;  // vertex spacing: extent / (count - 1)
    float cell_y = 0.0f;
    std::vector<float> heights;  // width x height, row by row, on 4096 levels of the grid's own range
    std::vector<std::int32_t> brightness;  // width x height, 16.16 palette rows

    // Position of a world point on the grid: 0..1 along each axis across it.
    std::pair<float, float> LightmapCoordinates(float x, float y) const;
};

// One height on 4096 levels from lo up to just below lo + range: computed in
// double, stored as float. step is float(range x 2^-12); a range that is not
// positive gives lo.
float QuantiseHeight(float h, float lo, float range, float step);

// Throws std::invalid_argument "Invalid lighting terrain" for a land below
// 2 x 2 samples, a height count other than width x height or an extent not
// above 0. Land rows run along the world's y.
TerrainLightingGrid BuildTerrainLightingGrid(const assets::LandGrid& land, float originX, float originY);

// The base palette row 0..127 of vertex (column, row): 64 on the border, else
// from the vertex normal against a low sun (2, 3, 0.4) and the vertex's height
// against its eight neighbours.
std::int32_t BaseShadeRow(const assets::LandGrid& land, std::uint32_t column, std::uint32_t row);

// The grid's brightness (flat row 32.5 when staticLighting is off) plus the
// lights; a light with a non-finite value or an inner radius not in
// 0..outer is skipped. With lights given, every value is clamped to rows
// 0..127.
std::vector<std::int32_t> LitTerrainBrightness(const TerrainLightingGrid& grid, const std::vector<SceneLight>& lights,
                                               bool staticLighting);

// The 16.16 rows one light adds at a point: 0 beyond its outer radius, the
// full intensity inside the inner one, a squared fall-off between.
std::int32_t BrightnessAt(const SceneLight& light, double x, double y, double z);

// Different lengths, or any light differing in any value (a NaN always
// differs).
bool LightsDiffer(const std::vector<SceneLight>& a, const std::vector<SceneLight>& b);

// Fade of a light flash by its age in ms: 1 up to 170, 0 from 970, linear between.
float FlashFade(std::uint64_t ageMs);

inline constexpr std::size_t kPaletteShadeRows = 128;

// 128 rows x 256 colours, colours in the palette's layout: row r, column c is
// colour c at brightness r / 32. With paletteShading, the palette's own shade
// table mapped through the palette; otherwise each colour channel scaled by
// r / 32 (capped at 255), alpha kept.
std::vector<std::uint32_t> BuildPaletteShadeTable(const assets::Palette& palette, bool paletteShading);

}  // namespace quarrix::client
