// The last phases of a frame: the lobby screens while the lobby is shown,
// "remaining_render" (the world scene of the game view) and "present".
#include <algorithm>

#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/log.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/frame_profiler.h"
#include "scene/camouflage.h"
#include "scene/scatter.h"
#include "session/unit_kinds.h"
#include "ui/compass.h"
#include "ui/hud.h"

namespace quarrix::client {
namespace {

// Colour the world target is cleared to when there are no assets or the scene is not ready.
constexpr std::uint32_t kNoWorldColor = 0xFF07151E;
// PlaceUnits skips entities of this kind.
constexpr std::int32_t kUnseenKind = 17;

// Both overloads copy the position and then the Euler angles into a ScenePose, one from the
// physics vector fields and one from indexed components.
ScenePose PoseOf(const physics::Vec3& position, const physics::Vec3& euler) {
    return {position.x, position.y, position.z, euler.x, euler.y, euler.z};
}
ScenePose PoseOf(const Vec3& position, const Vec3& euler) {
    return {position[0], position[1], position[2], euler[0], euler[1], euler[2]};
}

// The interface height the 3-D view is laid out for: the cockpit takes the
// lower quarter while the player drives with the HUD on.
std::uint32_t SceneViewHeight(const GameScreen& screen) {
    // 360 is three quarters of 480. FillProfileScene tests for 360 when it scales the recorded
    // world height.
    const bool cockpit = screen.session->OwnVehicleId() != 0 && screen.preferences->hud && !ObserverMode(screen);
    return cockpit ? 360 : 480;
}

assets::Shape* UnitShape(GameScreen& screen, const std::string& name) {
    // An empty name gives nullptr so callers skip the unit. Otherwise the address of the shape
    // that Find returns is handed back.
    if (name.empty()) return nullptr;
    return &screen.session->Shapes()->Find(name, *screen.session->Assets());
}

bool FollowsInFirstPerson(const GameScreen& screen, std::int32_t entity) {
    // True only while observing in first person on that same entity. Callers then leave its model
    // out of the scene.
    return ObserverMode(screen) && screen.observer->FirstPerson() && entity != 0 &&
           screen.observer->FollowedEntity(*screen.session) == entity;
}

// A landed or docked vehicle takes on the ground's colour.
void Camouflage(GameScreen& screen, std::int32_t id, bool docked, double elapsedSeconds) {
    // This reads instances.back(), so it must run right after the vehicle's AddModelInstance,
    // before anything else is appended.
    if (screen.options->adaptive_camouflage == 0 || screen.scene->instances.empty()) return;
    ModelInstance& instance = screen.scene->instances.back();
    const assets::WorldAssets& world = *std::as_const(*screen.session).Assets();
    // A docked vehicle counts as landed without the terrain test.
    const bool landed = docked || IsVehicleLanded(instance, world.land);
    // The camouflage state is kept per entity id in screen.camouflage. DrawWorld prunes it for
    // entities that are gone.
    UpdateAdaptiveCamouflage(screen.camouflage[id], instance, world, *screen.scene,
                             static_cast<float>(elapsedSeconds), landed);
}

// The own vehicle at its presented pose, and the game camera following it.
void PlaceOwnVehicle(GameScreen& screen, std::uint32_t viewHeight, double elapsedMs) {
    GameSession& session = *screen.session;
    const Prediction* prediction = session.GetPrediction();
    const auto& entities = session.World().Entities();
    const auto own = entities.find(session.OwnVehicleId());
    // Without a prediction, an owner body or the entity, no own model is added and the chase
    // camera is not updated this frame.
    if (prediction == nullptr || !prediction->OwnerBody() || own == entities.end()) return;
    const physics::BodyState pose = prediction->OwnerPresentation(screen.now);
    assets::Shape* shape = UnitShape(screen, UnitShapeName(own->second.unit_kind, own->second.definition_team));
    physics::Vec3 eye{};
    if (shape != nullptr) {
        // When the observer rides this vehicle in first person, its model is left out but the eye
        // point is still read for the camera.
        if (!FollowsInFirstPerson(screen, own->first)) {
            screen.scene->AddModelInstance(*shape, PoseOf(pose.position, pose.euler), own->second.team, true, true);
            Camouflage(screen, own->first, own->second.docked, elapsedMs * 0.001);
        }
        // The last point named "eye" wins. Without one, the eye stays at the zero vector.
        for (const assets::ShapePoint& point : shape->primary_mesh.points) {
            if (point.name == "eye") eye = {point.x, point.y, point.z};
        }
    }
    const float distance = screen.game_mapper->Axis("camera_distance");
    // Each pending camera cycle resets the chase camera to the mode after the current one; for
    // example, two cycles step it twice within this frame.
    for (std::int32_t i = screen.game_mapper->TakeCameraCycles(); i > 0; --i) {
        screen.chase->Reset(screen.chase->Mode() + 1, pose, distance);
    }
    // The chase camera is laid out on a 640-wide interface whose height depends on the cockpit,
    // and it uses the elapsed frame time to move.
    screen.game_camera = screen.chase->Update(pose, prediction->WorldTerrain(), eye, distance,
                                              screen.game_mapper->Axis("zoom_level"), elapsedMs, 640, viewHeight);
}

// Every other unit at its drawn position.
void PlaceUnits(GameScreen& screen, double elapsedMs) {
    GameSession& session = *screen.session;
    const double renderTime = session.RenderTime();
    for (const auto& [id, entity] : session.World().Entities()) {
        // The own vehicle is placed by PlaceOwnVehicle, so it is skipped here, along with entities
        // that are not present.
        if (id == session.OwnVehicleId() || !entity.Present() || entity.unit_kind == kUnseenKind) continue;
        if (FollowsInFirstPerson(screen, id)) continue;
        if (UnitShapeName(entity.unit_kind, entity.definition_team).empty()) continue;
        // Kind 28, which is also the shape of the placement preview, is drawn only while its stack
        // count is positive.
        if (entity.unit_kind == 28 && entity.StackCount() <= 0) continue;
        assets::Shape* shape = UnitShape(screen, EntityShapeName(entity));
        if (shape == nullptr) continue;
        // Units are interpolated at the session's render time, not at screen.now.
        const Vec3 position = entity.PositionAt(renderTime);
        const Vec3 orientation = entity.OrientationAt(renderTime);
        // Kinds 21 and 22 are drawn without shadows.
        const bool shadow = entity.unit_kind != 21 && entity.unit_kind != 22;
        screen.scene->AddModelInstance(*shape, PoseOf(position, orientation), entity.team, false, shadow);
        if (IsVehicleKind(entity.unit_kind)) Camouflage(screen, id, entity.docked, elapsedMs * 0.001);
    }
}

// Where the own vehicle would put down the shield it carries: the pad's shape
// on the ground at the point the server last judged, green when it fits.
void PlacePlacementPreview(GameScreen& screen) {
    GameSession& session = *screen.session;
    const ShieldGhost& ghost = session.PlacementPreview();
    // The ghost is stale 600 ms after it arrives. The min() turns a receive time later than now
    // into zero instead of an unsigned wrap; for example, now=1000 and received=1200 gives 0,
    // which counts as fresh.
    if (ReplayPlaying(screen) || ObserverMode(screen) || session.OwnVehicleId() == 0 ||
        ghost.vehicle_id != session.OwnVehicleId() || screen.now - std::min(screen.now, ghost.received_ms) >= 600) {
        return;
    }
    const auto cargo = session.Cargo().find(static_cast<std::uint32_t>(session.OwnPlayerId()));
    // Shown only while the own player's cargo entry is carrying item 3.
    if (cargo == session.Cargo().end() || !cargo->second.carrying || cargo->second.item != 3) return;
    assets::Shape* shape = UnitShape(screen, UnitShapeName(28, session.OwnTeam()));
    if (shape == nullptr) return;
    ScenePose pose{ghost.x, ghost.y, ghost.z, ghost.rotation_x, ghost.rotation_y, ghost.rotation_z};
    // GroundPose adjusts the server's pose against the land before the preview is added.
    GroundPose(std::as_const(session).Assets()->land, pose);
    screen.scene->AddModelInstance(*shape, pose, session.OwnTeam(), false, true);
    // The translucent tint chosen depends only on whether the server judged the spot valid.
    screen.scene->instances.back().tint = ghost.valid != 0 ? 0x7D55FF99u : 0x7DFF5555u;
}

// The game camera: the observer's while observing, the session script's
// fixed view while it holds one; a cinematic replay widens the view.
void ChooseCamera(GameScreen& screen, std::uint32_t viewHeight) {
    GameSession& session = *screen.session;
    if (ObserverMode(screen)) {
        // The observer is updated first. The view then comes from the observer in first person, or
        // otherwise from the free-flight camera at 640x480.
        screen.observer->Update(session, *screen.free_flight, screen.now);
        const std::int32_t followed = screen.observer->FollowedEntity(session);
        screen.game_camera = FollowsInFirstPerson(screen, followed) ? screen.observer->View()
                                                                      : screen.free_flight->ViewMatrix(640, 480);
    } else if (screen.script_view) {
        screen.game_camera = *screen.script_view;
        // The script's fixed view is re-centred on half the view height: 180 in the cockpit, 240
        // otherwise.
        screen.game_camera.center_y = viewHeight / 2.0;
    }
    // Scaling the focal length by 0.85 shortens it, so a cinematic replay shows a wider field.
    if (ReplayPlaying(screen) && screen.replay_view.cinematic) screen.game_camera.focal *= 0.85;
    // The observer cockpit always centres at 180, half of the 360-high view.
    if (ObserverCockpit(screen)) screen.game_camera.center_y = 180.0;
}

void ApplyRenderSettings(GameScreen& screen, SceneRenderer& renderer) {
    const ClientSettings& settings = screen.preferences->settings;
    renderer.SetShadingSwitches(settings.static_lighting, settings.palette_shading, settings.dynamic_lighting,
                                settings.anisotropy);
    renderer.SetLightingEnabled(settings.terrain_shading);
    // Model detail is capped at level 2 whatever the settings hold.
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
    // The sky clock is screen.now in seconds, for example 90500 ms gives 90.5.
    options.sky_time = static_cast<double>(screen.now) * 0.001;
    // Shadows are always requested in the draw options; renderer.shadows from the settings decides
    // whether they are drawn.
    options.shadows = true;
    return options;
}

// The map editor's view: the free-flight camera, the editor's own update
// with the pointer over the wide interface, and its scene.
Camera EditorCamera(const GameScreen& screen) {
    Camera camera = screen.game_camera;
    // Centring horizontally on half the wide interface width matches the camera to the wide
    // pointer coordinates the editor receives.
    camera.center_x = InterfaceWidth(screen.preferences->settings.aspect_ratio) / 2.0;
    return camera;
}

void DrawEditorScene(GameScreen& screen) {
    MapEditor& editor = *screen.map_editor;
    const ClientSettings& settings = screen.preferences->settings;
    const std::int32_t width = InterfaceWidth(settings.aspect_ratio);
    // The editor always views through the free-flight camera at 640x480, scaled to the world
    // target.
    screen.game_camera = screen.free_flight->ViewMatrix(640, 480);
    screen.draw_camera = ScaleCameraToViewport(screen.game_camera, screen.world_size.width, screen.world_size.height);
    const ui::Point pointer = WideInterfacePoint(screen.presenter->AspectViewport(), width, screen.pointer_x,
                                                 screen.pointer_y);
    // The min() gives zero elapsed time if previous_frame_time is later than now, instead of an
    // unsigned wrap.
    const double seconds = static_cast<double>(screen.now - std::min(screen.now, screen.previous_frame_time)) * 0.001;
    editor.Update(EditorCamera(screen), static_cast<float>(pointer.x), static_cast<float>(pointer.y),
                  static_cast<float>(seconds));
    editor.SetRenderSettings(settings.static_lighting, settings.palette_shading, settings.dynamic_lighting,
                             settings.anisotropy, settings.terrain_shading, settings.model_lod, settings.shadows,
                             settings.skybox);
    editor.scene_renderer.terrain_seam_blending = settings.terrain_seam_blending;
    screen.draw_stats = editor.DrawScene(screen.draw_camera, DrawOptions(screen), settings.texture_filtering);
}

void DrawWorld(GameScreen& screen) {
    GameSession& session = *screen.session;
    const std::uint32_t viewHeight = SceneViewHeight(screen);
    // The state cache is reset before every branch, including the editor and no-world paths.
    screen.world_backend->ResetStateCache();
    if (screen.map_editor->active) {
        DrawEditorScene(screen);
        return;
    }
    if (session.Assets() == nullptr || !screen.scene_ready) {
        // scene_ready is dropped while assets are missing, and this function never sets it again.
        screen.scene_ready = screen.scene_ready && session.Assets() != nullptr;
        screen.world_backend->Clear(kNoWorldColor, 1.0f, true, true);
        return;
    }
    SwitchFrameZone(screen, CpuZone::kModels);
    Scene& scene = *screen.scene;
    // Trimming to scene_base_instances drops last frame's dynamic instances and keeps the base
    // ones. All placements below are appended after them.
    scene.instances.resize(screen.scene_base_instances);
    std::erase_if(screen.camouflage, [&](const auto& entry) { return session.World().Find(entry.first) == nullptr; });
    const double elapsedMs = static_cast<double>(screen.now - std::min(screen.now, screen.previous_frame_time));
    // Placement comes before ChooseCamera, which can overwrite the chase camera set by
    // PlaceOwnVehicle with an observer or script view.
    PlaceOwnVehicle(screen, viewHeight, elapsedMs);
    PlaceUnits(screen, elapsedMs);
    PlacePlacementPreview(screen);
    screen.effects->DrawDebris(session, scene, screen.now);
    ChooseCamera(screen, viewHeight);
    // Without a physics record the view distance is 0 and FarPlaneDistance decides alone.
    const float viewDistance = session.PhysicsRecord() ? session.PhysicsRecord()->maximum_visibility : 0.0f;
    // The far plane is set before scaling, so drawCamera carries it.
    screen.game_camera.far_plane =
        scene.FarPlaneDistance(screen.game_camera, viewDistance, screen.preferences->settings.visibility);
    const Camera drawCamera =
        ScaleCameraToViewport(screen.game_camera, screen.world_size.width, screen.world_size.height);

    SceneRenderer& renderer = *screen.world_renderer;
    ApplyRenderSettings(screen, renderer);
    SwitchFrameZone(screen, CpuZone::kTextureScan);
    // The scene is uploaded before the lights are collected and the draw runs.
    renderer.Upload(*session.Assets(), scene, false, false);
    const ClientSettings& settings = screen.preferences->settings;
    renderer.dynamic_lights =
        screen.effects->CollectLights(session, screen.now, settings.dynamic_lighting && settings.terrain_shading);
    // The cockpit eye view, used only by the player's own chase camera, is passed to Draw as false
    // and every other view as true.
    const bool cockpitView = session.OwnVehicleId() != 0 && screen.chase->Mode() == ChaseCamera::kEye &&
                             !screen.script_view && !ObserverMode(screen);
    SwitchFrameZone(screen, CpuZone::kWorld);
    const GpuProfileScope worldGpu(GpuZone::kWorld);
    screen.draw_stats = renderer.Draw(*session.Assets(), scene, drawCamera, !cockpitView, DrawOptions(screen));
    // draw_camera is kept for DrawEffects' hitboxes and effects.
    screen.draw_camera = drawCamera;
}

// The hitbox overlay, then the effects over the world unless the map editor
// draws the scene. A power-down the effects played after a touchdown is
// logged with whether it was heard.
void DrawEffects(GameScreen& screen) {
    SwitchFrameZone(screen, CpuZone::kEffects);
    GameSession& session = *screen.session;
    // Without a world there are no hitboxes or effects.
    if (session.Assets() == nullptr || !screen.scene_ready) return;
    const bool observer = ObserverMode(screen);
    Effects& effects = *screen.effects;
    effects.DrawHitboxes(session, screen.draw_camera, screen.now, screen.command_dialogue->ShowHitboxes());
    if (screen.map_editor->active) return;
    // A copy is taken before Draw. The later statistics are read by reference after it, so the
    // counter differences belong to this frame's draw.
    const EffectsStatistics before = effects.Statistics();
    const bool cockpit = screen.chase->Mode() == ChaseCamera::kEye && !observer;
    {
        const GpuProfileScope effectsGpu(GpuZone::kEffects);
        effects.Draw(session, screen.draw_camera, screen.now, cockpit,
                     screen.command_dialogue->ShowPhysics() && !observer);
    }
    const EffectsStatistics& after = effects.Statistics();
    // A larger played count means a queued power-down played this frame. The audible count decides
    // whether sound_played is 1 or 0.
    if (after.queued_powerdowns_played > before.queued_powerdowns_played) {
        std::ostringstream line;
        // The classic locale keeps the logged numbers free of the user's locale formatting.
        line.imbue(std::locale::classic());
        line << "Owner powerdown after touchdown: sound_played="
             << (after.queued_powerdowns_audible > before.queued_powerdowns_audible ? 1 : 0)
             << " volume=" << screen.audio->MasterVolume() << " audio_error=" << screen.audio->LastError();
        Log::Write(line.str());
    }
}

// The editor's picture in the window, its brush outline on the wide canvas
// and its panels over both.
void DrawEditorInterface(GameScreen& screen) {
    ge::renderer::Backend& backend = *screen.backend;
    backend.ResetStateCache();
    backend.Clear(kOpaqueBlack, 1.0f, true, true);
    // The backend is cleared first, then the editor's picture is composited from its shared
    // target.
    screen.presenter->CompositeSharedFull(screen.editor_backend, false);
    ui::Canvas& canvas = WideCanvas(screen, screen.wide_canvas, false);
    screen.map_editor->DrawBrushOutline(canvas, EditorCamera(screen));
    screen.presenter->PresentFullScreen(canvas);
    screen.map_editor->DrawGui(backend, screen.presenter->AspectViewport());
}

// While the session waits for the server to take it back: the frame dimmed
// and a box with the two lines over everything but the snapshot.
void DrawReconnectBanner(GameScreen& screen) {
    if (!screen.backend->TintFrame({0.35f, 0.35f, 0.35f}, {0.0f, 0.0f, 0.0f})) {
        // A failed tint aborts the frame with the backend's error text.
        throw std::runtime_error(screen.backend->LastError());
    }
    ui::Canvas& overlay = *screen.overlay_canvas;
    // The clip covers the whole interface, and clearing to 0 removes last frame's overlay before
    // the box is drawn.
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
    // The tint is skipped when the brightness is already 1.
    if (b != 1.0f && !backend.TintFrame({b, b, b}, {0.0f, 0.0f, 0.0f})) {
        throw std::runtime_error(backend.LastError());
    }
    WriteFramePicture(backend, *screen.snapshot);
    // Resetting the snapshot makes it a one-time capture. Setting brightness to 1 makes this
    // frame's present pass 1.
    screen.snapshot.reset();
    screen.brightness = 1.0f;
}

// The frame's figures of its world for the profile's frame record.
void FillProfileScene(const GameScreen& screen) {
    FrameProfiler* profiler = FrameProfiler::Active();
    ProfileFrame* frame = profiler != nullptr ? profiler->CurrentFrame() : nullptr;
    // Nothing is recorded without an active profiler and a current frame.
    if (frame == nullptr) return;
    const SceneDrawStats& stats = screen.draw_stats;
    ProfileSceneBlock& block = frame->scene;
    block.entities = static_cast<std::uint32_t>(screen.session->World().Entities().size());
    block.model_triangles = stats.model_triangles;
    block.terrain_chunks = stats.terrain_chunks;
    block.effects = screen.effects->Statistics().sprite_count;
    // The scene target's width and the height the 3-D view takes of it.
    const auto height = static_cast<std::uint32_t>(std::max(screen.world_size.height, 0));
    block.world_width = static_cast<std::uint32_t>(std::max(screen.world_size.width, 0));
    // In the cockpit the 3-D view takes three quarters of the target, for example 720 rows gives
    // 540.
    block.world_height = SceneViewHeight(screen) == 360 ? height * 3 / 4 : height;
    block.far_plane = screen.game_camera.far_plane;
    block.playing = InGame(screen);
    block.hud = screen.session->OwnVehicleId() != 0 && screen.preferences->hud && !ObserverMode(screen);
    block.model_instances = stats.model_instances;
    block.models_rejected = stats.models_rejected;
    block.model_triangles_expanded = stats.model_triangles_expanded;
    block.model_mesh_uploads = stats.model_mesh_uploads;
}

}  // namespace

bool DrawFrame(GameScreen& screen) {
    // The interface and overlays are timed as "overlays"; in the game view
    // the GPU's "composition" spans them.
    std::optional<GpuProfileScope> compositionGpu;
    // lobby_mode 0 draws the world, effects and game interface; any other mode draws only the
    // overlays.
    if (screen.lobby_mode == 0) {
        DrawWorld(screen);
        DrawEffects(screen);
        SwitchFrameZone(screen, CpuZone::kOverlays);
        compositionGpu.emplace(GpuZone::kComposition);
        if (screen.map_editor->active) {
            DrawEditorInterface(screen);
        } else if (ObserverMode(screen)) {
            DrawObserverInterface(screen);
        } else {
            DrawGameInterface(screen);
        }
    }
    DrawOverlays(screen);
    // The effects tint goes over the game view only, never while observing.
    if (screen.lobby_mode == 0 && !ObserverMode(screen)) screen.effects->Tint().Apply(*screen.backend);
    // The composition scope ends before the profile figures are filled. Outside the game view it
    // was never started.
    compositionGpu.reset();
    FillProfileScene(screen);
    // Always returns true.
    return true;
}

void RunRenderPhase(GameScreen& screen, FramePhaseTimer& timer) {
    DrawFrame(screen);
    // Brightness is reloaded from the settings each frame, after DrawFrame, so TakeSnapshot can
    // override it for this frame's present only.
    screen.brightness = screen.preferences->settings.brightness;
    if (screen.session->Reconnect().has_value()) DrawReconnectBanner(screen);
    if (screen.snapshot) TakeSnapshot(screen);
    // World sounds stop while a replay is paused or its scrubber is being used.
    if (ReplayPlaying(screen) && (screen.replay->Player()->Paused() || screen.replay_view.scrubber.IsActive())) {
        screen.audio->StopWorldSounds();
    }
    timer.Mark("remaining_render");
}

void RunPresentPhase(GameScreen& screen, FramePhaseTimer& timer) {
    screen.presented = screen.window->Present(screen.preferences->vsync, screen.brightness);
    // The frame counter advances whatever Present returned.
    ++screen.frame_counter;
    timer.Mark("present");
}

}  // namespace quarrix::client
