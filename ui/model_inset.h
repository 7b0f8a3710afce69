#pragma once
// Model insets: a unit's 3-D model turning in a small square of the HUD (the
// commanded uplink, the carried cargo), drawn into the window's back buffer
// over the 3-D view and under the interface canvas.

#include <cstdint>

#include "base/camera.h"
#include "data/shape.h"
#include "data/shape_library.h"
#include "data/world_assets.h"
#include "renderer/backend.h"
#include "ui/rect.h"

namespace quarrix::client {
class SceneRenderer;
}  // namespace quarrix::client

namespace quarrix::client::ui {

struct HudSnapshot;

// A camera for a 640 x 360 view that shows the shape's origin at (anchor.x,
// anchor.y + e) with the model about e = size x 0.425 pixels in radius, seen
// from slightly above: focal length 512, near plane 0.01.
Camera ModelInsetCamera(const assets::Shape& shape, float size, Point anchor);

// The shape turning about its vertical axis once every 4 s at the origin, in
// the team's colours, seen by the camera over what is drawn: only the depth
// is cleared. The game frame's model pictures (insets, the tactical map's
// commander panel) all draw this way.
void DrawTurningModel(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                      assets::Shape& shape, std::int32_t team, std::uint64_t timeMs, const Camera& camera);

// What every inset of a frame draws with: the scene renderer (drawing
// through backend), the loaded world and its shapes, the frame time.
struct ModelInsetContext {
    SceneRenderer& sceneRenderer;
    ge::renderer::Backend& backend;
    assets::WorldAssets& world;
    assets::ShapeLibrary& shapes;
    std::uint64_t timeMs = 0;
};

// The unit kind's model for that team, turning once every 4 s, with its
// origin at anchor + (0, size x 0.425) of the 640 x 480 interface, scaled
// to the backend's logical height. Clears the depth only. Draws nothing for a
// kind without a shape.
void DrawModelInset(const ModelInsetContext& context, std::int32_t unitKind, std::int32_t team, float size,
                    Point anchor);

// The HUD's insets: the commanded uplink (size 42 at (16, 24)) and the carried
// cargo (size 64 at (109, 30)). The game frame calls it after the 3-D view,
// while the tactical map is not shown and the session has a world and shapes.
void DrawHudModelInsets(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                        assets::ShapeLibrary& shapes, const HudSnapshot& snapshot, std::uint64_t timeMs);

}  // namespace quarrix::client::ui
