// The last phases of a frame: the lobby screens while the lobby is shown,
// "remaining_render" (the world scene of the game view) and "present".
#include <algorithm>

#include <stdexcept>
#include <vector>

#include "app/frame.h"
#include "app/game_screen.h"
#include "audio/audio.h"
#include "display/png_writer.h"
#include "scene/camouflage.h"
#include "session/unit_kinds.h"
#include "ui/compass.h"
#include "ui/hud.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kNoWorldColor = 0xFF07151E;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::int32_t kUnseenKind = 17;

ScenePose PoseOf(const physics::Vec3& position, const physics::Vec3& euler) {
    return {position.x, position.y, position.z, euler.x, euler.y, euler.z};
}
ScenePose PoseOf(const Vec3& position, const Vec3& euler) {
    return {position[0], position[1], position[2], euler[0], euler[1], euler[2]};
}

bool ObserverMode(const GameScreen& screen) {
    return screen.free_flight->Active();
}

// The interface height the 3-D view is laid out for: the cockpit takes the
// lower quarter while the player drives with the HUD on.
std::uint32_t SceneViewHeight(const GameScreen& screen) {
    const bool cockpit = screen.session->OwnVehicleId() != 0 && screen.preferences->hud && !ObserverMode(screen);
    return cockpit ? 360 : 480;
}

assets::Shape* UnitShape(GameScreen& screen, const std::string& name) {
    if (name.empty()) return nullptr;
    return &screen.session->Shapes()->Find(name, *screen.session->Assets());
}

// The own vehicle at its presented pose, and the game camera following it.
void PlaceOwnVehicle(GameScreen& screen, std::uint32_t viewHeight) {
    GameSession& session = *screen.session;
    const Prediction* prediction = session.GetPrediction();
    const auto& entities = session.World().Entities();
    const auto own = entities.find(session.OwnVehicleId());
    if (prediction == nullptr || !prediction->OwnerBody() || own == entities.end()) return;
    const physics::BodyState pose = prediction->OwnerPresentation(screen.now);
    assets::Shape* shape = UnitShape(screen, UnitShapeName(own->second.unit_kind, own->second.definition_team));
    physics::Vec3 eye{};
    if (shape != nullptr) {
        screen.scene->AddModelInstance(*shape, PoseOf(pose.position, pose.euler), own->second.team, true, true);
        for (const assets::ShapePoint& point : shape->primary_mesh.points) {
            if (point.name == "eye") eye = {point.x, point.y, point.z};
        }
    }
    const float distance = screen.game_mapper->Axis("camera_distance");
    for (std::int32_t i = screen.game_mapper->TakeCameraCycles(); i > 0; --i) {
        screen.chase->Reset(screen.chase->Mode() + 1, pose, distance);
    }
    const double elapsedMs = static_cast<double>(screen.now - std::min(screen.now, screen.previous_frame_time));
    screen.game_camera = screen.chase->Update(pose, prediction->WorldTerrain(), eye, distance,
                                              screen.game_mapper->Axis("zoom_level"), elapsedMs, 640, viewHeight);
}

// Every other unit at its drawn position.
void PlaceUnits(GameScreen& screen) {
    GameSession& session = *screen.session;
    const double renderTime = session.RenderTime();
    for (const auto& [id, entity] : session.World().Entities()) {
        if (id == session.OwnVehicleId() || !entity.Present() || entity.unit_kind == kUnseenKind) continue;
        if (UnitShapeName(entity.unit_kind, entity.definition_team).empty()) continue;
        if (entity.unit_kind == 28 && entity.StackCount() <= 0) continue;
        assets::Shape* shape = UnitShape(screen, EntityShapeName(entity));
        if (shape == nullptr) continue;
        const Vec3 position = entity.PositionAt(renderTime);
        const Vec3 orientation = entity.OrientationAt(renderTime);
        const bool shadow = entity.unit_kind != 21 && entity.unit_kind != 22;
        screen.scene->AddModelInstance(*shape, PoseOf(position, orientation), entity.team, false, shadow);
    }
}

void ApplyRenderSettings(GameScreen& screen, SceneRenderer& renderer) {
    const ClientSettings& settings = screen.preferences->settings;
    renderer.SetShadingSwitches(settings.static_lighting, settings.palette_shading, settings.dynamic_lighting,
                                settings.anisotropy);
    renderer.SetLightingEnabled(settings.terrain_shading);
    renderer.model_lod = std::min(settings.model_lod, 2);
    renderer.terrain_seam_blending = settings.terrain_seam_blending;
    renderer.shadows = settings.shadows;
    renderer.skybox = settings.skybox;
}

SceneDrawOptions DrawOptions(const GameScreen& screen) {
    const ClientSettings& settings = screen.preferences->settings;
    SceneDrawOptions options;
    options.dynamic_sky = settings.dynamic_sky;
    options.sky_night = settings.sky_night;
    options.sky_galaxy = settings.sky_galaxy;
    options.sky_time = static_cast<double>(screen.now) * 0.001;
    options.shadows = true;
    return options;
}

void DrawWorld(GameScreen& screen) {
    GameSession& session = *screen.session;
    const std::uint32_t viewHeight = SceneViewHeight(screen);
    screen.world_backend->ResetStateCache();
    if (session.Assets() == nullptr || !screen.scene_ready) {
        screen.scene_ready = screen.scene_ready && session.Assets() != nullptr;
        screen.world_backend->Clear(kNoWorldColor, 1.0f, true, true);
        return;
    }
    Scene& scene = *screen.scene;
    scene.instances.resize(screen.scene_base_instances);
    PlaceOwnVehicle(screen, viewHeight);
    PlaceUnits(screen);
    if (screen.script_view && !ObserverMode(screen)) {
        screen.game_camera = *screen.script_view;
        screen.game_camera.center_y = viewHeight / 2.0;
    }
    const float viewDistance = session.PhysicsRecord() ? session.PhysicsRecord()->maximum_visibility : 0.0f;
    screen.game_camera.far_plane =
        scene.FarPlaneDistance(screen.game_camera, viewDistance, screen.preferences->settings.visibility);
    const Camera drawCamera =
        ScaleCameraToViewport(screen.game_camera, screen.world_size.width, screen.world_size.height);

    SceneRenderer& renderer = *screen.world_renderer;
    ApplyRenderSettings(screen, renderer);
    renderer.Upload(*session.Assets(), scene, false, false);
    const bool cockpitView = session.OwnVehicleId() != 0 && screen.chase->Mode() == ChaseCamera::kEye &&
                             !screen.script_view && !ObserverMode(screen);
    screen.draw_stats = renderer.Draw(*session.Assets(), scene, drawCamera, !cockpitView, DrawOptions(screen));
    screen.draw_camera = drawCamera;
}

// The effects over the world unless the map editor draws the scene.
void DrawEffects(GameScreen& screen) {
    GameSession& session = *screen.session;
    if (session.Assets() == nullptr || !screen.scene_ready) return;
    const bool observer = ObserverMode(screen);
    if (screen.map_editor->active) return;
    const bool cockpit = screen.chase->Mode() == ChaseCamera::kEye && !observer;
    screen.effects->Draw(session, screen.draw_camera, screen.now, cockpit,
                         screen.command_dialogue->ShowPhysics() && !observer);
}

// The lobby's screen; empty until the lobby menu draws it.
void DrawLobbyScreen(GameScreen& screen) {
    screen.main_canvas->SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
    screen.main_canvas->Clear(0);
}

// The game view's interface: the HUD snapshot and the cockpit's model insets
// on the world backend, the world composited into the window with the
// cockpit band covered, then the cockpit on the overlay.
void DrawGameInterface(GameScreen& screen) {
    GameSession& session = *screen.session;
    const bool own = session.OwnVehicleId() != 0;
    const bool hudShown = own && screen.preferences->hud && !ObserverMode(screen);
    ui::HudSnapshot& snapshot = screen.hud_snapshot;
    if (hudShown) {
        const bool cockpitView = screen.chase->Mode() == ChaseCamera::kEye && !screen.script_view;
        ui::BuildHudSnapshot(snapshot, session, screen.submitted_controls, screen.game_mapper->RateFactor(), screen.now,
                             cockpitView, screen.preferences->radar_ranges,
                             screen.entry_renderer->MapImage(screen.hud->MapDisplayType()), 0);
        snapshot.mapShown = screen.tactical_map_shown;
        if (!screen.tactical_map_shown && session.Assets() != nullptr && session.Shapes() != nullptr) {
            ui::Hud::DrawModelInsets(*screen.world_renderer, *screen.world_backend, *session.Assets(),
                                     *session.Shapes(), snapshot, screen.now);
        }
    }

    ge::renderer::Backend& backend = *screen.backend;
    backend.ResetStateCache();
    backend.Clear(kBlack, 1.0f, true, true);
    screen.presenter->CompositeSharedFull(screen.world_backend, hudShown);

    ui::Canvas& overlay = *screen.overlay_canvas;
    overlay.SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
    overlay.Clear(0);
    if (hudShown) {
        screen.hud->DrawCockpit(overlay, *screen.ui_resources, snapshot, screen.now, true);
        if (screen.preferences->settings.compass && !screen.tactical_map_shown) {
            ui::DrawCompass(overlay, *screen.ui_resources, snapshot.orientation[2]);
        }
    }
    if (hudShown || screen.tactical_map_shown || own) screen.presenter->PresentOverlay(overlay);
}

// While the session waits for the server to take it back: the frame dimmed
// and a box with the two lines over everything but the snapshot.
void DrawReconnectBanner(GameScreen& screen) {
    if (!screen.backend->TintFrame({0.35f, 0.35f, 0.35f}, {0.0f, 0.0f, 0.0f})) {
        throw std::runtime_error(screen.backend->LastError());
    }
    ui::Canvas& overlay = *screen.overlay_canvas;
    overlay.SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
    overlay.Clear(0);
    overlay.FillRect({100, 192, 540, 274}, 14);
    overlay.DrawText(*screen.ui_resources, ui::kSmallFont, 210, 214, "Reconnecting to server..", 1);
    overlay.DrawText(*screen.ui_resources, ui::kSmallFont, 160, 246, "Waiting for the server. Escape to cancel.", 1);
    screen.presenter->PresentOverlay(overlay);
}

// The picture the session script asked for: the finished frame with the
// brightness applied here, so that the present does not apply it again.
void TakeSnapshot(GameScreen& screen) {
    ge::renderer::Backend& backend = *screen.backend;
    const float b = screen.brightness;
    if (b != 1.0f && !backend.TintFrame({b, b, b}, {0.0f, 0.0f, 0.0f})) {
        throw std::runtime_error(backend.LastError());
    }
    std::vector<std::uint32_t> pixels;
    if (!backend.ReadFrame(pixels)) throw std::runtime_error(backend.LastError());
    WritePng(*screen.snapshot, backend.TargetWidth(), backend.TargetHeight(), pixels);
    screen.snapshot.reset();
    screen.brightness = 1.0f;
}

}  // namespace

void RunLobbyPhases(GameScreen& screen, FramePhaseTimer& timer) {
    timer.Mark("lobby_view");
    DrawLobbyScreen(screen);
    timer.Mark("lobby_draw");
    screen.presenter->PresentMain(*screen.main_canvas);
    timer.Mark("lobby_upload");
    timer.Mark("vehicle_preview");
    screen.audio->SetListener({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
}

bool DrawFrame(GameScreen& screen) {
    if (screen.lobby_mode == 0) {
        DrawWorld(screen);
        DrawEffects(screen);
        DrawGameInterface(screen);
        if (!ObserverMode(screen)) screen.effects->Tint().Apply(*screen.backend);
    }
    return true;
}

void RunRenderPhase(GameScreen& screen, FramePhaseTimer& timer) {
    DrawFrame(screen);
    screen.brightness = screen.preferences->settings.brightness;
    if (screen.session->Reconnect().has_value()) DrawReconnectBanner(screen);
    if (screen.snapshot) TakeSnapshot(screen);
    timer.Mark("remaining_render");
}

void RunPresentPhase(GameScreen& screen, FramePhaseTimer& timer) {
    screen.presented = screen.window->Present(screen.preferences->vsync, screen.brightness);
    ++screen.frame_counter;
    timer.Mark("present");
}

}  // namespace quarrix::client
