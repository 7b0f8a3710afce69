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

// The frame; false when the run ends (quit, window closed, a run limit).
bool RunFrame(GameScreen& screen);

// The picture of the current state drawn again (the final screenshot); false
// when the backend failed.
bool DrawFrame(GameScreen& screen);

// --- The phases (app/frame_window_network.cpp, app/frame_session.cpp,
// app/frame_render.cpp) -------------------------------------------------------
// False when the window is gone.
bool RunWindowInputPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunNetworkPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunWorldPreparePhase(GameScreen& screen, FramePhaseTimer& timer);
// The session part of "session_and_input"; the events are routed after it.
void RunSessionSteps(GameScreen& screen);
void RunLobbyPhases(GameScreen& screen, FramePhaseTimer& timer);
void RunRenderPhase(GameScreen& screen, FramePhaseTimer& timer);
void RunPresentPhase(GameScreen& screen, FramePhaseTimer& timer);

// The trace lines of a frame (app/frame_trace.cpp).
void WriteFrameTrace(GameScreen& screen);

}  // namespace quarrix::client
