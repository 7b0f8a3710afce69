#pragma once
// Small helpers of the game run's frame: the terrain point along the view (the
// bomb sight), the range ring on the terrain, fixed-point number text, the
// folders of an output file, the lobby's vehicle preview rectangles, the size
// of the bug report's screenshot, and the scene preparation of a new world.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/camera.h"
#include "data/land_grid.h"
#include "ui/rect.h"

namespace quarrix::client {

namespace ui {
class Canvas;
class Hud;
}
struct GameScreen;

// Where the view's forward axis first goes from above the terrain to below
// it, within maxDistance of the eye: marched in steps of one unit, then 16
// bisections. Only samples over the map (0..extent on both axes) count; one
// outside breaks the run above ground.
struct TerrainAimPoint {
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    bool valid = false;
};
TerrainAimPoint PickTerrainAlongView(const assets::LandGrid& land, const Camera& camera, float maxDistance);

// A ring of 720 points of the radius around (centreX, centreY), 0.5 above
// the terrain, projected through the camera onto the upper 360 rows of the
// canvas (ramp 19 at full brightness); points off the map, behind the near
// plane or off the canvas are skipped.
void DrawRangeRing(ui::Canvas& canvas, const assets::LandGrid& land, const Camera& camera, float centreX, float centreY,
                   float radius);

// The value in fixed notation with that many decimals ("12" for 12.345 and 0).
std::string FormatFixed(double value, int decimals);

// Creates the folder of the path and those above it when the path has one.
// Throws std::filesystem::filesystem_error on failure.
void CreateParentDirectories(const std::filesystem::path& path);

// The lobby's vehicle previews, in interface coordinates, corners inclusive.
inline constexpr ui::Rect kEntryPreviewRect{22, 112, 191, 198};
inline constexpr ui::Rect kRankedPreviewRect{74, 102, 243, 188};
inline constexpr ui::Rect kUnitsInfoPreviewRects[2] = {{55, 69, 287, 222}, {330, 66, 583, 226}};
inline constexpr std::int32_t RectWidth(const ui::Rect& rect) {
    return rect.x1 - rect.x0 + 1;
}
inline constexpr std::int32_t RectHeight(const ui::Rect& rect) {
    return rect.y1 - rect.y0 + 1;
}

// The bug report's screenshot of a frame of width x height: at most 640 wide
// and 360 tall, keeping the aspect, each side at least 1.
struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
ImageSize BugReportScreenshotSize(std::uint32_t width, std::uint32_t height);

// The scene of the session's loaded world, built once per world generation
// and rebuilt in place after map edits; resets targeting and the tactical map
// for a new world and points the game camera at the map's centre.
void PrepareWorld(GameScreen& screen);

// The HUD's chat line closed and emptied, with its scroll position (a new
// world, a new own vehicle).
void ResetMessageInput(ui::Hud& hud);

}  // namespace quarrix::client
