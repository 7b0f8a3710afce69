// The session's frame (Pump), the map-download hold, the world teardown,
// Reset and Connect, notices and the message log, and the replay helpers.

#include "session/game_session.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/protected_text.h"
#include "session/replay_file.h"

namespace quarrix::client {
namespace {

constexpr std::int32_t kNoticeChannel = 1;
constexpr std::int32_t kLocalNoticeChannel = 8;
constexpr std::int32_t kLocalNoticeRecipientKind = 8;
constexpr std::uint32_t kReplayControlText = 449;
constexpr std::uint32_t kNoReplayText = 450;
constexpr std::uint32_t kMapNameForbiddenText = 451;
constexpr std::uint32_t kBadReplayMapText = 452;
constexpr std::size_t kMaxReplayMapName = 80;
constexpr std::size_t kHandledMessagesDropped = 1024;
// Elapsed times are capped at the int32 maximum, so the subtraction in StatusCountdown stays in
// range and its result fits the int32 it returns.
constexpr std::int64_t kMaxCountdownMs = std::numeric_limits<std::int32_t>::max();

template <class T>
void DropOldest(std::deque<T>& entries, std::size_t limit) {
    while (entries.size() > limit) entries.pop_front();
}

// A clock that reads earlier than sinceMs counts as 0 elapsed instead of wrapping the unsigned
// difference.
std::int64_t MillisecondsSince(std::uint64_t nowMs, std::uint64_t sinceMs) {
    const std::uint64_t elapsed = nowMs > sinceMs ? nowMs - sinceMs : 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(elapsed, kMaxCountdownMs));
}

}  // namespace

GameSession::GameSession(std::filesystem::path dataFolder, net::TransportFactory transportFactory)
    : connection_(std::make_unique<net::Connection>(std::move(transportFactory))),
      data_folder_(std::move(dataFolder)) {}

GameSession::~GameSession() = default;

void GameSession::Pump(std::uint64_t nowMs) {
    if (replay_playback_) return;
    session_time_ = nowMs;
    // The expired window is checked first, so no attempt is made once window_end_ms has passed;
    // ClearReconnect empties reconnect_, which also skips the next check.
    if (reconnect_ && nowMs >= reconnect_->window_end_ms) {
        ClearReconnect();
        connection_->Fail("Could not reconnect to the server. Please join again from the launcher.");
    }
    if (reconnect_ && connection_->GetState() == net::ConnectionState::Failed && nowMs >= reconnect_->next_attempt_ms) {
        AttemptReconnect(nowMs);
    }
    bool tickFailed = false;
    // A throwing session tick fails the connection and skips this frame's poll, so no messages are
    // applied on top of a failed tick.
    if (connected_ && hooks_.session_tick) {
        try {
            hooks_.session_tick(nowMs);
        } catch (const std::exception& error) {
            connection_->Fail(error.what());
            tickFailed = true;
        }
    }
    if (!tickFailed) {
        try {
            for (const net::Packet& message : connection_->Poll(nowMs)) AcceptMessage(message, nowMs);
            ReleaseHeldMessages(nowMs);
        } catch (const std::exception& error) {
            // The rest of this frame's messages goes with the failed connection.
            connection_->Fail(error.what());
        }
    }
    if (connection_->GetState() == net::ConnectionState::Ready) {
        was_in_game_ = true;
        // Reaching Ready while reconnect_ is still set means an attempt succeeded; its team and
        // vehicle flag become the event the game loop takes.
        if (reconnect_) {
            reconnect_event_ = ReconnectEvent{reconnect_->team, reconnect_->had_vehicle};
            ClearReconnect();
            AddNotice("Reconnected to server.");
        }
        RunTeamJoinWait(nowMs);
    }
    // EndSession sets connected_ to false, so a connection that stays Failed ends the session only
    // once.
    if (connection_->GetState() == net::ConnectionState::Failed && connected_) EndSession(nowMs);
}

// Drops any held world, buffer and pending download before the teardown, so no half-finished map
// change outlives the session. The failure text is read first and posted last, after the
// session-end event.
void GameSession::EndSession(std::uint64_t nowMs) {
    team_join_.active = false;
    DecideReconnect(nowMs);
    const std::string text = connection_->LastError();
    held_map_message_.reset();
    buffered_messages_.clear();
    map_download_.reset();
    TearDownWorld(false);
    connected_ = false;
    FireLifecycleEvent(kLifecycleSessionEnd);
    AddNotice(text);
}

void GameSession::AcceptMessage(const net::Packet& message, std::uint64_t nowMs) {
    // A second NewWorld while one is held lands here again: it replaces the held message and the
    // download and drops the messages buffered so far.
    if (map_download_starter_ && message.Holds<server::protocol::NewWorld>()) {
        TearDownWorld(true);
        map_path_.clear();
        buffered_messages_.clear();
        const std::string& mapName = message.Get<server::protocol::NewWorld>().map_name;
        held_map_message_ = message;
        AddNotice("Downloading map " + mapName + "...");
        map_download_ = map_download_starter_(mapName);
        return;
    }
    if (held_map_message_) {
        // The 2049th message that arrives during a download throws, and Pump turns the throw into
        // a connection failure.
        if (buffered_messages_.size() >= kMaxBufferedMessages) {
            throw std::runtime_error("Map download exceeded synchronization buffer. Reconnect to retry.");
        }
        buffered_messages_.push_back(message);
        return;
    }
    HandleMessage(message, nowMs);
}

void GameSession::ReleaseHeldMessages(std::uint64_t nowMs) {
    // Polls without blocking; while the download is still running, everything stays held until a
    // later frame.
    if (!held_map_message_ || !map_download_ || !map_download_->valid()) return;
    if (map_download_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // The future leaves map_download_ before get, so a download that throws leaves nothing pending
    // to poll, and Pump then fails the connection with that error.
    std::future<std::wstring> download = std::move(*map_download_);
    map_download_.reset();
    map_path_ = download.get();  // a failed download throws here
    const net::Packet world = std::move(*held_map_message_);
    held_map_message_.reset();
    const std::vector<net::Packet> buffered = std::exchange(buffered_messages_, {});
    // The world message is applied before the buffered ones, which follow in arrival order.
    HandleMessage(world, nowMs);
    for (const net::Packet& message : buffered) HandleMessage(message, nowMs);
}

std::vector<net::Packet> GameSession::TakeProcessedMessages() {
    return std::exchange(handled_messages_, {});
}

void GameSession::AppendHandled(const net::Packet& message) {
    handled_messages_.push_back(message);
    // Past 2048 entries, the oldest 1024 go at once: the 2049th message leaves 1025 entries, so
    // trimming happens once per 1024 appends.
    if (handled_messages_.size() > kMaxHandledMessages) {
        handled_messages_.erase(handled_messages_.begin(),
                                handled_messages_.begin() + static_cast<std::ptrdiff_t>(kHandledMessagesDropped));
    }
}

// With keep true (a new world arriving), the first mode flag stays and keep is passed to the world
// state's Clear; with keep false, both are cleared. The lifecycle events fire while
// own_vehicle_id_ and world_assets_ are still set.
void GameSession::TearDownWorld(bool keep) {
    if (!keep) first_mode_ = false;
    observer_mode_ = false;
    if (own_vehicle_id_ != 0) FireLifecycleEvent(kLifecycleOwnVehicleLost);
    if (world_assets_) FireLifecycleEvent(kLifecycleWorldUnloaded);
    world_state_.Clear(keep);
    prediction_.reset();
    world_assets_.reset();
    shape_library_.reset();
    own_vehicle_id_ = 0;
    player_vehicles_.clear();
    ships_.clear();
    object_texts_.clear();
    cargo_.clear();
    uplinks_ = {};
    match_state_ = {};
    markers_.clear();
    byte_pairs_ = {};
    warp_flags_ = {};
    warp_cells_.clear();
    ship_times_.clear();
    server_text_.clear();
    world_description_ = {};
    owner_gauges_ = {};
    dock_state_ = {};
    handled_messages_.clear();
    map_name_.clear();
    spawn_requested_ = false;
    death_counted_ = false;
    owner_flag_ = false;
    respawn_ = {};
    server_text_log_.clear();
}

// Beyond TearDownWorld, also forgets the players, the group list, the reconnect and team-join
// state and the bandwidth tier; the session-end event fires only when the session was connected.
void GameSession::Reset() {
    ClearReconnect();
    reconnect_event_.reset();
    team_join_ = {};
    was_in_game_ = false;
    held_map_message_.reset();
    buffered_messages_.clear();
    map_download_.reset();
    map_path_.clear();
    missile_fuel_percent_ = {2.0f, 2.0f, 2.0f};
    bomber_public_enabled_ = false;
    replay_playback_ = false;
    connection_->Reset();
    TearDownWorld(false);
    if (connected_) {
        connected_ = false;
        FireLifecycleEvent(kLifecycleSessionEnd);
    }
    players_.clear();
    player_order_.clear();
    group_list_.clear();
    own_player_id_ = 0;
    bandwidth_tier_ = 1;
    bandwidth_pending_ = false;
    server_label_.clear();
}

void GameSession::KeepNotice(const std::string& text) {
    // notice_count_ keeps rising after the deque drops its oldest entries, so it numbers every
    // notice ever kept, not only the ones still held.
    notices_.push_back(text);
    ++notice_count_;
    DropOldest(notices_, kMaxNotices);
}

void GameSession::AppendLog(MessageLogEntry entry) {
    // Numbers start at 1 and are never reset by Reset or ClearForReplaySeek, so they stay unique
    // for the life of the session object.
    entry.number = ++message_counter_;
    message_log_.push_back(std::move(entry));
    DropOldest(message_log_, kMaxLogEntries);
}

void GameSession::PostNotice(const std::string& text, std::int32_t channel, std::int32_t recipientKind,
                             bool tellListener) {
    if (tellListener && notice_listener_) notice_listener_(text);
    MessageLogEntry entry;
    entry.channel = channel;
    entry.recipient_kind = recipientKind;
    entry.text = text;
    AppendLog(std::move(entry));
    KeepNotice(text);
}

void GameSession::AddNotice(const std::string& text) {
    PostNotice(text, kNoticeChannel, 0, true);
}

void GameSession::AddLocalNotice(const std::string& text) {
    PostNotice(text, kLocalNoticeChannel, kLocalNoticeRecipientKind, false);
}

void GameSession::FireLifecycleEvent(std::uint32_t event) {
    if (hooks_.lifecycle_event) hooks_.lifecycle_event(event, session_time_);
}

void GameSession::BeginReplayPlayback() {
    // Reset clears map_path_, so the replay's map folder is saved across the call.
    std::filesystem::path kept = map_path_;
    Reset();
    map_path_ = std::move(kept);
    replay_playback_ = true;
    prediction_.reset();
    own_vehicle_id_ = 0;
}

namespace protocol = server::protocol;

void GameSession::ApplyReplayPacket(const net::Packet& packet, std::uint64_t timeMs, bool presenting) {
    // Every check runs before packet_observer_, so a rejected or dropped packet is neither
    // observed nor applied.
    if (!replay_playback_) throw std::runtime_error(ProtectedTextString(kNoReplayText));
    if (const auto* world = packet.Find<protocol::NewWorld>()) {
        const std::string forbidden = ProtectedTextString(kMapNameForbiddenText);
        if (world->map_name.empty() || world->map_name.size() > kMaxReplayMapName ||
            world->map_name.find_first_of(forbidden) != std::string::npos) {
            throw std::runtime_error(ProtectedTextString(kBadReplayMapText));
        }
    }
    if (packet.Holds<protocol::OwnPlayer>() || packet.Holds<protocol::OwnSpawn>() ||
        packet.Holds<net::PhysicsSessionRecord>() || packet.Holds<protocol::RawMessage>()) {
        return;
    }
    if (const auto* chat = packet.Find<protocol::ChatMessage>()) {
        // Player-channel lines are kept only with recipient kind 0 or 4 (5 carries another bit and
        // is dropped); other channels keep only lines with sender 0.
        const bool keep = chat->channel == protocol::ChatMessage::kChannelPlayer ? (chat->recipient_kind & ~4) == 0
                                                                                  : chat->sender == 0;
        if (!keep) return;
    }
    if (packet_observer_) packet_observer_(packet, timeMs, presenting);
    {
        // Recorded packets never reach the live packet callback.
        auto held = std::move(packet_callback_);
        packet_callback_ = nullptr;
        struct Restore {
            std::function<void(const net::Packet&)>& slot;
            std::function<void(const net::Packet&)>& held;
            ~Restore() { slot = std::move(held); }
        } restore{packet_callback_, held};
        HandleMessage(packet, timeMs);
    }
    // Cleared after every packet, so a recorded own vehicle never gets a prediction during
    // playback.
    own_vehicle_id_ = 0;
    prediction_.reset();
    // Without presenting, the generic messages gathered for TakeProcessedMessages are discarded.
    if (!presenting) handled_messages_.clear();
}

// Clears the logs, the per-world records and the entity table, but keeps the loaded world, the
// prediction, the match state, the description, the gauges and the dock state, unlike
// TearDownWorld.
void GameSession::ClearForReplaySeek() {
    replay_controls_.clear();
    message_log_.clear();
    notices_.clear();
    server_text_log_.clear();
    world_state_.Clear(false);
    players_.clear();
    player_order_.clear();
    player_vehicles_.clear();
    cargo_.clear();
    ships_.clear();
    object_texts_.clear();
    ship_times_.clear();
    warp_flags_ = {};
    warp_cells_.clear();
    byte_pairs_ = {};
    uplinks_ = {};
    markers_.clear();
    handled_messages_.clear();
    impact_sounds_.clear();
}

bool GameSession::IsReplayControlRecord(std::span<const std::uint8_t> bytes) {
    return IsReplayGaugeRecord(bytes);
}

void GameSession::ApplyReplayControl(std::span<const std::uint8_t> bytes) {
    if (!replay_playback_ || !IsReplayControlRecord(bytes)) {
        throw std::runtime_error(ProtectedTextString(kReplayControlText));
    }
    // Bytes 1 to 4 are the id, least significant first: 01 00 00 00 gives 1.
    const auto id = static_cast<std::int32_t>(std::uint32_t{bytes[1]} | std::uint32_t{bytes[2]} << 8 |
                                              std::uint32_t{bytes[3]} << 16 | std::uint32_t{bytes[4]} << 24);
    // Each value byte maps to 0..1, so 255 gives 1.0 and 51 gives 0.2; a repeated id overwrites
    // its earlier values.
    replay_controls_[id] = {bytes[5] / 255.0f, bytes[6] / 255.0f, bytes[7] / 255.0f, bytes[8] / 255.0f};
}

std::int32_t GameSession::OwnTeam() const {
    const auto own = players_.find(static_cast<std::uint32_t>(own_player_id_));
    return own == players_.end() ? 0 : static_cast<std::int32_t>(own->second.team);
}

std::int32_t GameSession::StatusCountdown(std::uint64_t nowMs) const {
    // Counts down from the record's arrival: a countdown of 5000 ms that arrived 1200 ms ago gives
    // 3800, and any result at or below 0 gives 0.
    const std::int64_t left =
        static_cast<std::int64_t>(match_state_.state.countdown_ms) - MillisecondsSince(nowMs, match_state_.arrival_ms);
    return left > 0 ? static_cast<std::int32_t>(std::min(left, kMaxCountdownMs)) : 0;
}

std::uint32_t GameSession::ShipJobRemaining(std::uint32_t shipId, std::uint32_t job, std::uint64_t nowMs) const {
    const auto ship = ships_.find(shipId);
    if (ship == ships_.end() || job > 3) return 0;
    std::int64_t left = ship->second.jobs[job].second_value;
    // Only job 0 counts down from the ship's arrival time; jobs 1 to 3 return their stored value,
    // floored at 0. For example, 4000 stored and an arrival 1500 ms ago give 2500.
    if (job == 0) {
        if (const auto arrival = ship_times_.find(shipId); arrival != ship_times_.end()) {
            left -= MillisecondsSince(nowMs, arrival->second);
        }
    }
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

}  // namespace quarrix::client
