#pragma once
// Small helpers of the game run's frame: the terrain point along the view (the
// bomb sight), the range ring on the terrain, fixed-point number text, the
// folders of an output file, the lobby's vehicle preview rectangles, the size
// of the bug report's screenshot, and the scene preparation of a new world.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/camera.h"
#include "data/land_grid.h"
#include "ui/game_menu.h"
#include "ui/rect.h"

namespace ge::renderer {
class Backend;
}

namespace quarrix::client {

namespace assets {
struct Bitmap;
}
namespace ui {
class Canvas;
class Hud;
class LobbyMenu;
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

// What the game menu may offer now: the renderer's features, the session's
// state, the join link, a waiting update, the window's displays.
ui::GameMenuContext GameMenuContextOf(const GameScreen& screen);

// The pixels of a width x height frame (rows top first) resampled to
// newWidth x newHeight by taking the nearest source pixel.
std::vector<std::uint32_t> ScaleNearest(const std::vector<std::uint32_t>& pixels, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t newWidth, std::uint32_t newHeight);

// A text field of the lobby's current screen takes the keyboard: the chat
// line or a lobby page's form field (never on the prompts of screens 0..7,
// which take every key themselves).
bool LobbyHasTextFocus(const ui::LobbyMenu& lobby);

// The window's background behind the interface.
inline constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
// Darkens the finished frame to the level (all three channels); throws the
// backend's last error when it refuses.
void ShadeFrame(ge::renderer::Backend& backend, float level);

// The finished frame read back and written as a PNG (the script's snapshot,
// the run's screenshot); throws the backend's last error, or what WritePng
// throws.
void WriteFramePicture(ge::renderer::Backend& backend, const std::filesystem::path& path);

// The canvas with its clip reset and every pixel at index 0.
ui::Canvas& ClearedCanvas(ui::Canvas& canvas);
// A cleared wide canvas of the aspect preference's interface width, made
// anew when that width changed.
ui::Canvas& WideCanvas(GameScreen& screen, std::unique_ptr<ui::Canvas>& canvas, bool mask);
// The game view's camera (defined for a 640-wide view) for a canvas of the
// given width laid over the same view: a wider canvas sees it centred.
Camera CanvasCamera(const Camera& view, std::uint32_t canvasWidth);
// The map picture of the HUD's map type, the map images built first when the
// loaded world has none yet.
const assets::Bitmap* GameMapImage(GameScreen& screen);
// A cinematic replay with the cockpit on, following a unit in first person:
// the followed unit's cockpit is drawn.
bool ObserverCockpit(const GameScreen& screen);

// The HUD's chat line closed and emptied, with its scroll position (a new
// world, a new own vehicle).
void ResetMessageInput(ui::Hud& hud);

}  // namespace quarrix::client
