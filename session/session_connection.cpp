// The connection's life: connecting, the automatic reconnect within the
// reconnect ticket's window, and the wait to join a team that is full.

#include <algorithm>
#include <stdexcept>

#include "base/protected_text.h"
#include "base/secure_wipe.h"
#include "net/protocol/client_encoders.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kConnectingText = 412;
// The first reconnect attempt comes one second after DecideReconnect makes the record. Later gaps
// come from RetryDelayMs.
constexpr std::uint64_t kFirstAttemptDelayMs = 1000;
// The reconnect window ends 90 s after the decision, or at the ticket's expiry if that comes
// first.
constexpr std::uint64_t kReconnectWindowMs = 90000;
constexpr std::uint32_t kReconnectReceiveTimeoutMs = 5000;
constexpr std::uint64_t kMaxRetryDelayMs = 5000;
constexpr std::uint64_t kTeamRetryMs = 1500;
constexpr std::uint64_t kTeamGiveUpMs = 30000;

// 2000, 4000, then 5000 ms after the first, second and later attempts.
std::uint64_t RetryDelayMs(std::uint32_t attempts) {
    // The shift is clamped to 3, so it can never overflow: attempts 1 gives 2000, attempts 2 gives
    // 4000, and attempts 3 or more gives 8000, which is capped to 5000. AttemptReconnect
    // increments attempts before calling this, so the 1000 ms case for attempts 0 never appears
    // here.
    return std::min<std::uint64_t>(std::uint64_t{1000} << std::min<std::uint32_t>(attempts, 3), kMaxRetryDelayMs);
}

}  // namespace

void GameSession::Connect(const net::ConnectionSettings& settings, std::uint64_t nowMs) {
    ++counters_.connections;
    Reset();
    sky_theme_.reset();
    physics_record_.reset();
    session_time_ = nowMs;
    // These tuning defaults are restored on every connect, and BuildPrediction hands them to the
    // prediction factory.
    bomber_tuning_ = {80.0f, 75.0f, 50.0f, 1000.0f, 85.0f, 69.7f, 100.0f, 100.0f};
    coast_tuning_ = {2.5f, 4.0f};
    mod_world_active_ = false;
    players_.clear();
    own_player_id_ = 0;
    chat_channel_ = 3;
    chat_recipient_ = 0;
    connection_->Connect(settings, nowMs);
    // connected_ and the connect event come after connection_->Connect, so if that call throws,
    // neither is set.
    connected_ = true;
    FireLifecycleEvent(kLifecycleConnect);
    AddNotice(ProtectedTextString(kConnectingText) + settings.host + ":" + std::to_string(settings.port));
}

void GameSession::ClearReconnect() {
    reconnect_.reset();  // the record's ticket wipes itself
}

std::optional<GameSession::ReconnectEvent> GameSession::TakeReconnectEvent() {
    return std::exchange(reconnect_event_, std::nullopt);
}

// When a record already exists, the only work is to drop it once the connection can no longer
// reconnect. A new record is made only after an in-game session, with tickets enabled, a non-empty
// ticket and an unexpired expiry.
void GameSession::DecideReconnect(std::uint64_t nowMs) {
    const net::Connection& connection = *connection_;
    if (reconnect_) {
        if (!connection.CanReconnect()) ClearReconnect();
        return;
    }
    const net::ConnectionSettings& settings = connection.Settings();
    if (!was_in_game_ || !connection.CanReconnect() || !settings.reconnect_tickets ||
        connection.ReconnectTicket().empty() || nowMs >= connection.ReconnectTicketExpiry()) {
        return;
    }
    ReconnectRecord record;
    record.settings = settings;
    // AttemptReconnect puts the ticket into the password field, so the saved settings keep no copy
    // of the original password.
    record.settings.password.Wipe();  // the ticket travels apart
    record.settings.interactive_login = false;
    record.settings.receive_timeout_ms = kReconnectReceiveTimeoutMs;
    record.ticket = SecretText(std::string_view(connection.ReconnectTicket()));
    // With now at 10000, an expiry of 60000 gives 60000 and an expiry of 200000 gives 100000.
    record.window_end_ms = std::min(nowMs + kReconnectWindowMs, connection.ReconnectTicketExpiry());
    record.next_attempt_ms = nowMs + kFirstAttemptDelayMs;
    // Teams outside 0..2 are stored clamped, so -1 becomes 0 and 5 becomes 2.
    record.team = static_cast<std::uint32_t>(std::clamp(OwnTeam(), 0, 2));
    record.had_vehicle = own_vehicle_id_ != 0;
    reconnect_ = std::move(record);
}

// This requires reconnect_ to hold a record, because it is dereferenced without a check.
void GameSession::AttemptReconnect(std::uint64_t nowMs) {
    // Connect resets the session, which drops the record: take it out first
    // (moved, so no copy of the ticket is left behind).
    ReconnectRecord record = std::move(*reconnect_);
    reconnect_.reset();
    net::ConnectionSettings settings = record.settings;
    settings.password = record.ticket;
    Connect(settings, nowMs);
    // Because the count rises after the connect, the first retry waits RetryDelayMs(1), which is
    // 2000 ms.
    ++record.attempts;
    record.next_attempt_ms = nowMs + RetryDelayMs(record.attempts);
    reconnect_ = std::move(record);
}

// The request is always sent. Any earlier wait is cancelled first, and a new wait starts only when
// the connection is Ready, the own team is 0 and the wanted team is 1 or 2. The wait's times are
// measured from session_time_, not from a passed clock.
void GameSession::RequestTeam(std::int32_t team) {
    const std::vector<std::uint8_t> request = server::protocol::EncodeTeamRequest(team);
    team_join_.active = false;
    SendMessage(request);
    if (connection_->GetState() == net::ConnectionState::Ready && OwnTeam() == 0 && (team == 1 || team == 2)) {
        team_join_ = {team, session_time_ + kTeamRetryMs, session_time_ + kTeamGiveUpMs, true};
    }
}

// The checks run in order: end the wait when a team was joined, give up at the deadline, wait for
// the retry time, then resend only when the wanted team is not larger than the other.
void GameSession::RunTeamJoinWait(std::uint64_t nowMs) {
    if (!team_join_.active) return;
    if (OwnTeam() != 0) {
        team_join_.active = false;
        return;
    }
    if (nowMs >= team_join_.give_up_ms) {
        team_join_.active = false;
        AddNotice("Could not join the selected team yet. Try again or choose the other team.");
        return;
    }
    if (nowMs < team_join_.next_retry_ms) return;
    // Index 0 stays unused. Only teams 1 and 2 are counted.
    std::size_t counts[3] = {0, 0, 0};
    for (const auto& [id, player] : players_) {
        if (player.team == 1 || player.team == 2) ++counts[player.team];
    }
    const std::int32_t desired = team_join_.team;
    const std::size_t other = counts[desired == 1 ? 2 : 1];
    // When the wanted team is larger, for example 5 against 4, nothing is sent and next_retry_ms
    // is left as it is, so the check repeats on the next call. At 4 against 4 the request is
    // resent.
    if (counts[desired] > other) return;
    try {
        connection_->SendReliable(server::protocol::EncodeTeamRequest(desired), true);
        team_join_.next_retry_ms = nowMs + kTeamRetryMs;
    } catch (const std::exception& error) {
        // A failed send ends the wait and fails the whole connection with the error's message.
        team_join_.active = false;
        connection_->Fail(error.what());
    }
}

}  // namespace quarrix::client
