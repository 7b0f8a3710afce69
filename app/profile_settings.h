#pragma once
// The settings a frame profile records in its header: what the client ran
// with, as one JSON object.

#include <string>
#include <string_view>

#include "app/client_preferences.h"
#include "app/options.h"

namespace quarrix::client {

// {"client":"quarrix","client_version":...,"renderer":...,"filter":...,
// "aspect_ratio":...,"world_width":...,"world_height":...,
// "visibility_fraction":...,"hud":...,"vsync":...,"frame_rate_limit":...,
// "model_lod":...,"dynamic_lighting":...,"terrain_shading":...,
// "terrain_seam_blending":...,"shadows":...,"skybox":...,"presentation":...,
// "frame_ms":...,"hidden":...,"script":...}
std::string ProfileSettingsText(const GameOptions& options, const ClientPreferences& preferences, RenderSize worldSize,
                                std::string_view presentation);

}  // namespace quarrix::client
