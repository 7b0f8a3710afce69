// The "joystick", "actions" and "simulation" phases of a frame: the
// joystick poll; the joystick, pointer motion and the mapper's commands into
// game actions; the control state built, gated, filtered and submitted; the
// session tick (on the replay's clock during playback); then the graphs,
// the cursor and the zoom ambience.
#include <cmath>
#include <exception>
#include <utility>

#include "app/frame_handlers.h"
#include "app/frame_input.h"
#include "app/game_actions.h"
#include "app/game_menus.h"
#include "app/game_screen.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "net/protocol/client_encoders.h"

namespace quarrix::client {
namespace {

// Minimum gap between distress chat lines. If the last one went out at 10000 ms, a command at
// 12500 ms is dropped and one at 13000 ms is sent.
constexpr std::uint64_t kDistressIntervalMs = 3000;
// Preferences are compared with the saved text at most this often, so SaveIfChanged serializes
// about twice a second rather than every frame.
constexpr std::uint64_t kPreferencesSaveIntervalMs = 500;

bool OwnHealthAbove0(const GameScreen& screen) {
    const GameSession& session = *screen.session;
    // An own vehicle id of 0 means there is none, so the lookup is skipped. A vehicle the world
    // cannot find also counts as not alive.
    const Entity* own = session.OwnVehicleId() != 0 ? session.World().Find(session.OwnVehicleId()) : nullptr;
    return own != nullptr && own->health > 0.0f;
}

// The game's control input reaches the vehicle.
bool GameInputGate(const GameScreen& screen) {
    // The game menu, help, the command prompt, the bug dialog, chat typing, the tactical map, a
    // nonzero lobby mode or the observer camera each close the gate.
    return !screen.free_flight->Active() && screen.lobby_mode == 0 && !screen.game_menu->IsOpen() && !screen.help->IsOpen() &&
           !screen.command_dialogue->Prompt().IsOpen() && !screen.bug_dialog->open && !screen.hud->Panel().Typing() &&
           !screen.tactical_map_shown;
}

float GameFieldOfView(const GameScreen& screen) {
    // Uses the backend's current render target size, so targeting commands and revalidation follow
    // the window's shape.
    return GameViewFieldOfView(screen.game_camera, screen.backend->TargetWidth(), screen.backend->TargetHeight());
}

// Bombing takes two presses. The first only arms and shows a notice. The second finds the ground
// under the view, sends it as a chat line and disarms.
void Bomb(GameScreen& screen) {
    GameSession& session = *screen.session;
    if (!screen.bomb_armed) {
        screen.bomb_armed = true;
        session.AddNotice(ProtectedTextString(266));
        return;
    }
    const assets::WorldAssets* world = session.Assets();
    // The early returns leave bomb_armed set, so the next press tries the drop again without
    // arming first.
    if (world == nullptr) return;
    const std::optional<Vec3f> point =
        BombGroundPoint(world->land, screen.game_camera, session.Bomber()[3]);  // the bomber's range
    // No ground within the bomber's range shows a notice and keeps the bomb armed.
    if (!point) {
        session.AddNotice(ProtectedTextString(268));
        return;
    }
    session.SendChat(BombChatLine(point->x, point->y, point->z), 0, 0);
    screen.bomb_armed = false;
}

bool BombAllowed(const GameScreen& screen) {
    // Checked before each bomber_bomb command. Besides the view checks, it needs spawn_unit 3 and
    // a living own vehicle.
    return screen.spawn_unit == 3 && screen.lobby_mode == 0 && !screen.free_flight->Active() &&
           !screen.tactical_map_shown && !screen.game_menu->IsOpen() && !screen.hud->Panel().Typing() &&
           OwnHealthAbove0(screen);
}

void RunLoadSelect(GameScreen& screen);

}  // namespace

// Each branch returns, so a command starts at most one action. Dialogue commands win over the
// fixed names, and a command nothing matches has no effect.
void RunGameCommand(GameScreen& screen, const std::string& command) {
    GameSession& session = *screen.session;
    // The first word, up to a space or tab, selects a dialogue command: "say hi" gives "say". A
    // command without whitespace is taken whole, because find_first_of returns npos.
    const std::string word = command.substr(0, command.find_first_of(" \t"));
    if (screen.command_dialogue->HasCommand(word)) {
        const std::string reply = screen.command_dialogue->Execute(command);
        if (!reply.empty()) session.AddLocalNotice(reply);
        return;
    }
    // If bombing is not allowed, "bomber_bomb" falls through to the later checks.
    if (command == "bomber_bomb" && BombAllowed(screen)) {
        Bomb(screen);
        return;
    }
    if (command == "message_mode") {
        // A synthetic Enter key-down goes through the same handler as a real key, so the command
        // opens chat entry exactly as typing Enter would.
        ui::UiEvent enter;
        enter.kind = ui::kUiKey;
        enter.key = ui::kUiKeyEnter;
        enter.key_name = "enter";
        enter.down = true;
        HandleMessageEntry(screen, enter, screen.now);
        return;
    }
    if (command == "main_menu") {
        OpenGameMenu(screen, screen.now);
        return;
    }
    if (command == "battlefield_map") {
        screen.tactical_map_shown = !screen.tactical_map_shown;
        // The interaction is reset only when the map opens, not when it closes.
        if (screen.tactical_map_shown) screen.tactical_map->ResetInteraction();
        ReleaseAllInput(screen, screen.now);
        return;
    }
    if (command == "help_screen") {
        screen.help->OpenTopics();
        ReleaseAllInput(screen, screen.now);
        return;
    }
    const bool inGame = InGame(screen);
    // Cargo commands count only in game; deploy_cargo encodes 1 and drop_cargo encodes 0.
    if (inGame && (command == "drop_cargo" || command == "deploy_cargo")) {
        session.SendMessage(server::protocol::EncodeCargoCommand(command == "deploy_cargo" ? 1u : 0u));
        return;
    }
    if (command == "command_dialogue") {
        screen.command_dialogue->OpenPrompt();
        ReleaseAllInput(screen, screen.now);
        return;
    }
    // Targeting may claim any remaining command. The sound plays only when RunCommand reports it
    // handled one.
    if (inGame && screen.targeting->RunCommand(session, command, GameFieldOfView(screen), screen.now)) {
        PlayTargetingSound(screen);
        return;
    }
    // Matches any command beginning with "distress", and the whole command goes to
    // DistressChatLine.
    if (command.starts_with("distress")) {
        if (!inGame || session.OwnVehicleId() == 0) return;
        // The first distress has no previous time and always passes. last_distress changes only
        // when a line is sent, so dropped attempts do not extend the wait.
        if (screen.last_distress && screen.now - *screen.last_distress < kDistressIntervalMs) return;
        screen.last_distress = screen.now;
        session.SendChat(DistressChatLine(session, command), 4, session.OwnTeam());
        return;
    }
    // These commands show only a notice.
    if (command == "add_target_to_watch_list" || command == "clear_watch_list") {
        session.AddNotice(ProtectedTextString(276));
    }
}

namespace {

void RunLoadSelect(GameScreen& screen) {
    ui::LoadSelect& loadSelect = *screen.load_select;
    // While any overlay or the lobby is up, held load-out keys are reset, so they do not start
    // repeating when the overlay closes.
    if (screen.lobby_mode != 0 || screen.game_menu->IsOpen() || screen.help->IsOpen() ||
        screen.command_dialogue->Prompt().IsOpen() || screen.bug_dialog->open || screen.hud->Panel().Typing() ||
        screen.tactical_map_shown) {
        loadSelect.ResetKeys();
        return;
    }
    loadSelect.RepeatHeldKeys(screen.loadout_shift, screen.now);
    // TakeRequests drains the queue, and each request becomes one load-out adjust message.
    for (const ui::LoadoutRequest& request : loadSelect.TakeRequests()) {
        screen.session->SendMessage(server::protocol::EncodeLoadoutAdjust(request.slot, request.amount));
    }
}

}  // namespace

std::optional<Vec3f> BombGroundPoint(const assets::LandGrid& land, const Camera& camera, float range) {
    // Written as !(range > 0) so that a NaN range is rejected too, as is a land grid under 2 by 2.
    if (land.width < 2 || land.height < 2 || !(range > 0.0f)) return std::nullopt;
    // The eye from the camera's rows: eye = -(d_r right + d_f forward + d_u up).
    double eye[3];
    for (int i = 0; i < 3; ++i) {
        eye[i] = -(camera.right[3] * camera.right[static_cast<std::size_t>(i)] +
                   camera.forward[3] * camera.forward[static_cast<std::size_t>(i)] +
                   camera.up[3] * camera.up[static_cast<std::size_t>(i)]);
    }
    // March along the view in unit steps to the first point at or below the land.
    for (float distance = 0.0f; distance <= range; distance += 1.0f) {
        // Samples at distances 0, 1 and so on up to range. For example, an eye at z 50 with
        // forward z -0.5 over flat ground at 0 hits at distance 100, but a range of 99 gives no
        // point.
        const float x = static_cast<float>(eye[0] + camera.forward[0] * distance);
        const float y = static_cast<float>(eye[1] + camera.forward[1] * distance);
        const float z = static_cast<float>(eye[2] + camera.forward[2] * distance);
        const float ground = land.HeightAt(x, y);
        // The returned point sits on the land height, not at the ray's z.
        if (z <= ground) return Vec3f{x, y, ground};
    }
    return std::nullopt;
}

void RunJoystickPhase(GameScreen& screen) {
    const JoystickState state = screen.window->PollJoystick(screen.preferences->joystick_enabled);
    // Only the axes and the button bits are kept for the actions phase.
    screen.joystick = JoystickReading{state.x, state.y, state.buttons};
}

void RunActionsPhase(GameScreen& screen) {
    GameSession& session = *screen.session;
    InputMapper& mapper = *screen.game_mapper;
    ClientPreferences& preferences = *screen.preferences;
    const std::uint64_t now = screen.now;

    // 1-3. Joystick, its buttons as "joy<n>" keys, the pointer motion.
    FeedFrameInput(mapper, preferences, GameInputGate(screen) && !screen.scripted_controls, screen.joystick,
                   screen.motion, screen.last_joystick_buttons, now);
    // 4-16. The fired commands.
    mapper.TakeSamples();
    for (const std::string& command : mapper.TakeCommands()) RunGameCommand(screen, command);

    // 17. The voice key tells once per press that voice chat is missing.
    const bool voice = mapper.IsPressed("activate_voice");
    // voice_key keeps last frame's state, so the notice appears on the press edge only, not for
    // every held frame.
    if (voice && !screen.voice_key) session.AddNotice(ProtectedTextString(277));
    screen.voice_key = voice;

    // 18. Targeting from the observer's eye, revalidated.
    if (screen.free_flight->Active()) {
        const FreeFlightCamera::PoseValues pose = screen.free_flight->Pose();
        // While observing, targeting works from the free-flight camera's pose instead of the game
        // view.
        screen.targeting->SetViewOverride(pose.position, pose.orientation);
    } else {
        screen.targeting->ClearViewOverride();
    }
    // Revalidation comes after the view override is set, so the target is checked from this
    // frame's eye. target_copy keeps the result for the rest of the frame.
    screen.targeting->Revalidate(session, GameFieldOfView(screen));
    screen.target_copy = screen.targeting->CurrentTarget();

    // 19-20. The game menu's held key, the preferences saved now and then.
    if (screen.game_menu->IsOpen()) {
        // While the menu is open, held-key changes go into menu_settings and are applied every
        // frame. Writing them to disk is throttled separately below.
        screen.game_menu->RepeatHeldKey(screen.menu_settings, now);
        preferences.ApplySettings(screen.menu_settings);
    }
    if (now - screen.last_preferences_save >= kPreferencesSaveIntervalMs) {
        // The timer restarts before the save is tried, so a failing save retries 500 ms later
        // rather than every frame. Its error becomes a notice instead of leaving the phase.
        screen.last_preferences_save = now;
        try {
            preferences.SaveIfChanged();
        } catch (const std::exception& error) {
            session.AddNotice(error.what());
        }
    }

    // 21. The load-out selection's keys.
    RunLoadSelect(screen);

    // 22. Hover thrust while the vehicle rests or is docked.
    const bool gate = GameInputGate(screen);
    if (gate && !screen.scripted_controls && OwnHealthAbove0(screen)) {
        const Prediction* prediction = session.GetPrediction();
        const std::optional<physics::BodyState> body =
            prediction != nullptr ? prediction->OwnerBody() : std::optional<physics::BodyState>{};
        // Hover thrust is asked for when docked, or when the predicted own body is asleep.
        mapper.EnsureHoverThrust(session.Dock().docked || (body && body->asleep));
    }

    // 23. The control state, zero (but the jet request) behind a menu and
    // all zero in observer mode.
    ControlState values = screen.scripted_controls ? screen.scripted_values : mapper.BuildControlState();
    if (screen.game_menu->IsOpen() || screen.help->IsOpen() || screen.command_dialogue->Prompt().IsOpen()) {
        const float jet = values[5];
        values = {};
        values[5] = jet;
    }
    if (screen.free_flight->Active()) {
        values = {};
        if (!screen.game_menu->IsOpen() && !screen.command_dialogue->Prompt().IsOpen()) {
            // During replay the frame delta drives the camera. Otherwise the wall time since the
            // previous frame does, converted from ms to seconds, so 16 ms becomes 0.016.
            const std::uint64_t elapsed = ReplayPlaying(screen) ? screen.frame_delta : now - screen.previous_frame_time;
            screen.free_flight->Update(static_cast<float>(elapsed) * 0.001f);
        }
    }

    // 24-25. The control header, the mods' target and input state.
    if (!ReplayPlaying(screen)) {
        // Skipped while a replay plays. The mods below still get the target and gate either way.
        session.ConnectionOf().SetControlHeader(static_cast<std::uint32_t>(session.OwnVehicleId()),
                                                screen.targeting->CurrentTarget(), screen.targeting->Locked());
    }
    screen.mods->SetTarget(static_cast<std::uint32_t>(screen.targeting->CurrentTarget()));
    screen.mods->SetInputActive(gate, now);

    // 26-28. The zoom flag, the submission, the physics' zoom.
    const bool zoomed = mapper.Axis("zoom_level") > 0.0f;
    // Slot 0 is overwritten by the zoom axis, even in observer mode after the values were zeroed.
    values[0] = zoomed ? 1.0f : 0.0f;
    // built_controls keeps the values from before submission; the diagnostics later compare its
    // slot 2 with what the connection last sent.
    screen.built_controls = values;
    // The zone switches before submission, so submission and the simulation phase are timed
    // together.
    SwitchFrameZone(screen, CpuZone::kSimulation);
    // Outside the game or without an own vehicle, the built values are recorded as submitted
    // unchanged.
    if (InGame(screen) && session.OwnVehicleId() != 0) values = session.SubmitActions(values, now);
    screen.submitted_controls = values;
    session.SetZoomFlag(zoomed);
    if (Prediction* prediction = session.GetPrediction(); prediction != nullptr && prediction->OwnerBody()) {
        prediction->SetZoomed(static_cast<std::uint32_t>(prediction->OwnerId()), zoomed);
    }
}

void RunSimulationPhase(GameScreen& screen) {
    std::uint64_t now = screen.now;
    // During playback the session ticks on the replay player's time, truncated to whole ms,
    // instead of the frame clock.
    if (ReplayPlaying(screen)) now = static_cast<std::uint64_t>(screen.replay->Player()->Time());
    screen.session->Tick(now);
    screen.session->TakeProcessedMessages();
}

bool GraphsWantPointer(const GameScreen& screen) {
    const ui::DiagnosticWidgets& graphs = *screen.diagnostics;
    const bool pointerOption = graphs.NetPageShown() || graphs.HistogramPagesShown() || graphs.KeyGraphPageShown();
    // Wanted only when a graph page is shown outside observer mode, and either the mouse is not
    // steering or the graphs already take the pointer.
    return !screen.free_flight->Active() && pointerOption &&
           (!screen.game_mapper->mouseControl || GraphsTakePointer(screen));
}

bool CursorConfined(const GameScreen& screen) {
    bool viewTakesPointer = !screen.free_pointer;
    // The map editor's looking flag, or the replay's pan flag, decides who owns the pointer.
    // Otherwise the view owns it unless the pointer is free.
    if (screen.map_editor->active) {
        viewTakesPointer = screen.map_editor->looking;
    } else if (ReplayPlaying(screen)) {
        viewTakesPointer = screen.replay_view.pan;
    }
    return viewTakesPointer && screen.lobby_mode == 0 && !screen.game_menu->IsOpen() && !screen.help->IsOpen() &&
           !screen.command_dialogue->Prompt().IsOpen() && !screen.bug_dialog->open && !screen.hud->Panel().Typing() &&
           !screen.tactical_map_shown && !GraphsTakePointer(screen) &&
           (screen.free_flight->Active() || screen.game_mapper->mouseControl) && screen.options->hidden == 0 &&
           screen.options->session_script_path.empty();
}

bool SystemCursorHidden(const GameScreen& screen) {
    const bool interfacePointer = screen.lobby_mode == 1 || screen.tactical_map_shown || screen.game_menu->IsOpen() ||
                                  screen.help->IsOpen() || screen.command_dialogue->Prompt().IsOpen() ||
                                  screen.bug_dialog->open || GraphsWantPointer(screen);
    // Only lobby_mode 1 counts here, while other checks treat any nonzero lobby mode as the lobby.
    return !screen.free_pointer && interfacePointer && screen.options->hidden == 0;
}

void RunAfterSimulationSteps(GameScreen& screen) {
    GameSession& session = *screen.session;
    const net::Connection& connection = session.ConnectionOf();
    // Updates the diagnostics, then the HUD statistics, the cursor state, the presenter settings
    // and the zoom ambience, in that order.
    screen.diagnostics->Update(screen.now, screen.built_controls[2], connection.LastSentControls()[2]);
    screen.hud->UpdateStats(screen.now, connection.Statistics().received_bytes);
    screen.window->ConfineCursor(CursorConfined(screen));
    screen.window->SetCursorHidden(SystemCursorHidden(screen));
    RefreshPresenterSettings(screen);
    const assets::WorldAssets* world = session.Assets();
    const std::pair<float, float> volumes = world != nullptr
                                                ? std::pair{world->zoom_ambient_volume, world->zoom_gear_volume}
                                                : std::pair{0.1f, 0.25f};
    screen.audio->UpdateZoomAmbient(screen.game_mapper->Axis("zoom_level"),
                                    screen.lobby_mode == 0 && session.OwnVehicleId() != 0, volumes);
}

void SwitchFrameZone(GameScreen& screen, CpuZone zone) {
    // Without a frame profiler zone this does nothing.
    if (screen.frame_zone != nullptr) screen.frame_zone->Switch(zone);
}

}  // namespace quarrix::client
