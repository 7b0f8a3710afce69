/*
 * Draws a unit's 3-D model as a small turning inset over the HUD. DrawHudModelInsets builds one
 * ModelInsetContext per frame and calls DrawModelInset for the commanded uplink and for the cargo.
 * DrawModelInset looks up the shape, builds its camera with ModelInsetCamera and rescales that
 * camera from the 480-tall interface to the backend's logical height. It then hands the camera to
 * DrawTurningModel, which builds a one-model scene posed by the frame time, clears the depth only
 * and draws it.
 */
#include "ui/model_inset.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "session/unit_kinds.h"
#include "ui/hud_snapshot.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint64_t kInsetTurnMs = 4000;
constexpr float kInsetTwoPi = 6.2831853f;

}  // namespace

Camera ModelInsetCamera(const assets::Shape& shape, float size, Point anchor) {
    // The radius starts at 0.01 so that a shape with no vertices, or with all of them at the
    // origin, never gives a zero divisor below.
    float radius = 0.01f;
    for (const Vec3f& p : shape.primary_mesh.vertices) {
        radius = std::max(radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    // e is the model's wanted on-screen radius in pixels: for the cargo's size 64, e = 64 × 0.85 ×
    // 0.5 = 27.2.
    const float e = size * 0.85f * 0.5f;
    // The distance makes the shape's radius project to about e pixels under focal 512: with e =
    // 27.2 and radius 2, d = 512 / 13.6 − 0.8 ≈ 36.85.
    const float d = 512.0f / (e / radius) - 0.8f;
    Camera camera = Camera::LookAt(Vec3f{-d, 0.0f, 0.3f * d}, Vec3f{0.0f, 0.0f, 0.0f}, 640, 360);
    camera.focal = 512.0;
    camera.center_x = anchor.x;
    // The origin lands e pixels below the anchor, so the model's top sits near the anchor;
    // truncation drops the fraction, so anchor.y 30 with e 27.2 gives 57.
    camera.center_y = std::trunc(static_cast<double>(static_cast<float>(anchor.y) + e));
    camera.near_plane = 0.01f;
    return camera;
}

void DrawModelInset(const ModelInsetContext& context, std::int32_t unitKind, std::int32_t team, float size,
                    Point anchor) {
    const std::string name = UnitShapeName(unitKind, team);
    if (name.empty()) return;
    assets::Shape& shape = context.shapes.Get(name, context.world);

    Camera camera = ModelInsetCamera(shape, size, anchor);
    // The anchor is in interface coordinates; the backend is the window's.
    const double scale = static_cast<double>(context.backend.LogicalHeight()) / 480.0;
    // Focal length and centre are scaled together so the model keeps its size relative to the
    // interface: at logical height 960 the scale is 2 and centre x 16 becomes 32.
    camera.focal *= scale;
    camera.center_x *= scale;
    camera.center_y *= scale;
    DrawTurningModel(context.sceneRenderer, context.backend, context.world, shape, team, context.timeMs, camera);
}

void DrawTurningModel(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                      assets::Shape& shape, std::int32_t team, std::uint64_t timeMs, const Camera& camera) {
    ScenePose pose;
    // The yaw runs from 0 to 2π once per kInsetTurnMs: 1000 ms into the cycle it is 0.25 × 2π ≈
    // 1.571 rad.
    pose.yaw = static_cast<float>(timeMs % kInsetTurnMs) / static_cast<float>(kInsetTurnMs) * kInsetTwoPi;
    Scene scene;
    scene.AddModelInstance(shape, pose, team, false, true);
    // The colour is kept and only the depth is cleared, so the model draws over the 3-D view
    // already in the back buffer without being hidden by that view's depth.
    backend.Clear(0, 1.0f, false, true);
    sceneRenderer.Upload(world, scene, false, true);
    sceneRenderer.Draw(world, scene, camera, true, PictureDrawOptions());
}

void DrawHudModelInsets(SceneRenderer& sceneRenderer, ge::renderer::Backend& backend, assets::WorldAssets& world,
                        assets::ShapeLibrary& shapes, const HudSnapshot& snapshot, std::uint64_t timeMs) {
    const ModelInsetContext context{sceneRenderer, backend, world, shapes, timeMs};
    // A commanded uplink of 0 means there is none; any other value is passed on as the team of the
    // uplink model.
    if (snapshot.commandedUplink != 0) DrawModelInset(context, kUnitUplink, snapshot.commandedUplink, 42.0f, {16, 24});
    // A negative cargo kind means nothing is carried.
    if (snapshot.cargoKind >= 0) DrawModelInset(context, snapshot.cargoKind, snapshot.cargoTeam, 64.0f, {109, 30});
}

}  // namespace quarrix::client::ui
