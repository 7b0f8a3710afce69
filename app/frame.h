#pragma once
// One frame of a game run: the phases in their fixed order, each timed under
// its name, then the slow-frame log line, the trace lines, the run limits and
// the wait for the next frame.
//
//   window_input  network  world_prepare  session_and_input  joystick  actions
//   simulation  [lobby_view lobby_draw lobby_upload vehicle_preview]
//   remaining_render  present
//
// The lobby phases run only while the lobby is shown. Recoverable failures
// inside a phase become notices; anything else leaves the frame and ends the
// run.

#include <cstdint>

#include "app/frame_loop.h"

namespace quarrix::client {

struct GameScreen;
namespace ui {
struct HudSnapshot;
}

// The frame; false when the run ends (quit, window closed, a run limit).
bool RunFrame(GameScreen& screen);

// The picture of the current state drawn again (the final screenshot); false
// when the backend failed.
bool DrawFrame(GameScreen& screen);

// --- The phases (app/frame_window_network.cpp, app/frame_session.cpp,
// app/frame_lobby_render.cpp, app/frame_render.cpp; the input phases are in
// app/frame_handlers.h) --------------------------------------------------------
// False when the window is gone.
bool RunWindowInputPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunNetworkPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunWorldPreparePhase(GameScreen& screen, FramePhaseTimer& timer);
// The session part of "session_and_input"; the events are routed after it.
void RunSessionSteps(GameScreen& screen);
void RunLobbyPhases(GameScreen& screen, FramePhaseTimer& timer);
void RunRenderPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunPresentPhase(GameScreen& screen, FramePhaseTimer& timer);

// The interface branches of "remaining_render" and its layers over both the
// game view and the lobby (app/frame_game_interface.cpp,
// app/frame_observer_interface.cpp, app/frame_overlays.cpp).
void DrawGameInterface(GameScreen& screen);
// The game view's HUD snapshot at a time: the own vehicle's controls, the
// target, the targeting caption, the tactical map's filters, the load-out.
void BuildGameHudSnapshot(GameScreen& screen, ui::HudSnapshot& snapshot, std::uint64_t timeMs);
void DrawObserverInterface(GameScreen& screen);
void DrawOverlays(GameScreen& screen);

// The trace lines of a frame (app/frame_trace.cpp).
void WriteFrameTrace(GameScreen& screen);

}  // namespace quarrix::client
