// The input side of the frame in its least form, until the units of the input
// routing, menus, lobby commands, replay input and game-view handlers arrive:
// connecting (with the map service's downloads and the ranked return), the
// game view's keys and pointer into the game's input mapper, the control
// state (the session script's while it drives) submitted to the session, and
// the session tick. No handler consumes an event.
#include <algorithm>
#include <cctype>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/game_screen.h"
#include "base/secure_wipe.h"
#include "data/map_downloads.h"
#include "session/map_download_starter.h"

namespace quarrix::client {
namespace {

// Game input goes to the vehicle only with free flight off, lobby_mode 0 and no menu, help,
// prompt, bug dialog, chat typing or tactical map open. Any one of these closes it.
bool GameInputOpen(const GameScreen& screen) {
    return !screen.free_flight->Active() && screen.lobby_mode == 0 && !screen.game_menu->open && !screen.help->open &&
           !screen.command_dialogue->Prompt().IsOpen() && !screen.bug_dialog->open && !screen.hud->Panel().Typing() &&
           !screen.tactical_map_shown;
}

}  // namespace

void ConnectToServer(GameScreen& screen, bool interactive, std::uint64_t nowMs) {
    // No connection is made during replay playback.
    if (ReplayPlaying(screen)) return;
    net::ConnectionSettings& connect = *screen.connect;
    // The starter is cleared first and set again only for a server with a map environment, so a
    // previous server's starter never carries over.
    screen.session->SetMapDownloadStarter({});
    if (!map_assets::EnvironmentForServer(connect.host, static_cast<int>(connect.port)).empty()) {
        screen.session->SetMapDownloadStarter(MapDownloadStarterFor(connect.host, static_cast<int>(connect.port)));
    }
    connect.interactive_login = interactive;
    screen.session->Connect(connect, nowMs);
    // The connection flags, held input, targeting, effects and tactical map start over. Setting
    // scene_ready to false makes PrepareWorld do a full rebuild.
    screen.bandwidth_sent = false;
    screen.team_switch = false;
    screen.lobby->Connect(screen.lobby->address);
    ReleaseAllInput(screen, screen.previous_frame_time);
    screen.command_dialogue->ClosePrompt();
    screen.targeting->Reset();
    screen.effects->Reset();
    screen.tactical_map->Reset();
    screen.tactical_map_shown = false;
    screen.team_request_sent = false;
    screen.scene_ready = false;
    // A nonzero lobby_mode closes the game input (GameInputOpen requires 0).
    screen.lobby_mode = 1;
}

void ConnectWithRankedTicket(GameScreen& screen, std::string ticket, std::uint64_t nowMs) {
    RankedState& ranked = screen.ranked;
    // Without a pending target nothing connects, but the ticket is still wiped.
    if (ranked.pending_target) {
        // The old password is wiped before the copy overwrites it.
        SecureWipe(screen.connect->password);
        *screen.connect = *ranked.pending_target;
        // An empty ticket keeps the pending target's own password.
        if (!ticket.empty()) screen.connect->password = ticket;
        screen.spawn_pending = false;
        screen.requested_team = 0;
        // The login is interactive only when no return environment is recorded.
        ConnectToServer(screen, ranked.return_environment.empty(), nowMs);
        ranked.connecting = true;
    }
    SecureWipe(ticket);
}

void ReleaseAllInput(GameScreen& screen, std::uint64_t nowMs) {
    // After the release, each mapper's samples and commands are taken and dropped, so nothing left
    // from before reaches the next actions phase.
    for (InputMapper* mapper : {screen.game_mapper, screen.targeting_mapper, screen.list_mapper}) {
        mapper->ReleaseAllKeys(nowMs);
        mapper->TakeSamples();
        mapper->TakeCommands();
    }
    screen.command_dialogue->ReleaseKeys(nowMs);
    screen.motion = {};
}

void RefreshPresenterSettings(GameScreen& screen) {
    screen.presenter->SetAspectMode(screen.preferences->settings.aspect_ratio);
    // Full width is used whenever any lobby mode is on.
    screen.presenter->SetFullWidth(screen.lobby_mode != 0);
}

ui::UiInput ToUiEvent(const GameScreen& screen, const PlatformInput& event) {
    ui::UiInput input;
    // Every event carries the current pointer position mapped to the canvas, not any coordinates
    // of its own.
    const ui::Point at = screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y);
    input.x = at.x;
    input.y = at.y;
    input.key_name = event.key;
    switch (event.kind) {
        case kInputKey:
            input.kind = ui::kUiKey;
            input.key = ui::UiKeyCode(event.key);
            input.down = event.down;
            input.repeat = event.repeat;
            break;
        case kInputCharacter:
            input.kind = ui::kUiText;
            input.text = event.key;
            break;
        case kInputFocusLost:
        case kInputFocusGained:
            input.kind = ui::kUiFocus;
            input.focused = event.kind == kInputFocusGained;
            break;
        // Motion events become wheel events, and the wheel value is truncated toward zero: 1.9
        // steps gives 1.
        case kInputMotion:
            input.kind = ui::kUiWheel;
            input.wheel_steps = static_cast<std::int32_t>(event.wheel);
            break;
        default:
            input.kind = ui::kUiPointer;
            break;
    }
    return input;
}

bool HandleEditorPointer(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool HandleCommandKey(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool HandlePlayerListKeys(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool HandleMenusInput(GameScreen&, const ui::UiInput&, std::uint64_t) {
    return false;
}
bool HandleReplayInput(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool HandleTacticalMapShown(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool HandleTacticalMapCommands(GameScreen&, const ui::UiInput&, std::uint64_t) {
    return false;
}
bool HandleMessageEntry(GameScreen&, const ui::UiInput&, std::uint64_t) {
    return false;
}
bool HandleLoadoutKeys(GameScreen&, const PlatformInput&, std::uint64_t) {
    return false;
}
bool ExecuteLobbyCommand(GameScreen&, const ui::UiInput&, std::uint64_t) {
    return false;
}

bool CanRequestSpawn(const GameScreen&) {
    return true;
}

std::vector<std::int32_t> OwnSpawnPoints(const GameScreen& screen) {
    const GameSession& session = *screen.session;
    const std::int32_t team = session.OwnTeam();
    std::vector<std::int32_t> points;
    for (const auto& [id, entity] : session.World().Entities()) {
        if (entity.unit_kind == 27 && entity.health > 0.0f && entity.team == team) points.push_back(id);
    }
    return points;
}

void ComposeBugReport(GameScreen& screen, std::uint64_t) {
    // Only opens the dialog; the time argument is unused.
    screen.bug_dialog->open = true;
}

void RouteInputEvents(GameScreen& screen) {
    // The motion totals restart at zero each frame and collect only what this frame's events give
    // the game view.
    screen.motion = {};
    for (const PlatformInput& event : screen.window->TakeEvents()) {
        // The pointer position is tracked even while game input is closed, so ToUiEvent always
        // sees it.
        if (event.kind == kInputMouseMove) {
            screen.pointer_x = event.x;
            screen.pointer_y = event.y;
        }
        if (!GameInputOpen(screen)) continue;
        if (event.kind == kInputKey) {
            screen.game_mapper->HandleKey(event.key, event.down, screen.now);
        } else if (event.kind == kInputMotion) {
            screen.motion.dx += event.x;
            screen.motion.dy += event.y;
            screen.motion.wheel += event.wheel;
        } else if (event.kind == kInputFocusLost) {
            // Focus loss releases every held key so that none stays down while the window is away.
            ReleaseAllInput(screen, screen.now);
        }
    }
}

void RunJoystickPhase(GameScreen&) {}

void RunActionsPhase(GameScreen& screen) {
    GameSession& session = *screen.session;
    InputMapper& mapper = *screen.game_mapper;
    const ClientPreferences& preferences = *screen.preferences;
    // Motion is scaled by the sensitivity and the per-axis mouse settings, and y changes sign with
    // mouse_invert.
    mapper.HandleMouseMotion(preferences.sensitivity * screen.motion.dx * preferences.settings.mouse_x,
                             preferences.sensitivity * screen.motion.dy * preferences.settings.mouse_y *
                                 (preferences.mouse_invert ? -1.0f : 1.0f),
                             screen.motion.wheel, screen.now);
    mapper.TakeSamples();
    for (const std::string& command : mapper.TakeCommands()) {
        // The first word, up to a space or tab, selects the command, so "say hi" looks up "say".
        // Commands the dialogue does not know are dropped.
        const std::string word = command.substr(0, command.find_first_of(" \t"));
        if (screen.command_dialogue->HasCommand(word)) {
            const std::string reply = screen.command_dialogue->Execute(command);
            if (!reply.empty()) session.AddLocalNotice(reply);
        }
    }

    // The script's values replace the mapper's while it drives, and free flight zeroes them all.
    ControlState values = screen.scripted_controls ? screen.scripted_values : mapper.BuildControlState();
    if (screen.free_flight->Active()) values = {};
    // No control header is set during replay playback.
    if (!ReplayPlaying(screen)) {
        session.ConnectionOf().SetControlHeader(static_cast<std::uint32_t>(session.OwnVehicleId()),
                                                screen.targeting->CurrentTarget(), screen.targeting->Locked());
    }
    // A negative target id reaches the mods as 0.
    screen.mods->SetTarget(static_cast<std::uint32_t>(std::max(screen.targeting->CurrentTarget(), 0)));
    screen.mods->SetInputActive(GameInputOpen(screen), screen.now);
    // Slot 0 carries the zoom flag, 1 when the zoom_level axis is positive, overriding whatever
    // the script or free flight set there.
    values[0] = mapper.Axis("zoom_level") > 0.0f ? 1.0f : 0.0f;
    // built_controls keeps the values before submission. submitted_controls gets what
    // SubmitActions returns, or the built values when the session is not Ready or has no own
    // vehicle.
    screen.built_controls = values;
    if (session.ConnectionOf().GetState() == net::ConnectionState::Ready && session.OwnVehicleId() != 0) {
        values = session.SubmitActions(values, screen.now);
    }
    screen.submitted_controls = values;
}

void RunSimulationPhase(GameScreen& screen) {
    std::uint64_t now = screen.now;
    // During replay the session is ticked at the replay player's time instead of the frame's time.
    if (ReplayPlaying(screen)) now = static_cast<std::uint64_t>(screen.replay->Player()->Time());
    screen.session->Tick(now);
    // The messages the tick processed are taken and dropped.
    screen.session->TakeProcessedMessages();
}

}  // namespace quarrix::client
