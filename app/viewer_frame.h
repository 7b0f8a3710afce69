#pragma once
// The offline viewer's frame step: one frame of the viewer loop over the
// objects the entry point set up (app/offline_viewer.cpp), and the small
// rules it is made of.
//
// Frame time t is in milliseconds on the viewer's clock: with --step-ms the
// frame counter times the step plus 40 (synthetic, so runs repeat exactly),
// else the system tick count since the loop began plus 40.

#include <array>
#include <cstdint>
#include <string>

#include "app/options.h"
#include "data/world_assets.h"
#include "display/game_window.h"
#include "input/input_mapper.h"
#include "physics/control_input.h"
#include "renderer/backend.h"
#include "scene/camera.h"
#include "scene/camouflage.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "session/chase_camera.h"
#include "session/local_movement.h"

namespace quarrix::client {

// What the frame step works on; everything is owned by the entry point and
// outlives the loop. The scene's first model instance is the vehicle.
struct ViewerFrameState {
    CommandLineOptions& options;
    GameWindow& window;
    ge::renderer::Backend& backend;
    Camera& camera;
    std::uint32_t& frames_rendered;
    std::uint32_t start_tick = 0;       // SystemTickCountMs() when the loop began, minus 40
    LocalMovement* movement = nullptr;  // none in a still scene
    physics::StepSplitter& splitter;
    InputMapper& mapper;
    Scene& scene;
    ChaseCamera& chase;
    std::array<float, 3> eye_point{};  // the vehicle shape's "eye" point
    std::uint32_t previous_time = 0;   // t of the previous frame
    bool camouflage_on = true;
    assets::WorldAssets& world;
    std::array<float, 3> base_position{};  // the vehicle's position at set-up
    CamouflageState camouflage;
    SceneDrawStats& stats;
    SceneRenderer& renderer;
    SceneDrawOptions& draw_options;
};

// Runs one frame; false when the run ends (the window closed, or --frames
// frames were presented). With movement, the frame's physics steps run first
// (from the input script's rows, else from the window's keys and mouse) and
// the chase camera follows the tank unless the camera was fixed. Renderer and
// movement errors propagate.
bool ViewerFrame(ViewerFrameState& state);

// The time an input event counts at: its tick moved onto the simulated clock
// (eventTick - startTick + target - t), within [simulationMs, target].
std::uint64_t InputEventTime(std::uint32_t eventTick, std::uint32_t startTick, std::uint32_t t,
                             std::uint64_t simulationMs, std::uint64_t target);

// t of a frame: frameCounter x stepMs + 40 with a step, else nowTick - startTick.
std::uint32_t ViewerFrameTime(std::uint32_t frameCounter, int stepMs, std::uint32_t nowTick, std::uint32_t startTick);

// The camouflage preview's 14-second cycle: hover 12 units falling to 0 over
// the first 2 s, landed from 2 s to 9 s, rising back to 12 over 2 s after.
struct PreviewPhase {
    bool landed = false;
    float hover = 0.0f;  // height above the base position
};
PreviewPhase CamouflagePreviewPhase(std::uint32_t t);

// "Quarrix | speed 12.3 | drive 50% | hover 10% | F2 camera | Escape close".
std::string MovementTitle(float speed, float forwardThrust, float upwardThrust);
// "Camouflage preview | Landed | 42% | C: camouflage ON | 14-second cycle | Escape closes".
std::string PreviewTitle(bool landed, float level, bool camouflageOn);

}  // namespace quarrix::client
