/*
 * Runs one frame of a game run and paces the next. RunFrame marks the phase timer between the
 * phases and lends a CPU profiler zone to the screen through FrameZoneHolder. After the phases it
 * reports profiler stats, the slow-frame line and trace, checks run limits and waits. Pace asks
 * ChooseFramePacing for a wait kind from the frame option, frame-rate limit, hidden flag and
 * pacing base. The GameScreen carries the shared state: quit flag, clocks, counters and last
 * timings.
 */
#include "app/frame.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "app/log.h"
#include "base/frame_profiler.h"
#include "display/frame_timer.h"

namespace quarrix::client {
namespace {

void SleepOneMillisecond() {
    // Loops until the steady clock shows a full 1,000,000 ns, whatever one sleep actually took.
    const std::int64_t until = SteadyNowNanoseconds() + 1'000'000;
    while (SteadyNowNanoseconds() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Pace(GameScreen& screen) {
    const FramePacing pacing =
        ChooseFramePacing(screen.options->frame_ms, screen.preferences->settings.frame_rate_limit,
                          screen.options->hidden != 0, screen.pacing_base_ns);
    switch (pacing.kind) {
        case FramePacing::kUntilDeadline:
            screen.frame_timer->SleepUntil(pacing.deadline_ns);
            break;
        case FramePacing::kSleepOneMs:
            SleepOneMillisecond();
            break;
        case FramePacing::kNoWait:
            break;
    }
}

// Lends the frame's zone to the phases for the frame's length.
class FrameZoneHolder {
public:
    // Declared after the zone in RunFrame, so it is destroyed first and screen.frame_zone is
    // cleared on every return before the zone ends.
    FrameZoneHolder(GameScreen& screen, ProfileScope& zone) : screen_(screen) { screen_.frame_zone = &zone; }
    ~FrameZoneHolder() { screen_.frame_zone = nullptr; }
    FrameZoneHolder(const FrameZoneHolder&) = delete;
    FrameZoneHolder& operator=(const FrameZoneHolder&) = delete;

private:
    GameScreen& screen_;
};

}  // namespace

bool RunFrame(GameScreen& screen) {
    const std::int64_t frameStart = SteadyNowNanoseconds();
    // Taken before the phases so the slow-frame line can show the state at start and at end.
    const std::string uiAtStart = UiStateName(screen);
    FramePhaseTimer timer;
    timer.Reset(frameStart);

    // A pending quit saves the preferences and ends the run before the profiler or any phase runs.
    if (screen.quit) {
        screen.preferences->SaveIfChanged();
        return false;
    }
    // Closes the profiler's previous frame, passing whether the window is shown.
    if (FrameProfiler* profiler = FrameProfiler::Active()) profiler->EndFrame(screen.options->hidden == 0);
    // The frame's CPU zone, switched from phase to phase (the actions phase
    // switches to "simulation" as it submits the controls).
    ProfileScope zone(CpuZone::kInput);
    FrameZoneHolder holder(screen, zone);

    if (!RunWindowInputPhase(screen, timer)) return false;
    zone.Switch(CpuZone::kNetwork);
    RunNetworkPhase(screen, timer);
    // Without assets, world preparation stays counted under the network zone.
    if (screen.session->Assets() != nullptr) zone.Switch(CpuZone::kOverlays);
    RunWorldPreparePhase(screen, timer);
    zone.Switch(CpuZone::kInput);
    RunSessionSteps(screen);
    RouteInputEvents(screen);
    timer.Mark("session_and_input");
    RunJoystickPhase(screen);
    timer.Mark("joystick");
    RunActionsPhase(screen);
    timer.Mark("actions");
    RunSimulationPhase(screen);
    timer.Mark("simulation");
    zone.Switch(CpuZone::kOverlays);
    RunAfterSimulationSteps(screen);
    if (screen.lobby_mode == 1) RunLobbyPhases(screen, timer);
    RunRenderPhase(screen, timer);
    ProfilePlatform& clock = SystemProfilePlatform();
    // The counter is read only while a profiler is active; the 0 is never used otherwise.
    const std::uint64_t presentStart = FrameProfiler::Active() != nullptr ? clock.Counter() : 0;
    RunPresentPhase(screen, timer);
    if (FrameProfiler* profiler = FrameProfiler::Active()) {
        const ClientPreferences& preferences = *screen.preferences;
        profiler->SetFrameStats(0, clock.Counter() - presentStart,
                                static_cast<std::uint32_t>(std::max(preferences.settings.frame_rate_limit, 0)),
                                preferences.vsync, screen.presented, screen.window->IsForeground());
    }

    screen.last_phases = timer;
    // Measured up to the last mark, so pacing is excluded: 16,500,000 ns gives 16.5 ms.
    const double frameMs = static_cast<double>(timer.PreviousMarkNs() - frameStart) / 1'000'000.0;
    if (screen.slow_frame_log.Due(frameMs, screen.now)) {
        Log::Write(SlowFrameLine(frameMs, uiAtStart, UiStateName(screen), timer.Marks(),
                                 screen.session->World().Entities().size(), screen.presented));
    }
    WriteFrameTrace(screen);
    screen.previous_frame_time = screen.now;
    if (RunLimitReached(screen.options->frames, screen.frame_counter, screen.options->duration_ms, screen.now)) {
        return false;
    }
    // Comes after the limit check, so the final frame does not wait.
    if (screen.pacing_enabled) {
        zone.Switch(CpuZone::kPace);
        Pace(screen);
    }
    // A quit raised during this frame ends the run after the wait.
    return !screen.quit;
}

}  // namespace quarrix::client
