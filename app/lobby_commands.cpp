// Connecting: to the run's server (with the map service's downloads), back
// from a ranked match with its ticket, and the lobby screens' commands.
#include <charconv>
#include <exception>
#include <stdexcept>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/game_commands.h"
#include "app/game_run.h"
#include "app/game_screen.h"
#include "audio/audio.h"
#include "base/secure_wipe.h"
#include "data/map_downloads.h"
#include "lobby/stats_document.h"
#include "session/map_download_starter.h"
#include "ui/lobby_snapshot.h"

namespace quarrix::client {
namespace {

// A connection whose port equals this value is treated as ranked when a spawn is recorded.
constexpr std::uint32_t kRankedServerPort = 2630;

}  // namespace

// The pending target's password is wiped before the optional is reset, so the destroyed copy does
// not keep it in memory.
void DropRankedMove(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    if (ranked.pending_target) SecureWipe(ranked.pending_target->password);
    ranked.pending_target.reset();
    ranked.match_id.clear();
    ranked.connecting = false;
}

// Returns to the server screen: ranked state is dropped, the session, effects and targeting are
// reset, and the scene is marked not ready.
void LeaveToServerScreen(GameScreen& screen) {
    DropRankedMove(screen);
    screen.session->Reset();
    screen.effects->Reset();
    screen.targeting->Reset();
    screen.scene_ready = false;
    screen.lobby_mode = 1;
}

ServerAddress ParseServerAddress(std::string_view text, std::uint32_t defaultPort) {
    // The last colon splits host from port. For "play.example:2700" the host is "play.example" and
    // the port is 2700. Without a colon, substr(0, npos) keeps the whole text and defaultPort
    // stays. "host:" throws "Invalid server port", and ":80" throws "Missing server address".
    const std::size_t colon = text.rfind(':');
    ServerAddress address{std::string(text.substr(0, colon)), defaultPort};
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        std::uint32_t port = 0;
        // from_chars must consume every digit: "27x" stops early and throws, and a value too large
        // for uint32 gives an error code. Ports 0 and 65536 fail the range check.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port < 1 ||
            port > 65535) {
            throw std::invalid_argument("Invalid server port");
        }
        address.port = port;
    }
    if (address.host.empty()) throw std::invalid_argument("Missing server address");
    return address;
}

// Exceptions are not caught here, apart from the replay rethrow; they reach ExecuteLobbyCommand,
// which shows them as the lobby status.
void RunLobbyCommand(GameScreen& screen, ui::LobbyMenu::Command& command, std::uint64_t nowMs) {
    using Command = ui::LobbyMenu::Command;
    GameSession& session = *screen.session;
    const std::string_view text = command.text.Text();
    switch (command.kind) {
        case Command::kPlayReplay:
            try {
                screen.replay->Open(PathFromUtf8(std::string(text)));
            } catch (const std::exception&) {
                // The browser is listed again from its first file; the caller
                // shows the failure as its status.
                screen.lobby->OpenReplayBrowser();
                // The exception is rethrown after the browser is reopened, so the caller still
                // reports it.
                throw;
            }
            break;
        case Command::kConnect: {
            const ServerAddress address = ParseServerAddress(text, screen.options->connect.port);
            // Any replay player is reset before the connection starts.
            if (ReplayPlayer* player = screen.replay->Player()) player->Reset();
            DropRankedMove(screen);
            screen.ranked.result_text.clear();
            screen.connect->host = address.host;
            screen.connect->port = address.port;
            ConnectToServer(screen, true, nowMs);
            break;
        }
        case Command::kSubmitHandle:
            screen.connect->handle = std::string(text);
            session.ConnectionOf().SubmitHandle(std::string(text));
            break;
        case Command::kSubmitPassword:
            // The password text is moved out of the command, so the command no longer holds it
            // afterwards.
            session.ConnectionOf().SubmitPassword(std::move(command.text));
            break;
        case Command::kBackToHandle:
            session.ConnectionOf().BackToHandle();
            break;
        case Command::kLeave:
            LeaveToServerScreen(screen);
            break;
        case Command::kQuit:
            screen.quit = true;
            break;
        case Command::kJoinTeam:
            session.RequestTeam(command.value);
            break;
        case Command::kSpawn:
            screen.spawn_pending = false;
            screen.spawn_unit = command.extra;
            session.RequestSpawn(static_cast<std::uint32_t>(command.value), static_cast<std::uint32_t>(command.extra));
            // The round is recorded only on the ranked port; spawns on other servers leave
            // last_spawned_round unchanged.
            if (screen.connect->port == kRankedServerPort) screen.ranked.last_spawned_round = screen.ranked.round;
            break;
        case Command::kSendText:
            if (IsBugReportCommand(text)) {
                ComposeBugReport(screen, nowMs);
            } else {
                session.SendChat(std::string(text), 0, 0);
            }
            break;
        case Command::kCloseLobby:
            // The lobby closes only when the player owns a vehicle that still exists in the world;
            // otherwise the command is ignored.
            if (session.OwnVehicleId() != 0 && session.World().Find(session.OwnVehicleId()) != nullptr) {
                screen.lobby_mode = 0;
            }
            break;
        case Command::kSetTarget:
            screen.targeting->SetTarget(session, command.value, false);
            // target_copy feeds the next snapshot that ExecuteLobbyCommand builds.
            screen.target_copy = screen.targeting->CurrentTarget();
            break;
        case Command::kRequestStats:
            session.ConnectionOf().SendTcp(ui::EncodeStatsRequest(text, command.value != 0));
            break;
        default:
            break;
    }
}

bool ExecuteLobbyCommand(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs) {
    // The lobby gets a fresh snapshot before it handles the input, so the command it returns
    // reflects the current session.
    screen.lobby->Update(ui::BuildLobbySnapshot(*screen.session, nowMs, screen.target_copy), nowMs);
    ui::LobbyMenu::Command command = screen.lobby->HandleInput(event, nowMs);
    if (command.sound == ui::LobbyMenu::kKeyPressSound) screen.audio->Play("KEY_PRESS", AudioPosition{}, 1.0f);
    if (command.sound == ui::LobbyMenu::kClickSound) screen.audio->Play("CLICK_MINOR", AudioPosition{}, 0.7f);
    try {
        RunLobbyCommand(screen, command, nowMs);
    } catch (const std::exception& error) {
        screen.lobby->SetStatus(error.what());
        screen.audio->Play("CLICK_ERR", AudioPosition{}, 1.0f);
    }
    // The result is true for any command other than kNone, including one that failed.
    return command.kind != ui::LobbyMenu::Command::kNone;
}

void ConnectToServer(GameScreen& screen, bool interactive, std::uint64_t nowMs) {
    // While a replay is playing, connecting does nothing.
    if (ReplayPlaying(screen)) return;
    net::ConnectionSettings& connect = *screen.connect;
    // The starter is cleared first and set again only when the map service knows this host and
    // port, so a starter from the previous server does not carry over.
    screen.session->SetMapDownloadStarter({});
    if (!map_assets::EnvironmentForServer(connect.host, static_cast<int>(connect.port)).empty()) {
        screen.session->SetMapDownloadStarter(MapDownloadStarterFor(connect.host, static_cast<int>(connect.port)));
    }
    connect.interactive_login = interactive;
    screen.session->Connect(connect, nowMs);
    screen.bandwidth_sent = false;
    screen.team_switch = false;
    screen.lobby->Connect(ServerAddressText(connect.host, connect.port));
    // Held input is released before the new connection, using the previous frame's time.
    ReleaseAllInput(screen, screen.previous_frame_time);
    screen.command_dialogue->ClosePrompt();
    screen.targeting->Reset();
    screen.effects->Reset();
    screen.tactical_map->Reset();
    screen.tactical_map_shown = false;
    screen.team_request_sent = false;
    screen.scene_ready = false;
    // Every connect lands on lobby mode 1, as leaving a server does.
    screen.lobby_mode = 1;
}

// When a move is pending, the old password is wiped, the settings are replaced by the pending
// target, and a non-empty ticket becomes the password. Login is interactive only when there is no
// return environment. With no pending target the ticket is only wiped.
void ConnectWithRankedTicket(GameScreen& screen, std::string ticket, std::uint64_t nowMs) {
    RankedState& ranked = screen.ranked;
    if (ranked.pending_target) {
        SecureWipe(screen.connect->password);
        *screen.connect = *ranked.pending_target;
        if (!ticket.empty()) screen.connect->password = std::move(ticket);
        screen.spawn_pending = false;
        screen.requested_team = 0;
        ConnectToServer(screen, ranked.return_environment.empty(), nowMs);
        // connecting is set after ConnectToServer, which does not touch the ranked state.
        ranked.connecting = true;
    }
    SecureWipe(ticket);
}

}  // namespace quarrix::client
