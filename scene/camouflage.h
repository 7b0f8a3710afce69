#pragma once
// Adaptive camouflage: a vehicle landed on the map takes on the colour of the
// ground under it. Its level rises while landed (2.5 s to full) and falls in
// flight (1 s to none); the draw blends its textures toward the sampled
// terrain colour with the level as strength.

#include <array>
#include <cstdint>
#include <vector>

#include "data/land_grid.h"
#include "data/world_assets.h"
#include "scene/model_geometry.h"
#include "scene/scene.h"

namespace quarrix::client {

// Kept by the caller per vehicle; all 0 at first.
struct CamouflageState {
    float red = 0.0f;  // 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float level = 0.0f;  // 0..1
};

// Advances the state by elapsedSeconds (limited to 0.25) and copies it into
// the instance's camouflage. active: the vehicle is landed or docked.
void UpdateAdaptiveCamouflage(CamouflageState& state, ModelInstance& instance, const assets::WorldAssets& world,
                              const Scene& scene, float elapsedSeconds, bool active);

// Whether the model's lowest point lies between 2 below and 1 above the
// ground under it. False on a degenerate land or an empty geometry.
bool IsVehicleLanded(const ModelInstance& instance, const assets::LandGrid& land);

// The terrain colour (red, green, blue in 0..1) around the instance: 5 x 5
// samples of the cells' composite textures, nearer ones weighing more. With a
// shade table of 32768 entries, palette texels are lit by the first lighting
// grid's brightness and the lights. Black on a degenerate land.
std::array<float, 3> SampleTerrainColor(const ModelInstance& instance, const assets::WorldAssets& world,
                                        const Scene& scene, const std::vector<std::uint32_t>& shadeTable,
                                        const std::vector<SceneLight>& lights, bool staticLighting);

}  // namespace quarrix::client
