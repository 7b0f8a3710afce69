/*
 * Runs one frame of the offline viewer over the state the entry point built. ViewerFrame pumps the
 * window, matches the camera to the back buffer and derives the frame time t. It then takes one of
 * three branches: movement physics with input and a chase camera, the camouflage preview's key
 * handling, or just draining input for a still scene. After that it updates the adaptive
 * camouflage, draws, presents and counts the frame. previous_time is shared by the chase camera
 * and the camouflage, so it is stored only after both have used it. The exported helpers are pure
 * rules, kept apart so they can be tested alone.
 */
#include "app/viewer_frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "display/frame_timer.h"

namespace quarrix::client {
namespace {

// Copies each char into one wide character unchanged; the titles passed here are built from ASCII
// literals and numbers only.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Scales the focal length by the width ratio so the horizontal view angle survives a resize, and
// recentres the principal point; 800 to 1600 pixels doubles the focal. A zero-sized target, such
// as a minimised window, leaves everything as it was.
void MatchBackBufferSize(ViewerFrameState& s) {
    const std::uint32_t width = s.backend.TargetWidth();
    const std::uint32_t height = s.backend.TargetHeight();
    if (width == 0 || height == 0) return;
    CommandLineOptions& options = s.options;
    if (width == static_cast<std::uint32_t>(options.width) && height == static_cast<std::uint32_t>(options.height)) {
        return;
    }
    s.camera.focal *= static_cast<double>(width) / options.width;
    s.camera.center_x = width * 0.5;
    s.camera.center_y = height * 0.5;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
}

// Preview mode's keys: "c" switches the camouflage; nothing else counts.
void TakePreviewKeys(ViewerFrameState& s) {
    for (const PlatformInput& event : s.window.TakeEvents()) {
        if (event.kind == kInputKey && event.down && event.key == "c") s.camouflage_on = !s.camouflage_on;
    }
}

// Any explicit camera option pins the camera: the chase camera then never overwrites it, and the
// tank is drawn even in eye mode.
bool FixedCamera(const CommandLineOptions& options) {
    return options.camera_set || options.look_at_set || options.matrix_set;
}

// Keys and mouse drive the tank unless an input script does.
void FeedInput(ViewerFrameState& s, std::uint32_t t, std::uint64_t target) {
    // The events are taken before the scripted check so the window's queue is drained even when a
    // script drives the tank.
    LocalMovement& movement = *s.movement;
    const bool scripted = !s.options.input_script_path.empty();
    const std::vector<PlatformInput> events = s.window.TakeEvents();
    if (scripted) return;
    float dx = 0.0f, dy = 0.0f, wheel = 0.0f;
    for (const PlatformInput& event : events) {
        // Each key event is stamped on the simulated clock so that a key held for part of a frame
        // covers only that part of its steps.
        const std::uint64_t time = InputEventTime(event.time, s.start_tick, t, movement.TimeMs(), target);
        if (event.kind == kInputKey) {
            s.mapper.HandleKey(event.key, event.down, time);
        } else if (event.kind == kInputFocusLost) {
            // Releasing every key on focus loss keeps a key from staying held when its key-up goes
            // to another window.
            s.mapper.ReleaseAllKeys(time);
        } else if (event.kind == kInputMotion) {
            dx += event.x;
            dy += event.y;
            wheel += event.wheel;
        }
    }
    // Mouse motion is summed into one sample per frame, stamped at the frame's end time.
    s.mapper.HandleMouseMotion(dx, dy, wheel, target);
    for (const physics::ControlInput& sample : s.mapper.TakeSamples()) movement.QueueInput(sample);
}

// Input, the frame's physics steps, the tank's pose into the options and the
// scene, the camera and every 15th frame the title.
void MoveFrame(ViewerFrameState& s, std::uint32_t t) {
    LocalMovement& movement = *s.movement;
    CommandLineOptions& options = s.options;
    // target is the simulated time after all of this frame's steps: with TimeMs 1000 and steps
    // {10, 10} it is 1020. It is computed before the input so that events can be placed inside
    // this frame's span.
    const std::vector<std::uint32_t> steps = s.splitter.Split(t);
    std::uint64_t target = movement.TimeMs();
    for (const std::uint32_t step : steps) target += step;

    FeedInput(s, t, target);
    // The cursor is confined only in mouse-control mode with a visible window and no input script.
    s.window.ConfineCursor(s.mapper.mouseControl && !options.hidden && options.input_script_path.empty());
    // Input samples are queued above, before the steps run, so every step sees the samples that
    // fall in its time.
    for (const std::uint32_t step : steps) movement.Step(step);

    const physics::BodyState& body = movement.OwnedBody()->state;
    const physics::Vec3& p = body.position;
    const physics::Vec3& e = body.euler;
    const float position[3] = {p.x, p.y, p.z};
    const float euler[3] = {e.x, e.y, e.z};
    // The final pose goes into the options as well, which the report later writes as "vehicle" and
    // "euler".
    std::copy_n(position, 3, options.vehicle_position);
    std::copy_n(euler, 3, options.vehicle_euler);
    ModelInstance& vehicle = s.scene.instances.front();
    vehicle.position = {p.x, p.y, p.z};
    vehicle.rotation = {e.x, e.y, e.z};

    const float distance = s.mapper.Axis("camera_distance");
    // Each pending camera-cycle press moves the chase camera one mode on, so two presses in one
    // frame skip a mode.
    for (std::int32_t i = s.mapper.TakeCameraCycles(); i > 0; --i) s.chase.Reset(s.chase.Mode() + 1, body, distance);
    if (!FixedCamera(options)) {
        const physics::Vec3 eye{s.eye_point[0], s.eye_point[1], s.eye_point[2]};
        // t - previous_time is the frame's elapsed time in unsigned 32-bit arithmetic, so it stays
        // right across a tick wrap.
        s.camera = s.chase.Update(body, &movement.GetTerrain(), eye, distance, s.mapper.Axis("zoom_level"),
                                  t - s.previous_time, static_cast<std::uint32_t>(options.width),
                                  static_cast<std::uint32_t>(options.height));
        // An explicit focal length or centre overrides the chase camera's, while the near and far
        // planes always come from the options.
        if (options.focal_set) s.camera.focal = options.camera.focal;
        if (options.center_set) {
            s.camera.center_x = options.camera.center_x;
            s.camera.center_y = options.camera.center_y;
        }
        s.camera.near_plane = options.camera.near_plane;
        s.camera.far_plane = options.camera.far_plane;
    }
    // The title is refreshed on frames 0, 15, 30 and so on.
    if (s.frames_rendered % 15 == 0) {
        const float speed = std::sqrt(body.velocity.x * body.velocity.x + body.velocity.y * body.velocity.y +
                                      body.velocity.z * body.velocity.z);
        s.window.SetTitle(Widen(MovementTitle(speed, s.mapper.Axis("forward_thrust"), s.mapper.Axis("upward_thrust"))));
    }
}

// Waits until one millisecond has passed, sleeping whole milliseconds.
void PaceHiddenFrame() {
    // Keeps a hidden run from spinning at full speed: each hidden frame lasts at least one
    // millisecond.
    const std::int64_t until = SteadyNowNanoseconds() + 1'000'000;
    while (SteadyNowNanoseconds() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

std::uint64_t InputEventTime(std::uint32_t eventTick, std::uint32_t startTick, std::uint32_t t,
                             std::uint64_t simulationMs, std::uint64_t target) {
    // Tick counts wrap after 49.7 days: their difference is taken in 32 bits,
    // as the frame time's is.
    const std::uint32_t sinceStart = eventTick - startTick;
    // An event 20 ms before the frame's tick lands 20 ms before target. Example: startTick 1000,
    // eventTick 1500, t 520 and target 1020 give 500 + 1020 - 520 = 1000. The signed 64-bit sum
    // keeps an early event from wrapping to a huge value.
    const std::int64_t time = static_cast<std::int64_t>(sinceStart) + static_cast<std::int64_t>(target) - t;
    // Events at or before the simulation's current time count at that time, so no input is placed
    // in steps already run; later ones are capped at target.
    if (time <= static_cast<std::int64_t>(simulationMs)) return simulationMs;
    return std::min(static_cast<std::uint64_t>(time), target);
}

std::uint32_t ViewerFrameTime(std::uint32_t frameCounter, int stepMs, std::uint32_t nowTick, std::uint32_t startTick) {
    // With --step-ms 20, frame 3 gets t = 3 x 20 + 40 = 100, independent of real time. Without a
    // step, start_tick lies 40 ms before the loop began, so the first frame also gets about 40.
    if (stepMs > 0) return frameCounter * static_cast<std::uint32_t>(stepMs) + 40u;
    return nowTick - startTick;
}

PreviewPhase CamouflagePreviewPhase(std::uint32_t t) {
    // c is the position in the 14-second cycle in seconds. t = 15000 gives c = 1.0 and hover 6,
    // airborne; t = 10000 gives c = 10 and hover 6 while rising; from c = 11 on, hover stays at
    // 12; between 2 and 9 hover keeps its default of 0.
    const double c = (t % 14000u) * 0.001;
    PreviewPhase phase;
    phase.landed = c >= 2.0 && c < 9.0;
    if (c < 2.0) {
        phase.hover = static_cast<float>((1.0 - c * 0.5) * 12.0);
    } else if (c >= 9.0) {
        phase.hover = static_cast<float>(std::min((c - 9.0) * 0.5, 1.0) * 12.0);
    }
    return phase;
}

std::string MovementTitle(float speed, float forwardThrust, float upwardThrust) {
    char speedText[64];
    std::snprintf(speedText, sizeof speedText, "%.1f", static_cast<double>(speed));
    // The percentages are truncated toward zero by the int cast, so a thrust of 0.505 shows as
    // 50%.
    return std::string("Quarrix | speed ") + speedText + " | drive " +
           std::to_string(static_cast<int>(100.0f * forwardThrust)) + "% | hover " +
           std::to_string(static_cast<int>(100.0f * upwardThrust)) + "% | F2 camera | Escape close";
}

std::string PreviewTitle(bool landed, float level, bool camouflageOn) {
    return std::string("Camouflage preview | ") + (landed ? "Landed" : "Airborne") + " | " +
           std::to_string(static_cast<int>(100.0f * level)) + "% | C: camouflage " + (camouflageOn ? "ON" : "OFF") +
           " | 14-second cycle | Escape closes";
}

bool ViewerFrame(ViewerFrameState& s) {
    // A closed window ends the run before anything else is done this frame.
    if (!s.window.PumpMessages()) return false;
    // This runs before t and the camera are computed, so this frame already uses the new size.
    MatchBackBufferSize(s);
    const CommandLineOptions& options = s.options;
    const std::uint32_t t = ViewerFrameTime(s.frames_rendered, options.step_ms, SystemTickCountMs(), s.start_tick);

    if (s.movement != nullptr) {
        MoveFrame(s, t);
    } else if (options.camouflage_preview) {
        TakePreviewKeys(s);
    } else {
        // Nothing reads the window's input in a still scene; keep its queue short.
        s.window.TakeEvents();
    }

    ModelInstance& vehicle = s.scene.instances.front();
    if (options.game.adaptive_camouflage) {
        // With movement, landed is the physics body's support flag; otherwise it is a geometric
        // test of the vehicle against the land.
        bool landed =
            s.movement != nullptr ? s.movement->OwnedBody()->state.supported : IsVehicleLanded(vehicle, s.world.land);
        // The preview overrides the landed state and the height from its fixed cycle, measured
        // from the position at set-up, and rewrites the title every frame.
        if (options.camouflage_preview) {
            const PreviewPhase phase = CamouflagePreviewPhase(t);
            landed = phase.landed;
            vehicle.position = {s.base_position[0], s.base_position[1], s.base_position[2] + phase.hover};
            s.window.SetTitle(Widen(PreviewTitle(phase.landed, s.camouflage.level, s.camouflage_on)));
        }
        // On the first frame previous_time is 0, so the elapsed time is t itself, about 0.04 s.
        const float elapsedSeconds = static_cast<float>((t - s.previous_time) * 0.001);
        UpdateAdaptiveCamouflage(s.camouflage, vehicle, s.world, s.scene, elapsedSeconds, landed);
        // When the preview's camouflage is off, the state is still updated above but the
        // instance's camouflage is cleared, so it is not drawn.
        if (options.camouflage_preview && !s.camouflage_on) vehicle.camouflage = {};
    }
    s.previous_time = t;

    // From the tank's own eye the tank itself stays out of the picture.
    const bool ownVehicle = s.movement == nullptr || s.chase.Mode() != ChaseCamera::kEye || FixedCamera(options);
    s.stats = s.renderer.Draw(s.world, s.scene, s.camera, ownVehicle, s.draw_options);
    s.window.Present(true, 1.0f);

    ++s.frames_rendered;
    // With --frames N the run ends after the Nth frame is drawn and presented; 0 or less means no
    // limit.
    if (options.frames > 0 && s.frames_rendered >= static_cast<std::uint32_t>(options.frames)) return false;
    if (options.hidden) PaceHiddenFrame();
    return true;
}

}  // namespace quarrix::client
