// The first phases of a frame: "window_input" (the window's messages, size
// and display setting, the frame clock, the replay clock and its muting),
// "network" (the session's server messages, finished background work,
// reconnects) and "world_prepare" (the scene of the loaded world).
#include <exception>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "audio/audio.h"

namespace quarrix::client {
namespace {

// Opcode given to the locally built events packet that is handed to the effects.
constexpr std::uint8_t kEventsOpcode = 13;

// The viewport and the render targets follow a new back-buffer size.
void FollowBackBufferSize(GameScreen& screen) {
    // The viewport is recomputed on every call, but the world and editor targets are resized only
    // when the virtual resolution changes. world_size is set only after both resizes succeed, so
    // after a throw the old size stays and the next call tries again.
    const std::uint32_t width = screen.backend->TargetWidth();
    const std::uint32_t height = screen.backend->TargetHeight();
    const ClientSettings& settings = screen.preferences->settings;
    screen.viewport = ui::ComputeViewport(width, height, settings.aspect_ratio);
    const RenderSize size = VirtualResolution(static_cast<int>(width), static_cast<int>(height),
                                              settings.render_resolution, settings.aspect_ratio);
    if (size == screen.world_size) return;
    for (ge::renderer::Backend* target : {screen.world_backend, screen.editor_backend}) {
        if (!target->ResizeTarget(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height))) {
            throw std::runtime_error(target->LastError());
        }
    }
    screen.world_size = size;
}

void FollowDisplaySetting(GameScreen& screen) {
    const DisplaySetting& current = screen.window->CurrentDisplaySetting();
    // Only a changed setting is copied, into both the menu's edit copy and the preferences, so the
    // game menu and the saved file agree. A failed save becomes a notice and the frame goes on.
    if (current == screen.last_display) return;
    screen.last_display = current;
    screen.menu_settings.display = current;
    screen.preferences->settings.display = current;
    try {
        screen.preferences->Save();
    } catch (const std::exception& error) {
        screen.session->AddNotice(error.what());
    }
}

void RunReplayClock(GameScreen& screen) {
    if (!ReplayPlaying(screen)) return;
    // The replay advances by this frame's delta in milliseconds, so frame_delta must already be
    // computed for this frame.
    screen.replay->Player()->Advance(*screen.session, screen.frame_delta);
}

// A paused replay plays no sound; the volume comes back when it runs again.
void MuteWhilePaused(GameScreen& screen) {
    const bool silent = ReplayPlaying(screen) && screen.replay->Player()->Paused();
    if (silent) {
        // The volume is saved only on the first paused frame; without the replay_muted check,
        // later frames would save the muted 0 and lose the real volume.
        if (!screen.replay_muted) {
            screen.saved_volume = screen.audio->MasterVolume();
            screen.audio->SetMasterVolume(0.0f);
            screen.replay_muted = true;
        }
    } else if (screen.replay_muted) {
        screen.audio->SetMasterVolume(screen.saved_volume);
        screen.replay_muted = false;
    }
}

bool Reconnecting(const GameSession& session) {
    return session.Reconnect().has_value();
}

// The own vehicle's predicted impacts are heard as the server's events would
// be: one events packet for the effects.
void HandOverImpactSounds(GameScreen& screen) {
    std::vector<ImpactSoundEvent> events = screen.session->TakeImpactSounds();
    // Nothing is sent for an empty list; otherwise the events move into one packet that reaches
    // the effects at the current time.
    if (events.empty()) return;
    const net::Packet packet{kEventsOpcode, server::protocol::EntityList{std::move(events)}};
    screen.effects->OnPacket(packet, *screen.session, screen.now);
}

// The map of a replay being opened: once it is found, playback starts in the
// game view, which the replay viewer takes over (Escape leaves it for the
// lobby's replay browser again).
void FinishReplayMap(GameScreen& screen) {
    try {
        const std::optional<std::filesystem::path> map = screen.replay->TakeFoundMap();
        if (!map) return;
        screen.session->SetMapPath(*map);
        screen.replay->Start();
        screen.lobby_mode = 0;
    } catch (const std::exception& error) {
        screen.session->Reset();
        screen.lobby->OpenReplayBrowser();
        screen.lobby->SetStatus(error.what());
    }
}

void FinishBugReport(GameScreen& screen) {
    // wait_for with zero seconds polls without blocking, so a report that is still pending leaves
    // the frame untouched.
    if (!screen.bug_report || screen.bug_report->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    // The future is moved out and the optional cleared before get, so a report that throws is
    // handled once and never polled again.
    std::future<std::string> report = std::move(*screen.bug_report);
    screen.bug_report.reset();
    try {
        const std::string id = report.get();
        screen.bug_dialog->Close();
        screen.bug_screenshot_requested = false;
        ReleaseAllInput(screen, screen.now);
        screen.session->AddNotice("Bug report #" + id + " submitted. Thank you.");
    } catch (const std::exception& error) {
        screen.bug_dialog->sending = false;
        screen.bug_dialog->SetMessage(error.what());
    }
}

// Runs once when a reconnect begins. It drops held input, the prompt, targeting, effects and world
// sounds, returns to the lobby (lobby_mode 1), and clears the spawn, team-request and bandwidth
// flags of the lost connection.
void OnReconnectStarted(GameScreen& screen) {
    ReleaseAllInput(screen, screen.now);
    screen.command_dialogue->ClosePrompt();
    screen.targeting->Reset();
    screen.effects->Reset();
    screen.audio->StopWorldSounds();
    screen.scene_ready = false;
    screen.lobby_mode = 1;
    screen.spawn_pending = false;
    screen.team_request_sent = false;
    screen.bandwidth_sent = false;
}

void OnReconnectCompleted(GameScreen& screen, const GameSession::ReconnectEvent& event) {
    screen.requested_team = static_cast<std::int32_t>(event.team);
    screen.team_request_sent = false;
    // A spawn is pending only for a player who had a vehicle on a team; team 0 gives false even
    // with a vehicle.
    screen.spawn_pending = event.had_vehicle && event.team != 0;
    screen.lobby->Connect(screen.connect->host);
}

}  // namespace

// Returns false when the window's message pump ends, after saving changed preferences. The target
// size is read before pumping and compared afterwards, so a resize caused by the messages is
// followed in the same frame.
bool RunWindowInputPhase(GameScreen& screen, FramePhaseTimer& timer) {
    const std::uint32_t width = screen.backend->TargetWidth();
    const std::uint32_t height = screen.backend->TargetHeight();
    if (!screen.window->PumpMessages()) {
        screen.preferences->SaveIfChanged();
        return false;
    }
    if (width != screen.backend->TargetWidth() || height != screen.backend->TargetHeight()) {
        FollowBackBufferSize(screen);
    }
    FollowDisplaySetting(screen);
    if (const std::string error = screen.window->TakeDisplayError(); !error.empty()) {
        screen.session->AddNotice(error);
    }

    screen.pacing_base_ns = screen.clock_ns();
    screen.now = ElapsedMsBetween(screen.start_ns, screen.pacing_base_ns);
    // The first frame has no last_now, so its delta is 0; otherwise a now of 1016 after 1000 gives
    // a delta of 16.
    screen.frame_delta = screen.last_now ? screen.now - *screen.last_now : 0;
    screen.last_now = screen.now;

    // The replay clock runs after the frame clock, and the muting runs after the replay clock, so
    // both see this frame's delta and pause state.
    RunReplayClock(screen);
    MuteWhilePaused(screen);
    timer.Mark("window_input");
    return true;
}

void RunNetworkPhase(GameScreen& screen, FramePhaseTimer& timer) {
    HandOverImpactSounds(screen);
    FinishReplayMap(screen);
    // Sampled before Pump, so OnReconnectStarted runs only on the frame where the session starts
    // reconnecting, not on every frame that it stays so.
    const bool wasReconnecting = Reconnecting(*screen.session);
    screen.session->Pump(screen.now);
    FinishBugReport(screen);
    if (Reconnecting(*screen.session) && !wasReconnecting) OnReconnectStarted(screen);
    if (const std::optional<GameSession::ReconnectEvent> event = screen.session->TakeReconnectEvent()) {
        OnReconnectCompleted(screen, *event);
    }
    // The map editor's live step is skipped during replay playback.
    if (!ReplayPlaying(screen)) screen.map_editor->StepLive(*screen.session, screen.now);
    timer.Mark("network");
}

void RunWorldPreparePhase(GameScreen& screen, FramePhaseTimer& timer) {
    // World preparation waits until the session has loaded assets.
    if (screen.session->Assets() != nullptr) PrepareWorld(screen);
    timer.Mark("world_prepare");
}

}  // namespace quarrix::client
