#pragma once
// The offline viewer: one map and one vehicle without a server. The entry
// point's viewer mode: set-up, the frame loop (app/viewer_frame.h), then the
// last frame read back, the screenshot, the report and the summary lines.

#include <array>

#include "app/options.h"
#include "data/shape.h"
#include "data/world_assets.h"
#include "scene/camera.h"

namespace quarrix::client {

// Runs the viewer to its end and returns the exit code (0). Every failure is
// an exception with its text for the fatal-error path: among others
// "--profile requires the multiplayer frame loop", "Extension options require
// multiplayer mode", "Invalid camera lens", "Movement trace/script requires
// movement mode" and "Tank has no authored eye point".
int RunOfflineViewer(CommandLineOptions& options);

// min(0, the lowest z of the shape's primary vertices): how far the model
// reaches below its origin.
float LowestModelZ(const assets::Shape& shape);

// The vehicle position when none was given: the map centre, 1 unit above the
// ground plus what the model reaches below its origin.
std::array<float, 3> DefaultVehiclePosition(const assets::WorldAssets& world);

// The view camera of the options with the vehicle at vehiclePosition: the
// whole --matrix camera, or a look-at camera (from --camera, else behind and
// above the look-at point; looking at --look-at, else the vehicle), then
// --focal, --center, --near and --far. Throws "Invalid camera lens" for a near
// plane not above 0 or not below the far plane, or a focal length not above 0.
Camera ViewerCamera(const CommandLineOptions& options, const std::array<float, 3>& vehiclePosition);

}  // namespace quarrix::client
