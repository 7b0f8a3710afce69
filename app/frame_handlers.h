#pragma once
// The game screen's input handlers and frame steps that the frame
// (app/frame.cpp), the session script and the packet callback call. Each
// handler takes one event and returns whether it consumed it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame_profiler.h"
#include "display/platform_input.h"
#include "lobby/lobby_menu.h"
#include "ui/ui_input.h"

namespace quarrix::client {

struct GameScreen;

// --- Frame steps ---------------------------------------------------------------
// "session_and_input" after the session steps: every window event offered to
// its consumers in turn.
void RouteInputEvents(GameScreen& screen);
// One event down its road (the routing's step for each event).
void RouteInputEvent(GameScreen& screen, const PlatformInput& event);
// One command the game mapper fired, by the first rule that takes it.
void RunGameCommand(GameScreen& screen, const std::string& command);
// "joystick", "actions" (the control state built and submitted) and
// "simulation" (the session tick); the frame marks each after it.
void RunJoystickPhase(GameScreen& screen);
void RunActionsPhase(GameScreen& screen);
void RunSimulationPhase(GameScreen& screen);
// After "simulation": the graphs' and the HUD's statistics, the cursor's
// confinement and visibility, the presenter's settings, the zoom ambience.
void RunAfterSimulationSteps(GameScreen& screen);
// The system cursor is confined to the window: the view takes the pointer
// and no interface does.
bool CursorConfined(const GameScreen& screen);
// The interface draws its own pointer instead of the system's.
bool SystemCursorHidden(const GameScreen& screen);
// The frame's CPU zone moves on (nothing while no profile records).
void SwitchFrameZone(GameScreen& screen, CpuZone zone);

// --- Connecting and menus -----------------------------------------------------------
// Connects the session to the run's connect settings; interactive: the lobby
// asks for handle and password.
void ConnectToServer(GameScreen& screen, bool interactive, std::uint64_t nowMs);
// Back to the ranked move's pending target with the ticket (empty: none)
// as its password; marks the connect as under way.
void ConnectWithRankedTicket(GameScreen& screen, std::string ticket, std::uint64_t nowMs);
// Forgets a ranked move: its return target (the password wiped), the match
// and the connect under way.
void DropRankedMove(GameScreen& screen);
// Leaves the server for the server screen: the ranked move dropped, the
// session, effects and targeting reset, the lobby shown.
void LeaveToServerScreen(GameScreen& screen);
// Drops every held key and button of the game's mappers and widgets.
void ReleaseAllInput(GameScreen& screen, std::uint64_t nowMs);
// The presenter follows the aspect preference and the lobby mode.
void RefreshPresenterSettings(GameScreen& screen);
// The event at the pointer's interface position.
ui::UiInput ToUiEvent(const GameScreen& screen, const PlatformInput& event);

// Plays the targeting's sound of its last command, once.
void PlayTargetingSound(GameScreen& screen);

// --- Handlers in the order of the routing -------------------------------------------
// The open bug report dialog takes every event.
void HandleBugReportInput(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
// The mods' input hook: a mouse move at its interface position.
bool DeliverModInput(GameScreen& screen, const PlatformInput& event, bool gameInputFree);
bool HandleEditorPointer(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool HandleCommandKey(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool HandlePlayerListKeys(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool HandleMenusInput(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs);
bool HandleReplayInput(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool HandleTacticalMapShown(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool HandleTacticalMapCommands(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs);
bool HandleMessageEntry(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs);
bool HandleLoadoutKeys(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs);
bool ExecuteLobbyCommand(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs);

// A server address: a host, optionally ":" and a port (1..65535).
struct ServerAddress {
    std::string host;
    std::uint32_t port = 0;
};
// Throws std::invalid_argument for a missing host or a bad port.
ServerAddress ParseServerAddress(std::string_view text, std::uint32_t defaultPort);
// A lobby screen's command carried out; its failures pass to the caller.
void RunLobbyCommand(GameScreen& screen, ui::LobbyMenu::Command& command, std::uint64_t nowMs);

// Loads the keymaps of a vehicle kind into the targeting mapper (reduced to
// the targeting commands) and the list-view mapper (the two list keys).
void ReloadGameKeymaps(GameScreen& screen, std::int32_t vehicleKind);

// --- Lobby queries ------------------------------------------------------------------
// The session allows a spawn request now.
bool CanRequestSpawn(const GameScreen& screen);
// The own team's live spawn pads (entity ids) in entity order.
std::vector<std::int32_t> OwnSpawnPoints(const GameScreen& screen);

// --- Chat -----------------------------------------------------------------------------
// "/bug" in any case, with blanks around it.
bool IsBugReportCommand(std::string_view text);
// Opens the bug report with the frame's state at now.
void ComposeBugReport(GameScreen& screen, std::uint64_t nowMs);

}  // namespace quarrix::client
