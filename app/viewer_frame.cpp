#include "app/viewer_frame.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "display/frame_timer.h"

namespace quarrix::client {
namespace {

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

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

// Waits until one millisecond has passed, sleeping whole milliseconds.
void PaceHiddenFrame() {
    const std::int64_t until = SteadyNowNanoseconds() + 1'000'000;
    while (SteadyNowNanoseconds() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

std::uint32_t ViewerFrameTime(std::uint32_t frameCounter, int stepMs, std::uint32_t nowTick, std::uint32_t startTick) {
    if (stepMs > 0) return frameCounter * static_cast<std::uint32_t>(stepMs) + 40u;
    return nowTick - startTick;
}

PreviewPhase CamouflagePreviewPhase(std::uint32_t t) {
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
    if (!s.window.PumpMessages()) return false;
    MatchBackBufferSize(s);
    const CommandLineOptions& options = s.options;
    const std::uint32_t t = ViewerFrameTime(s.frames_rendered, options.step_ms, SystemTickCountMs(), s.start_tick);

    if (options.camouflage_preview) {
        TakePreviewKeys(s);
    } else {
        // Nothing reads the window's input in a still scene; keep its queue short.
        s.window.TakeEvents();
    }

    ModelInstance& vehicle = s.scene.instances.front();
    if (options.game.adaptive_camouflage) {
        bool landed = IsVehicleLanded(vehicle, s.world.land);
        if (options.camouflage_preview) {
            const PreviewPhase phase = CamouflagePreviewPhase(t);
            landed = phase.landed;
            vehicle.position = {s.base_position[0], s.base_position[1], s.base_position[2] + phase.hover};
            s.window.SetTitle(Widen(PreviewTitle(phase.landed, s.camouflage.level, s.camouflage_on)));
        }
        const float elapsedSeconds = static_cast<float>((t - s.previous_time) * 0.001);
        UpdateAdaptiveCamouflage(s.camouflage, vehicle, s.world, s.scene, elapsedSeconds, landed);
        if (options.camouflage_preview && !s.camouflage_on) vehicle.camouflage = {};
    }
    s.previous_time = t;

    s.stats = s.renderer.Draw(s.world, s.scene, s.camera, true, s.draw_options);
    s.window.Present(true, 1.0f);

    ++s.frames_rendered;
    if (options.frames > 0 && s.frames_rendered >= static_cast<std::uint32_t>(options.frames)) return false;
    if (options.hidden) PaceHiddenFrame();
    return true;
}

}  // namespace quarrix::client
