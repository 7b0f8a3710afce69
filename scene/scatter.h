#pragma once
// Scatter decorations: grass tufts, shrubs, pebbles and boulders dotted over
// the terrain. No map file lists them: a fixed hash of each candidate grid
// position decides whether it gets one, where in its cell it stands, how it is
// turned and of which kind it is, and the local slope rules out steep places
// and favours rocks on steeper ground. The same map shows the same
// decorations on every client.
//
// Their four models and textures are built in code. Placement is
// Scene::AddScatter (scene/scene.h).

#include <cstdint>
#include <string_view>

#include "data/bitmap.h"
#include "data/land_grid.h"
#include "data/shape.h"
#include "scene/model_geometry.h"

namespace quarrix::client {

inline constexpr std::string_view kTuftTexture = "@foliage/tuft";
inline constexpr std::string_view kShrubTexture = "@foliage/shrub";
inline constexpr std::string_view kPebbleTexture = "@scatter/pebble";
inline constexpr std::string_view kRockTexture = "@scatter/rock";

// The built-in model of "pebble", "boulder" or "shrub"; any other name
// (compared exactly) gives the grass tuft. The four models are built once per
// process, safely from any thread, and live until it ends; their geometry is
// made by the first Scene::AddModelInstance that uses them.
assets::Shape& ScatterModel(std::string_view kind);

// The 64 x 64 RGBA texture of one of the four texture names above (an unknown
// name gives the tuft's). The tuft and shrub textures have see-through pixels.
assets::Bitmap BuildScatterTexture(std::string_view name);

// The kind a candidate with hash bits n (0..99) gets on ground of that slope.
std::string_view ScatterKind(float slope, std::uint32_t n);

// Fits a pose to the ground: tilts it to the slope sampled 4 units to either
// side and 16 ahead and behind along its heading, and lifts its origin 4 units
// above the ground along its tilted up axis. x, y and the heading stay. The
// pose passed in is updated and returned.
ScenePose GroundPose(const assets::LandGrid& land, ScenePose& pose);

}  // namespace quarrix::client
