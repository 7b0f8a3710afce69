// The session part of the "session_and_input" phase: the game screen's own
// per-frame decisions before the input events are routed.
#include <exception>
#include <utility>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/frame_ranked.h"
#include "app/game_screen.h"
#include "app/session_script_commands.h"
#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// Minimum gap between spawn requests, for example a request at 10000 allows the next at 10750.
constexpr std::uint64_t kSpawnRequestIntervalMs = 750;

net::ConnectionState StateOf(const GameScreen& screen) {
    return screen.session->ConnectionOf().GetState();
}

bool OwnVehicleAlive(const GameScreen& screen) {
    // A vehicle counts as alive only with a nonzero id and health above zero.
    return screen.session->OwnVehicleId() != 0 && screen.session->Gauges().health > 0.0f;
}

void TellLobbyTheConnection(GameScreen& screen) {
    const net::Connection& connection = screen.session->ConnectionOf();
    // The connection state and login status reach the lobby as plain integers.
    screen.lobby->OnConnectionState(static_cast<std::int32_t>(connection.GetState()), connection.LastError(),
                                    static_cast<std::int32_t>(connection.LoginStatus()));
}

void UpdateLobby(GameScreen& screen) {
    screen.lobby->Update(ui::BuildLobbySnapshot(*screen.session, screen.now, screen.targeting->CurrentTarget()), screen.now);
}

void FollowLobby(GameScreen& screen) {
    // Only lobby_mode 1 forwards the connection and updates the lobby.
    if (screen.lobby_mode != 1) return;
    TellLobbyTheConnection(screen);
    if (screen.session->MapDownloadPending()) screen.lobby->SetStatus("Downloading and verifying map assets...");
    UpdateLobby(screen);
}

// A friend's join request goes to the launcher unless it names the server the
// player is already playing on.
void FollowPresence(GameScreen& screen) {
    const net::ConnectionSettings& connect = *screen.connect;
    // The port is narrowed to 16 bits for the presence tick and the environment lookup.
    const auto port = static_cast<std::uint16_t>(connect.port);
    screen.presence->Tick(InGame(screen), connect.host, port, screen.session->MapName(),
                          screen.session->Players().size());
    const std::string wanted = screen.presence->TakeJoinRequest();
    if (wanted.empty()) return;
    const std::optional<std::string> current = EnvironmentForServer(connect.host, port);
    // A request for the environment already being played is dropped without opening anything.
    if (InGame(screen) && current && *current == wanted) return;
    if (!OpenJoinLink(wanted)) screen.session->AddNotice("Could not open Quarrix Launcher to join the game.");
}

// The map editor follows the server's grant of live editing while the player
// has a living vehicle; a failed entry is not tried again until the grant
// is withdrawn.
void FollowMapEditor(GameScreen& screen) {
    GameSession& session = *screen.session;
    MapEditor& editor = *screen.map_editor;
    const bool editing = session.MapEditingRole();
    if (!editing) screen.editor_enter_failed = false;
    const bool allowed = InGame(screen) && editing && OwnVehicleAlive(screen);
    if (editor.active && !allowed) {
        // Leaving the editor releases all input so no key stays held into the game.
        editor.Deactivate();
        ReleaseAllInput(screen, screen.now);
    }
    if (!allowed || editor.active || screen.editor_enter_failed || session.Assets() == nullptr ||
        session.Shapes() == nullptr) {
        return;
    }
    try {
        editor.Enter(*std::as_const(session).Assets(), session.MapName(), *session.Shapes());
        // After a successful entry, input is released, the tactical map is hidden and the observer
        // is reset.
        ReleaseAllInput(screen, screen.now);
        screen.tactical_map_shown = false;
        screen.observer->Reset();
    } catch (const std::exception& error) {
        // The failure flag blocks further attempts. The error becomes a notice and a fixed chat
        // message is sent.
        screen.editor_enter_failed = true;
        session.AddNotice(error.what());
        session.SendChat(ProtectedTextString(260), 0, 0);
    }
}

void FollowObserverMode(GameScreen& screen) {
    // Observer mode is wanted during any replay, or in game while the session observes and the own
    // vehicle is alive.
    const bool wanted =
        ReplayPlaying(screen) || (InGame(screen) && screen.session->IsObserving() && OwnVehicleAlive(screen));
    FreeFlightCamera& flight = *screen.free_flight;
    // Everything in this branch runs only on the frame the wanted mode changes.
    if (wanted != flight.Active()) {
        ReleaseAllInput(screen, screen.now);
        screen.tactical_map_shown = false;
        screen.help->Close();
        screen.observer->Reset();
        if (wanted) {
            screen.script_view.reset();
            // Free flight starts from the current game camera. In a replay the observer then moves
            // to the next player.
            flight.Enter(screen.game_camera);
            if (ReplayPlaying(screen)) screen.observer->CyclePlayer(*screen.session, 1);
        } else {
            flight.Leave();
            // Leaving observer mode clears the target.
            screen.targeting->SetTarget(*screen.session, 0, false);
        }
    }
    // The targeting view follows the free-flight pose on every frame it is active.
    if (flight.Active()) {
        const FreeFlightCamera::PoseValues pose = flight.Pose();
        screen.targeting->SetViewOverride(pose.position, pose.orientation);
    } else {
        screen.targeting->ClearViewOverride();
    }
}

void SendRequests(GameScreen& screen) {
    if (!InGame(screen)) return;
    GameSession& session = *screen.session;
    // The bandwidth tier is requested once, and only when it differs from the session's.
    if (!screen.bandwidth_sent) {
        if (static_cast<std::uint32_t>(screen.preferences->settings.bandwidth) != session.BandwidthTier()) {
            session.RequestBandwidthTier(screen.preferences->settings.bandwidth);
        }
        screen.bandwidth_sent = true;
    }
    // A chosen team is requested only once.
    if (screen.requested_team != 0 && !screen.team_request_sent) {
        session.RequestTeam(screen.requested_team);
        screen.team_request_sent = true;
    }
    // On the ranked server the team the server assigned is adopted as the requested team, which
    // satisfies RequestSpawn's team check.
    if (screen.connect->port == kRankedPort && screen.ranked.pending_target && !screen.ranked.match_id.empty() &&
        screen.requested_team == 0 && session.OwnTeam() > 0) {
        screen.requested_team = session.OwnTeam();
        screen.team_request_sent = true;
        screen.lobby->ShowTeamsOrEntry(true);
    }
}

void FollowFailure(GameScreen& screen) {
    // A failed connection sends the screen back to the lobby, closes any prompt and resets the
    // effects.
    if (StateOf(screen) != net::ConnectionState::Failed) return;
    screen.lobby_mode = 1;
    screen.command_dialogue->ClosePrompt();
    screen.effects->Reset();
}

void FollowUpdates(GameScreen& screen) {
    const bool refused = screen.session->ConnectionOf().IsRefused();
    // A check is requested only when refusal starts, not on every refused frame.
    if (refused != screen.refused_seen) {
        screen.refused_seen = refused;
        if (refused) screen.update_monitor->RequestCheck();
    }
    screen.update_monitor->Poll(screen.now, screen.lobby_mode == 1);
    std::string version;
    if (screen.update_monitor->TakeMessage(version)) {
        screen.session->AddNotice("Quarrix " + version + ProtectedTextString(261));
    }
}

void ResetZoom(InputMapper& mapper) {
    mapper.SetAxis("zoom_level", 0.0f);
    mapper.UpdateAbsoluteAxes();
}

void FollowOwnVehicle(GameScreen& screen) {
    GameSession& session = *screen.session;
    const std::int32_t own = session.OwnVehicleId();
    // Nothing runs unless the own vehicle id changed since the last frame.
    if (own == screen.own_vehicle_copy) return;
    ReleaseAllInput(screen, screen.now);
    const auto& entities = session.World().Entities();
    const auto entity = entities.find(own);
    if (own != 0 && entity != entities.end()) {
        // The new vehicle's unit kind selects the keymaps and key bindings loaded for every
        // mapper.
        screen.spawn_unit = entity->second.unit_kind;
        screen.game_mapper->LoadKeymaps(screen.keymaps_folder, screen.spawn_unit);
        screen.targeting_mapper->LoadKeymaps(screen.keymaps_folder, screen.spawn_unit);
        screen.list_mapper->LoadKeymaps(screen.keymaps_folder, screen.spawn_unit);
        screen.command_dialogue->ReleaseKeys(screen.now);
        ui::ReloadKeyBindings(*screen.command_dialogue, screen.keymaps_folder, screen.spawn_unit);
        // Without a prediction or owner body, the chase camera resets around a default-constructed
        // body.
        physics::BodyState body;
        if (const Prediction* prediction = session.GetPrediction()) {
            if (const std::optional<physics::BodyState> owner = prediction->OwnerBody()) body = *owner;
        }
        screen.chase->Reset(static_cast<std::uint32_t>(screen.options->camera_mode), body,
                            screen.game_mapper->Axis("camera_distance"));
        // Having a vehicle switches to the game view. Losing one returns to the lobby and drops
        // scripted controls.
        screen.lobby_mode = 0;
    } else {
        screen.lobby_mode = 1;
        screen.scripted_controls = false;
        screen.scripted_values = {};
        TellLobbyTheConnection(screen);
        UpdateLobby(screen);
        const net::ConnectionState state = StateOf(screen);
        // Teams are shown only while the connection is Ready or loading the world.
        if (state == net::ConnectionState::Ready || state == net::ConnectionState::LoadingWorld) {
            screen.lobby->ShowTeamsOrEntry(true);
        }
    }
    // These resets run on every vehicle change, in either direction.
    ResetZoom(*screen.game_mapper);
    screen.own_vehicle_copy = own;
    screen.targeting->SetTarget(session, 0, false);
    screen.target_copy = 0;
    ResetMessageInput(*screen.hud);
    screen.tactical_map_shown = false;
}

void RequestSpawn(GameScreen& screen) {
    GameSession& session = *screen.session;
    // Spawning needs an in-game session, a pending spawn, permission and no current vehicle.
    if (!InGame(screen) || !screen.spawn_pending || !CanRequestSpawn(screen) || session.OwnVehicleId() != 0) return;
    const std::int32_t team = session.OwnTeam();
    // The session's team must be the requested one, so a spawn never happens for an unassigned
    // team.
    if (team == 0 || team != screen.requested_team) return;
    if (screen.now < session.Respawn().earliest_respawn_ms) return;
    // A last_spawn_request of 0 means no earlier request, so the gap is not enforced.
    if (screen.last_spawn_request != 0 && screen.now - screen.last_spawn_request < kSpawnRequestIntervalMs) return;
    const bool ranked = screen.connect->port == kRankedPort;
    // On the ranked port one spawn is allowed per round; for example, after spawning in round 2
    // the next waits until status reports round 3.
    if (ranked && (screen.ranked.round == 0 || screen.ranked.round == screen.ranked.last_spawned_round)) return;
    const std::vector<std::int32_t> points = OwnSpawnPoints(screen);
    if (points.empty()) return;
    // The request always uses the first of the own spawn points.
    session.RequestSpawn(static_cast<std::uint32_t>(points.front()), static_cast<std::uint32_t>(screen.spawn_unit));
    screen.last_spawn_request = screen.now;
    screen.spawn_pending = false;
    if (ranked) screen.ranked.last_spawned_round = screen.ranked.round;
}

void RunScriptRows(GameScreen& screen) {
    SessionScript& script = *screen.script;
    // Script rows follow the replay clock during a replay and screen.now otherwise.
    const std::uint64_t clock =
        ReplayPlaying(screen) ? static_cast<std::uint64_t>(screen.replay->Player()->Time()) : screen.now;
    while (script.next < script.entries.size() && script.entries[script.next].time <= clock) {
        const std::string command = script.entries[script.next].command;
        // next advances before the command runs, so a row runs at most once even if its command
        // throws.
        ++script.next;
        ExecuteScriptCommand(screen, command, screen.now);
        // Later rows wait until the render phase has taken the requested snapshot.
        if (screen.snapshot) break;
    }
}

void ApplyInputTuning(GameScreen& screen) {
    ServerInputTuning tuning;
    screen.mods->GetServerInputTuning(tuning);
    // spawn_unit 1 uses scout_scale and every other unit uses scale.
    screen.game_mapper->SetServerInputTuning(screen.spawn_unit == 1 ? tuning.scout_scale : tuning.scale,
                                             tuning.second_scale, tuning.limit, tuning.horizontal_smoothing);
    screen.game_mapper->autoLevel = screen.preferences->auto_level;
}

}  // namespace

void RunSessionSteps(GameScreen& screen) {
    // Effects are active with an own vehicle or during a replay.
    screen.effects->SetActive(screen.session->OwnVehicleId() != 0 || ReplayPlaying(screen));
    screen.effects->SetImprovedModels(screen.menu_settings.improved_models);
    screen.lobby->Advance(screen.now);
    // The ranked steps run before the lobby, request and spawn steps, which read the ranked state
    // and connect settings they may change.
    RunRankedSteps(screen);
    FollowLobby(screen);
    FollowPresence(screen);
    FollowMapEditor(screen);
    FollowObserverMode(screen);
    SendRequests(screen);
    FollowFailure(screen);
    FollowUpdates(screen);
    // FollowOwnVehicle runs before RequestSpawn and ApplyInputTuning, which rely on the spawn_unit
    // it may update.
    FollowOwnVehicle(screen);
    RequestSpawn(screen);
    screen.load_select->Apply(ui::BuildLoadSelectSnapshot(*screen.session), screen.tactical_map_shown);
    RunScriptRows(screen);
    ApplyInputTuning(screen);
}

}  // namespace quarrix::client
