#pragma once
// The map editor's terrain tools: five height tools and one texture tool,
// each working through a brush of a radius, shape and falloff centred on a
// terrain point. One brush step changes the land in place; the editor runs a
// step when a stroke starts and then at most ten times a second.
//
// Land layout (data/land_grid.h): sample (i, j) at (i W / (nx - 1), j H / (ny - 1)),
// stored at j nx + i; cell (i, j) between samples i, i + 1 and j, j + 1,
// stored at j (nx - 1) + i. Heights stay within [-4096, 8192].

#include <cstdint>

#include "data/land_grid.h"

namespace quarrix::client {

// The tools, numbered as the editor actions that choose them.
enum TerrainTool : std::int32_t {
    kToolSelect = 0,
    kToolPlace = 1,
    kToolRaise = 2,
    kToolLower = 3,
    kToolFlatten = 4,  // towards the height under the pointer when the stroke starts
    kToolSmooth = 5,   // towards the local average
    kToolHeight = 6,   // towards the brush's target height
    kToolPaint = 7,    // terrain texture
};

enum BrushShape : std::int32_t { kBrushCircle = 0, kBrushSquare = 1, kBrushDiamond = 2 };
enum BrushFalloff : std::int32_t { kFalloffSoft = 0, kFalloffLinear = 1, kFalloffHard = 2 };

inline constexpr float kMinTerrainHeight = -4096.0f;
inline constexpr float kMaxTerrainHeight = 8192.0f;

struct TerrainBrush {
    std::int32_t tool = kToolRaise;
    float radius = 70.0f;    // world units, 5..500
    float strength = 20.0f;  // 1..200
    float target_height = 0.0f;
    std::uint32_t texture = 0;  // index into the land's terrain textures
    std::int32_t shape = kBrushCircle;
    std::int32_t falloff = kFalloffSoft;
};

// A tool that changes the terrain (Raise and above).
constexpr bool IsTerrainTool(std::int32_t tool) {
    return tool >= kToolRaise && tool <= kToolPaint;
}

// The brush's normalised distance of (px, py) from the centre: hypot for a
// circle, the larger axis for a square, the sum for a diamond; 1 at the rim.
float BrushDistance(std::int32_t shape, float px, float py, float x, float y, float radius);
// The falloff weight at a normalised distance: 1 (hard), 1 - d (linear) or
// (1 - d)^2 (2d + 1) (soft) inside the brush, 0 beyond it.
float BrushWeight(std::int32_t falloff, float d);

// One brush step at (x, y) over dt seconds (z is not used). Height tools
// read the heights as they were before the step; Paint sets the texture of
// every cell whose centre lies in the brush and ignores strength, falloff and
// dt. Nothing changes on a land of fewer than 2 x 2 samples, outside the
// map, with a radius that is not positive, or (Paint) a texture index at or
// beyond the number of terrain textures.
void ApplyTerrainBrush(assets::LandGrid& land, float x, float y, const TerrainBrush& brush, float dt);

}  // namespace quarrix::client
