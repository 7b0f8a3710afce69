/*
 * Runs the offline viewer. It loads the world assets for the chosen map and shape, places the
 * vehicle, builds the camera and the scene, optionally starts a local movement sandbox, and adds
 * obstacles. Frames are then drawn by ViewerFrame until it returns false. One ViewerFrameState
 * holds references to all the locals of RunOfflineViewer, so they must live until the loop ends.
 * Afterwards the last frame is read back, optionally saved as a PNG, and described in a report and
 * a one-line summary. Invalid options, lenses or missing eye points surface as exceptions.
 */
#include "app/offline_viewer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/entry.h"
#include "app/input_script.h"
#include "app/launcher.h"
#include "app/viewer_frame.h"
#include "app/viewer_report.h"
#include "data/movement_tables.h"
#include "display/frame_timer.h"
#include "display/game_window.h"
#include "display/png_writer.h"
#include "input/input_mapper.h"
#include "physics/control_input.h"
#include "renderer/backend_factory.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "session/chase_camera.h"
#include "session/local_movement.h"

namespace quarrix::client {
namespace {

constexpr wchar_t kViewerTitle[] = L"Quarrix (Escape to close)";

Vec3f ToVec(const float (&v)[3]) {
    return {v[0], v[1], v[2]};
}

ScenePose PoseOf(const float (&position)[3], const float (&euler)[3]) {
    return {position[0], position[1], position[2], euler[0], euler[1], euler[2]};
}

// The scene of the viewer: terrain and sky as triangles, then the vehicle as
// the first model instance, the scatter and the map's static models after it.
void PlaceVehicle(Scene& scene, assets::Shape& vehicle, const ScenePose& pose) {
    // Only the terrain and sky triangles are kept; anything appended after them is dropped.
    scene.triangles.resize(scene.terrain_triangle_count);
    // Built instances are moved aside so that the vehicle becomes instance 0. They are appended
    // after it, followed by copies of the map's static models.
    std::vector<ModelInstance> built = std::move(scene.instances);
    scene.instances.clear();
    scene.AddModelInstance(vehicle, pose, -1, true, true);
    scene.instances.insert(scene.instances.end(), std::make_move_iterator(built.begin()),
                           std::make_move_iterator(built.end()));
    scene.instances.insert(scene.instances.end(), scene.map_geometry_instances.begin(),
                           scene.map_geometry_instances.end());
}

// Each obstacle's shape comes with its own world assets; its textures join the
// main library and the assets go again.
void AddObstacles(const CommandLineOptions& options, assets::WorldAssets& world, Scene& scene,
                  LocalMovement* movement) {
    for (std::size_t i = 0; i < options.obstacles.size(); ++i) {
        const ObstaclePlacement& placement = options.obstacles[i];
        assets::WorldAssets obstacle =
            assets::LoadWorldAssets(options.data_dir, options.map, placement.shape, options.seed, {});
        ScenePose pose{placement.x, placement.y, placement.z, placement.roll, placement.pitch, placement.yaw};
        // ground_obstacle may be shorter than obstacles; a missing entry means the pose keeps its
        // given z. When grounded, z is the terrain height minus the lowest vertex, so a shape with
        // lowest z -1.5 on ground at 12 sits at 13.5.
        if (i < options.ground_obstacle.size() && options.ground_obstacle[i]) {
            pose.z = world.land.HeightAt(placement.x, placement.y) - LowestModelZ(obstacle.shape);
        }
        for (const assets::BitmapLibrary::Entry* entry : obstacle.bitmaps.InsertionOrder()) {
            // The first texture of a name wins: an obstacle texture whose name is already in the
            // library is skipped.
            if (!world.bitmaps.Contains(entry->first)) world.bitmaps.Insert(entry->first, entry->second);
        }
        // Shapes whose names start with "spaceship", and the "torpedo" shape, are drawn without
        // shadows.
        const bool shadowed = !placement.shape.starts_with("spaceship") && placement.shape != "torpedo";
        scene.AddModelInstance(obstacle.shape, pose, -1, false, shadowed);
        // In a static scene movement is null, so obstacles are only drawn and never reach the
        // movement sandbox.
        if (movement != nullptr) {
            movement->AddObstacle(options.data_dir, placement.shape,
                                  {{pose.x, pose.y, pose.z}, {pose.roll, pose.pitch, pose.yaw}});
        }
    }
}

// Returns the first point named "eye" in the primary mesh, or nullptr when there is none.
const assets::ShapePoint* FindEyePoint(const assets::Shape& shape) {
    for (const assets::ShapePoint& point : shape.primary_mesh.points) {
        if (point.name == "eye") return &point;
    }
    return nullptr;
}

// The sandbox of a moving run: the tank at the vehicle position (on the
// ground unless --vehicle placed it), the tank key bindings, the chase camera
// behind it, the movement tables and key bindings among the opened files, the
// trace and the input script's rows queued.
std::unique_ptr<LocalMovement> StartMovement(const CommandLineOptions& options, assets::WorldAssets& world,
                                             InputMapper& mapper, ChaseCamera& chase) {
    const BodyPose spawn{{options.vehicle_position[0], options.vehicle_position[1], options.vehicle_position[2]},
                         {options.vehicle_euler[0], options.vehicle_euler[1], options.vehicle_euler[2]}};
    auto movement =
        std::make_unique<LocalMovement>(world, options.data_dir, options.shape, spawn, !options.vehicle_set);
    mapper.LoadKeymaps(options.data_dir, 0);
    // This needs the movement's owned body and the loaded keymaps, so it must follow both.
    chase.Reset(static_cast<std::uint32_t>(options.camera_mode), movement->OwnedBody()->state,
                mapper.Axis("camera_distance"));
    const auto opened = [&](const std::filesystem::path& path) {
        world.opened_files.push_back(std::filesystem::absolute(path).lexically_normal());
    };
    // Paths are recorded as absolute and lexically normalised.
    for (const std::string_view table : kMovementTableFiles) opened(options.data_dir / "tables" / table);
    opened(options.data_dir / "keymap");
    opened(options.data_dir / "keymap_tank");
    if (!options.trace_path.empty()) movement->OpenTrace(options.trace_path);
    // Every row of the script is queued in file order before the first frame.
    for (const physics::ControlInput& input : ReadInputScript(options.input_script_path)) movement->QueueInput(input);
    return movement;
}

// Copies the tick count, parameter set, time, velocity and fuel of the owned body into the report.
ViewerMovementReport MovementReport(const LocalMovement& movement) {
    const physics::Body& body = *movement.OwnedBody();
    return {movement.TickCounter(),
            movement.ParameterSetId(),
            movement.TimeMs(),
            {body.state.velocity.x, body.state.velocity.y, body.state.velocity.z},
            body.fuel};
}

std::vector<ge::renderer::SceneLight> SceneLights(const std::vector<PointLight>& lights) {
    std::vector<ge::renderer::SceneLight> converted;
    for (const PointLight& light : lights) {
        converted.push_back({{light.x, light.y, light.z}, light.intensity, light.inner_radius, light.outer_radius});
    }
    return converted;
}

}  // namespace

// The minimum starts at 0, so the result is never above 0: vertices with z {-2, 3} give -2, and
// {1, 4} give 0.
float LowestModelZ(const assets::Shape& shape) {
    float lowest = 0.0f;
    for (const Vec3f& v : shape.primary_mesh.vertices) lowest = std::min(lowest, v.z);
    return lowest;
}

// The land's centre uses extent_z for y. For extents 1000 by 800 the point is (500, 400); with
// ground height 20 and lowest vertex -1.5, z is 22.5, one unit clear of the ground.
std::array<float, 3> DefaultVehiclePosition(const assets::WorldAssets& world) {
    const float x = world.land.extent_x * 0.5f;
    const float y = world.land.extent_z * 0.5f;
    return {x, y, world.land.HeightAt(x, y) - LowestModelZ(world.shape) + 1.0f};
}

Camera ViewerCamera(const CommandLineOptions& options, const std::array<float, 3>& vehiclePosition) {
    Camera camera = options.camera;
    // With a matrix set, options.camera is kept as given and only the near and far planes below
    // replace its own.
    if (!options.matrix_set) {
        const Vec3f target = options.look_at_set ? ToVec(options.look_at)
                                                 : Vec3f{vehiclePosition[0], vehiclePosition[1], vehiclePosition[2]};
        Vec3f eye;
        if (options.camera_set) {
            eye = ToVec(options.camera_position);
        } else if (options.camouflage_preview) {
            // The camouflage preview sits closer: a target at (500, 400, 22.5) gives an eye at
            // (478, 372, 42.5).
            eye = {target.x - 22.0f, target.y - 28.0f, target.z + 20.0f};
        } else {
            eye = {target.x - 38.0f, target.y - 48.0f, target.z + 28.0f};
        }
        camera = Camera::LookAt(eye, target, static_cast<std::uint32_t>(options.width),
                                static_cast<std::uint32_t>(options.height));
        if (options.focal_set) camera.focal = options.camera.focal;
        if (options.center_set) {
            camera.center_x = options.camera.center_x;
            camera.center_y = options.camera.center_y;
        }
    }
    // Near and far always come from the options, whichever branch built the camera.
    camera.near_plane = options.camera.near_plane;
    camera.far_plane = options.camera.far_plane;
    // Written so that NaN fails too.
    if (!(camera.near_plane > 0.0f) || !(camera.near_plane < camera.far_plane) || !(camera.focal > 0.0)) {
        throw std::runtime_error("Invalid camera lens");
    }
    return camera;
}

int RunOfflineViewer(CommandLineOptions& options) {
    CheckViewerOptions(options);
    if (options.data_dir.empty()) options.data_dir = InstallationFolder() / "data";

    assets::WorldAssets world = assets::LoadWorldAssets(options.data_dir, options.map, options.shape, options.seed, {});
    // The default position is written back into options, so the scene pose and the movement spawn
    // read it from there.
    if (!options.vehicle_set) {
        const std::array<float, 3> position = DefaultVehiclePosition(world);
        std::copy(position.begin(), position.end(), options.vehicle_position);
    }
    const std::array<float, 3> vehiclePosition{options.vehicle_position[0], options.vehicle_position[1],
                                               options.vehicle_position[2]};
    Camera camera = ViewerCamera(options, vehiclePosition);

    Scene scene(world, PoseOf(options.vehicle_position, options.vehicle_euler));
    // The Scene constructor builds the map; PlaceVehicle then reorders its instances so the
    // vehicle comes first.
    PlaceVehicle(scene, world.shape, PoseOf(options.vehicle_position, options.vehicle_euler));

    InputMapper mapper;
    ChaseCamera chase;
    physics::StepSplitter splitter(0);
    std::unique_ptr<LocalMovement> movement;
    if (options.static_scene) {
        // A trace or input script is rejected in a static scene, since there is no movement to
        // drive.
        if (!options.trace_path.empty() || !options.input_script_path.empty()) {
            throw std::runtime_error("Movement trace/script requires movement mode");
        }
    } else {
        movement = StartMovement(options, world, mapper, chase);
    }

    // Obstacles are added after the movement exists, so it can take them in too.
    AddObstacles(options, world, scene, movement.get());

    std::array<float, 3> eyePoint{};
    // A missing eye point is tolerated in a static scene but throws when movement runs.
    if (const assets::ShapePoint* eye = FindEyePoint(world.shape)) {
        eyePoint = {eye->x, eye->y, eye->z};
    } else if (movement) {
        throw std::runtime_error("Tank has no authored eye point");
    }

    std::unique_ptr<ge::renderer::Backend> backend =
        ge::renderer::CreateBackend(options.game.renderer, static_cast<std::uint32_t>(options.width),
                                    static_cast<std::uint32_t>(options.height), options.warp != 0);
    std::unique_ptr<GameWindow> window =
        GameWindow::Create(*backend, kViewerTitle, options.hidden != 0, true, options.game.legacy_present != 0);

    SceneRenderer renderer(backend.get());
    renderer.Upload(world, scene, true, false);
    renderer.shadows = options.shadows;
    renderer.skybox = options.skybox;
    renderer.dynamic_lights = SceneLights(options.lights);
    renderer.SetLightingEnabled(options.terrain_shading != 0);

    SceneDrawOptions drawOptions;
    // A hidden run with a frame count of 0 renders exactly one frame.
    if (options.hidden && options.frames == 0) options.frames = 1;
    std::uint32_t framesRendered = 0;
    SceneDrawStats stats;
    const auto started = std::chrono::steady_clock::now();
    // previous tick starts 40 ms before now; every other member refers to a local that outlives
    // the loop.
    ViewerFrameState state{options,
                           *window,
                           *backend,
                           camera,
                           framesRendered,
                           SystemTickCountMs() - 40u,
                           movement.get(),
                           splitter,
                           mapper,
                           scene,
                           chase,
                           eyePoint,
                           0,
                           true,
                           world,
                           vehiclePosition,
                           {},
                           stats,
                           renderer,
                           drawOptions};
    const std::function<bool()> frame = [&state] { return ViewerFrame(state); };
    // The loop ends when ViewerFrame returns false.
    while (frame()) {
    }

    std::vector<std::uint32_t> pixels;
    // Only the final frame is read back; a failed readback throws the backend's error text.
    if (!backend->ReadFrame(pixels)) throw std::runtime_error(backend->LastError());
    MakeOpaque(pixels);
    if (!options.screenshot_path.empty()) {
        WritePng(options.screenshot_path, backend->TargetWidth(), backend->TargetHeight(), pixels);
    }
    std::optional<ViewerMovementReport> movementReport;
    // The movement part of the report exists only when movement ran.
    if (movement) movementReport = MovementReport(*movement);
    WriteViewerReport({options, world, scene, camera, stats, framesRendered, pixels, movementReport});
    // The measured time starts before the frame loop and ends after the PNG and the report are
    // written.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    WriteStandardOutput(ViewerSummary(options.map, options.shape, scene.terrain_triangle_count,
                                      scene.shape_triangle_count, world.bitmaps.Size(), framesRendered, seconds));
    return kExitSuccess;
}

}  // namespace quarrix::client
