/*
 * Runs the ranked-match flow as five polled steps that RunRankedSteps calls once per frame, with
 * screen.ranked as their shared state. AskAdmission starts an admission request when the lobby
 * shows a new match. TakeTicket saves the current connection target and reconnects to the ranked
 * server, using the ticket as the password. PollStatus learns the round and the result. Once a
 * result exists, ReturnToPreviousServer asks for a ticket back to the saved environment, and
 * FollowReturnConnect either clears the saved state or lets the return be tried again. Futures are
 * probed with a zero wait, so no step blocks the frame.
 */
#include "app/frame_ranked.h"

#include <chrono>
#include <exception>

#include "app/frame_handlers.h"
#include "base/secure_wipe.h"
#include "data/map_downloads.h"

namespace quarrix::client {
namespace {

// A zero-second wait only probes the future. An empty optional gives false, so a step with no
// request in flight does nothing.
template <typename T>
bool Ready(const std::optional<std::future<T>>& future) {
    return future && future->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Takes a finished future's value; its exception passes on.
template <typename T>
T Take(std::optional<std::future<T>>& future) {
    // The future leaves the optional before get(), so the slot is empty even when get() rethrows
    // the request's exception, and a later frame can start a new request.
    std::future<T> done = std::move(*future);
    future.reset();
    return done.get();
}

void AskAdmission(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    // Admission is asked only from the teams screen onward, off the ranked port, with a launcher
    // token, with no ticket in flight, and once the retry time has passed.
    if (screen.lobby->screen < ui::LobbyMenu::kTeams || screen.connect->port == kRankedPort || screen.launcher_token.empty() ||
        ranked.ticket || screen.now < ranked.next_admission || !screen.ranked_tasks.request_ticket) {
        return;
    }
    const std::string matchId = screen.lobby->pages.rankedStatus.Member("match").StringMember("id");
    // last_match_id makes each match id ask only once. A failed ticket clears it, so the same
    // match is asked again after kRankedRetryMs.
    if (matchId.empty() || matchId == ranked.last_match_id) return;
    ranked.last_match_id = matchId;
    screen.lobby->pages.rankedNotice = "Getting Ranked admission...";
    ranked.ticket = screen.ranked_tasks.request_ticket(screen.launcher_token);
}

void TakeTicket(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    if (!Ready(ranked.ticket)) return;
    std::string ticket;
    try {
        ticket = Take(ranked.ticket);
    } catch (const std::exception& error) {
        screen.lobby->pages.rankedNotice = error.what();
        ranked.last_match_id.clear();
        ranked.next_admission = screen.now + kRankedRetryMs;
        return;
    }
    net::ConnectionSettings& connect = *screen.connect;
    // pending_target is the server to return to after the match. Its old password is wiped before
    // the current settings, password included, are copied over it.
    if (ranked.pending_target) SecureWipe(ranked.pending_target->password);
    ranked.pending_target = connect;
    // An empty environment makes ReturnToPreviousServer reconnect without asking for a game
    // ticket.
    ranked.return_environment = map_assets::EnvironmentForServer(connect.host, static_cast<int>(connect.port));
    ranked.match_id = ranked.last_match_id;
    ranked.result_text.clear();
    // Round 0 keeps RequestSpawn from spawning on the ranked port until a status answer reports a
    // round.
    ranked.round = 0;
    ranked.last_spawned_round = 0;
    ranked.connecting = false;
    // The first status poll comes one second after the connect.
    ranked.next_status_poll = screen.now + 1000;
    ranked.next_return_attempt = 0;

    connect.host = kRankedHost;
    connect.port = kRankedPort;
    connect.udp_port = 0;
    // The saved copy still holds the old password. Only the live settings are wiped before the
    // ticket replaces the password.
    SecureWipe(connect.password);
    connect.password = std::move(ticket);
    screen.spawn_unit = screen.lobby->pages.rankedVehicle == 1 ? 1 : 0;
    screen.spawn_pending = false;
    screen.requested_team = 0;
    ConnectToServer(screen, false, screen.now);
    // Marking the team request as sent keeps SendRequests from sending RequestTeam. SendRequests
    // later adopts the team the server gives.
    screen.team_request_sent = true;  // the ranked server assigns the team
}

void PollStatus(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    // Polling runs only during a saved ranked match whose result is still unknown, with no query
    // in flight and the poll time reached.
    if (ranked.pending_target && !ranked.match_id.empty() && ranked.result_text.empty() && !ranked.status &&
        screen.now >= ranked.next_status_poll && screen.ranked_tasks.query_status) {
        // The next poll is set when the query is issued; a failed answer pushes it to
        // kRankedRetryMs instead.
        ranked.next_status_poll = screen.now + kRankedStatusIntervalMs;
        ranked.status = screen.ranked_tasks.query_status(screen.launcher_token, ranked.match_id);
    }
    if (!Ready(ranked.status)) return;
    try {
        const RankedStatusAnswer answer = Take(ranked.status);
        ranked.round = answer.round;
        // Once result_text is set, PollStatus stops issuing queries and ReturnToPreviousServer
        // takes over.
        if (ranked.pending_target && answer.result) {
            ranked.result_text = *answer.result;
            screen.lobby->ShowRankedResult(ranked.result_text, screen.now);
            screen.session->AddNotice(ranked.result_text);
        }
    } catch (const std::exception& error) {
        ranked.next_status_poll = screen.now + kRankedRetryMs;
        screen.session->AddNotice(error.what());
    }
}

void ReturnToPreviousServer(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    if (ranked.pending_target && !ranked.result_text.empty() && !ranked.connecting && !ranked.return_ticket &&
        screen.now >= ranked.next_return_attempt) {
        // Setting the attempt time before asking stops a request on every frame.
        // FollowReturnConnect also waits for this time after a failed connect.
        ranked.next_return_attempt = screen.now + kRankedRetryMs;
        if (ranked.return_environment.empty()) {
            ConnectWithRankedTicket(screen, {}, screen.now);
        } else if (screen.ranked_tasks.request_game_ticket) {
            ranked.return_ticket =
                screen.ranked_tasks.request_game_ticket(screen.launcher_token, ranked.return_environment);
        }
    }
    if (!Ready(ranked.return_ticket)) return;
    try {
        // An exception from the ticket request becomes a notice and waits another kRankedRetryMs.
        ConnectWithRankedTicket(screen, Take(ranked.return_ticket), screen.now);
    } catch (const std::exception& error) {
        ranked.next_return_attempt = screen.now + kRankedRetryMs;
        screen.session->AddNotice(error.what());
    }
}

void FollowReturnConnect(GameScreen& screen) {
    RankedState& ranked = screen.ranked;
    if (!ranked.connecting) return;
    const net::ConnectionState state = screen.session->ConnectionOf().GetState();
    // After a drop or failure, connecting is cleared only once the retry time is reached. That
    // lets ReturnToPreviousServer try again.
    if ((state == net::ConnectionState::Disconnected || state == net::ConnectionState::Failed) &&
        screen.now >= ranked.next_return_attempt) {
        ranked.connecting = false;
        screen.session->AddNotice("Retrying return to your server...");
    } else if (state == net::ConnectionState::Ready) {
        // Ready ends the flow: the saved password is wiped and the match ids are cleared, so a
        // later match can be admitted.
        if (ranked.pending_target) SecureWipe(ranked.pending_target->password);
        ranked.pending_target.reset();
        ranked.return_environment.clear();
        ranked.match_id.clear();
        ranked.last_match_id.clear();
        ranked.connecting = false;
    }
}

}  // namespace

// The order lets a future taken by one step feed the following step in the same frame.
void RunRankedSteps(GameScreen& screen) {
    AskAdmission(screen);
    TakeTicket(screen);
    PollStatus(screen);
    ReturnToPreviousServer(screen);
    FollowReturnConnect(screen);
}

}  // namespace quarrix::client
