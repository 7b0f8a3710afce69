#pragma once
// The live or replayed game as the client sees it. The session owns the
// connection, the loaded world, the entity table, the players and the other
// per-world records, the notices and the message log, and the mod hooks.
// Game thread only; every time is the caller's milliseconds.
//
// Once per frame the game loop calls Pump (network phase): it polls the
// connection and applies each server message in order. A NewWorld waits for
// its map download when a map-download starter is installed; everything that
// arrives meanwhile is buffered (2048 at most) and applied after the world.
// No exception leaves Pump: a failure fails the connection, which ends the
// session and shows the failure text as a notice.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret_text.h"
#include "data/shape_library.h"
#include "data/world_assets.h"
#include "net/connection.h"
#include "net/protocol/packet.h"
#include "session/player_entry.h"
#include "session/prediction_seam.h"
#include "session/session_hooks.h"
#include "session/shield_ghost.h"
#include "session/world_state.h"

namespace quarrix::client {

// Starts the download of a server map by name; the future gives the local map
// folder, or the download's failure as its exception.
using MapDownloadStarter = std::function<std::future<std::wstring>(const std::string& mapName)>;

// The six values of the own vehicle's last status block.
struct OwnerGauges {
    std::uint32_t weapon_set = 0;
    std::uint32_t slot_mask = 0;
    float health = 1.0f;
    float energy = 1.0f;  // the fuel fraction
    float first_weapon_value = 0.0f;   // the pulse cannon's charge (slot 4), 0..1
    float second_weapon_value = 0.0f;  // the scout's repair charge (slot 1), 0..1
    std::uint32_t sequence = 0;
    bool known = false;
};

struct DockState {
    bool docked = false;
    std::int32_t support_id = -1;  // negative: landed on the ground
    std::uint32_t sequence = 0;
};

// Shown by the HUD for 600 ms when it is about the own vehicle; filled by the
// game loop, never changed by the session.
struct ActionResultLine {
    std::uint32_t entity_id = 0;
    bool accepted = false;
    std::string text;
    std::uint64_t time = 0;
};

struct ServerTextLine {
    std::uint64_t number = 0;
    std::string text;
};

struct MatchStateRecord {
    server::protocol::MatchState state;
    std::uint64_t arrival_ms = 0;
};

struct WorldDescription {
    std::string map_name;
    std::uint32_t grid_width = 0;
    std::uint32_t grid_height = 0;
    float value = 0.0f;
};

// Team, carrier and state of a team's last TeamRecord.
using UplinkRecord = std::array<std::uint32_t, 3>;

struct SessionCounters {
    std::uint64_t spawns = 0;
    std::uint64_t deaths = 0;
    std::uint64_t connections = 0;
    std::uint64_t worlds = 0;
    std::uint64_t owner_updates = 0;
};

struct RespawnTiming {
    std::uint64_t earliest_respawn_ms = 0;
    std::uint64_t loss_ms = 0;
    std::int32_t lost_vehicle_id = 0;
    std::int32_t killed_vehicle_id = 0;  // named by a kill report
};

class GameSession {
public:
    // What resumes a lost connection: its settings (without the password) and
    // the reconnect ticket that serves as the password of every attempt.
    struct ReconnectRecord {
        net::ConnectionSettings settings;
        SecretText ticket;
        std::uint64_t window_end_ms = 0;
        std::uint64_t next_attempt_ms = 0;
        std::uint32_t attempts = 0;
        std::uint32_t team = 0;  // to rejoin, 0..2
        bool had_vehicle = false;
    };
    // Told once to the game loop after a reconnect succeeded.
    struct ReconnectEvent {
        std::uint32_t team = 0;
        bool had_vehicle = false;
    };
    struct TeamJoinWait {
        std::int32_t team = 0;  // 1 or 2
        std::uint64_t next_retry_ms = 0;
        std::uint64_t give_up_ms = 0;
        bool active = false;
    };

    static constexpr std::size_t kMaxBufferedMessages = 2048;
    static constexpr std::size_t kMaxHandledMessages = 2048;
    static constexpr std::size_t kMaxNotices = 128;
    static constexpr std::size_t kMaxLogEntries = 100;
    static constexpr std::size_t kMaxServerTextLines = 100;

    GameSession(std::filesystem::path dataFolder, net::TransportFactory transportFactory);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // --- Installed by the game loop and the mod host ------------------------
    void SetMapDownloadStarter(MapDownloadStarter starter) { map_download_starter_ = std::move(starter); }
    void SetPacketCallback(std::function<void(const net::Packet&)> callback) { packet_callback_ = std::move(callback); }
    void SetPacketObserver(std::function<void(const net::Packet&, std::uint64_t, bool)> observer) {
        packet_observer_ = std::move(observer);
    }
    void SetSampleSink(std::function<void(float, std::uint64_t)> sink) { sample_sink_ = std::move(sink); }
    void SetNoticeListener(std::function<void(const std::string&)> listener) { notice_listener_ = std::move(listener); }
    void SetPredictionFactory(PredictionFactory factory) { prediction_factory_ = std::move(factory); }
    SessionHooks& Hooks() { return hooks_; }

    // --- The mod host and the map editor (session_prediction.cpp) -------------
    // New tuning values reach the prediction's owner; the same values again
    // change nothing.
    void SetBomberTuning(const BomberTuning& tuning);
    void SetCoastTuning(const CoastTuning& tuning);
    // A session mod supplies the vehicle physics: accepted while the
    // connection waits for the mod's physics or, with the mod world active,
    // while it is Ready (std::logic_error otherwise). Makes the prediction in
    // mod mode when a world is loaded and none exists yet.
    void ApplyVehicleParameters(const net::PhysicsSessionRecord& record);
    // The mod's partial state of the own vehicle and its gauges; needs the mod
    // world, a prediction and an own vehicle (std::logic_error otherwise).
    void ApplyOwnerPolicy(const OwnerPolicy& policy);
    // After the map editor changed the live terrain.
    void OnTerrainEdited(bool rebuild);
    // The loaded world, for the map editor's Live step, which patches its land.
    assets::WorldAssets* MutableAssets() { return world_assets_.get(); }
    // The map-editing role: the first mode flag, which the server's
    // announcement that sets it gives together with observer mode.
    bool MapEditingRole() const { return first_mode_; }
    ShieldGhost& PlacementPreview() { return shield_ghost_; }
    const ShieldGhost& PlacementPreview() const { return shield_ghost_; }
    std::uint64_t TerrainRevision() const { return terrain_revision_; }
    const BomberTuning& Bomber() const { return bomber_tuning_; }
    bool BomberPublicEnabled() const { return bomber_public_enabled_; }
    // Piercer, thumper, hunter.
    const std::array<float, 3>& MissileFuelPercent() const { return missile_fuel_percent_; }
    const CoastTuning& Coast() const { return coast_tuning_; }
    // The session mod's word on the bomber and the missiles' fuel costs
    // (percent); both go back to their defaults at Reset.
    void SetBomberAvailable(bool available) { bomber_public_enabled_ = available; }
    bool BomberAvailable() const { return bomber_public_enabled_; }
    void SetMissileFuelCosts(const std::array<float, 3>& costs) { missile_fuel_percent_ = costs; }
    const std::array<float, 3>& MissileFuelCosts() const { return missile_fuel_percent_; }

    // --- The frame ----------------------------------------------------------
    // Reconnect window and attempts, the session-tick hook, the poll and the
    // messages, the end of the session on a failure. Never throws.
    void Pump(std::uint64_t nowMs);
    // The frame's simulation (the game loop each frame, replay playback per
    // recorded frame): the render clock and every replica track, then, live
    // and in game with a prediction, the own vehicle's prediction and its
    // impact sound, then the mods' per-frame tick while connected. Throws
    // what the prediction throws.
    void Tick(std::uint64_t timeMs);
    // The own vehicle's impact sounds queued by Tick since the last call.
    std::vector<ImpactSoundEvent> TakeImpactSounds() { return std::exchange(impact_sounds_, {}); }
    // Applies one server message (also replayed ones); throws on a failure.
    void HandleMessage(const net::Packet& message, std::uint64_t nowMs);
    // The messages of the generic group applied since the last call.
    std::vector<net::Packet> TakeProcessedMessages();
    // Back to the state before any connect, keeping what was installed, the
    // tuning values, the sky theme and the physics record.
    void Reset();
    // Connects afresh: the previous connection ends, players are forgotten.
    void Connect(const net::ConnectionSettings& settings, std::uint64_t nowMs);

    // --- Connection life ------------------------------------------------------
    // Asks to join team 0..2; while the chosen team is full the request is
    // repeated every 1.5 s for 30 s.
    void RequestTeam(std::int32_t team);
    std::optional<ReconnectEvent> TakeReconnectEvent();
    // Ends reconnecting; the record's ticket is wiped.
    void ClearReconnect();
    const std::optional<ReconnectRecord>& Reconnect() const { return reconnect_; }
    const TeamJoinWait& TeamJoin() const { return team_join_; }

    // --- Outgoing -----------------------------------------------------------------
    // An ordered message; outside the game (or in a replay) a notice says it
    // was not sent.
    void SendMessage(std::span<const std::uint8_t> packet);
    // A chat line; channel 0 picks the channel from a leading slash command
    // or the current channel.
    void SendChat(std::string_view text, std::int32_t channel = 0, std::int32_t recipient = 0);
    std::string ChatChannelLabel() const;
    std::int32_t ChatChannel() const { return chat_channel_; }
    std::int32_t ChatRecipient() const { return chat_recipient_; }
    // Marker placement over TCP, in game only (the tactical map's "send order").
    void PlaceMarker(const server::protocol::MarkerRecord& marker);
    void UpdateMarker(const server::protocol::MarkerRecord& marker, bool deleteMarker);
    // Once per life, in game only.
    void RequestSpawn(std::uint32_t first, std::uint32_t second);
    // In game only, else std::runtime_error.
    void RequestBandwidthTier(std::int32_t tier);
    void SetSkyTheme(const std::string& name);
    // The kept theme, else the loaded world's sky, else "aurora".
    std::string SkyTheme() const;
    // The frame's controls through the mods' action filter, sent while the
    // own vehicle lives; returns the filtered values.
    ControlState SubmitActions(const ControlState& values, std::uint64_t frameMs);

    // --- Notices --------------------------------------------------------------
    // Tells the notice listener, logs the text on channel 1 and keeps it as a notice.
    void AddNotice(const std::string& text);
    // The same without the notice listener, on channel 8 (the game loop's texts).
    void AddLocalNotice(const std::string& text);
    void FireLifecycleEvent(std::uint32_t event);

    // --- Visibility ------------------------------------------------------------
    // Near a live darklight of its own team (210 units) a vehicle or structure
    // is hidden from other teams; a negative viewer team is the own team.
    bool IsConcealedByDarklight(const Entity& entity, std::int32_t viewerTeam = -1) const;
    bool IsVisibleToTeam(const Entity& entity, std::int32_t team) const;
    bool IsVisibleToOwnTeam(const Entity& entity) const;
    // What the HUD, radar, maps and effects draw.
    bool ShouldShowEntity(const Entity& entity) const;
    // A vehicle docked, or resting (slower than 0.5) with its lowest shape
    // point from 2 below to 1 above the land.
    bool IsEntityLanded(const Entity& entity) const;
    // Enemies within 300 units are targetable whatever hides them; concealed
    // ones only within 100 and when allowed.
    bool IsTargetable(const Entity& entity, bool allowConcealed) const;
    // The last point of that name on the entity's shape (model frame); zero
    // without a world or for a shape that cannot be read.
    Vec3 ShapePoint(const Entity& entity, std::string_view name) const;
    // The largest distance of the kind's shape vertices from its origin (0
    // for a shape without vertices); none without a world or shape library,
    // for a kind without a shape name, or when the shape cannot be read.
    std::optional<float> ShapeRadius(std::int32_t kind, std::int32_t definitionTeam) const;

    // --- Replay helpers ---------------------------------------------------------
    void BeginReplayPlayback();
    // The door of every recorded packet: outside playback, or for a recorded
    // map name that is empty, too long or holds a path character, it throws;
    // own-player, spawn, physics and raw records and players' chat lines are
    // dropped. Without presenting, nothing of it is left to show.
    void ApplyReplayPacket(const net::Packet& packet, std::uint64_t timeMs, bool presenting);
    void ClearForReplaySeek();
    // A 9-byte control record: 0xFE, the entity id (4 bytes, least significant
    // first, not 0, below 0x80000000), four bytes of values.
    static bool IsReplayControlRecord(std::span<const std::uint8_t> bytes);
    void ApplyReplayControl(std::span<const std::uint8_t> bytes);

    // --- What the rest of the client reads ----------------------------------
    net::Connection& ConnectionOf() { return *connection_; }
    const net::Connection& ConnectionOf() const { return *connection_; }
    // The render clock (RenderTime(now) to the scene).
    double RenderTime() const { return world_state_.RenderTime(); }
    std::int32_t OwnTeam() const;
    std::int32_t StatusCountdown(std::uint64_t nowMs) const;
    std::uint32_t ShipJobRemaining(std::uint32_t shipId, std::uint32_t job, std::uint64_t nowMs) const;

    const WorldState& World() const { return world_state_; }
    WorldState& World() { return world_state_; }
    const assets::WorldAssets* Assets() const { return world_assets_.get(); }
    // The frame draws the units with the world's shapes (which registers
    // their textures in the world's bitmaps); none without a world.
    assets::WorldAssets* Assets() { return world_assets_.get(); }
    assets::ShapeLibrary* Shapes() { return shape_library_.get(); }
    // Whether the view is zoomed ("zoom_level" above 0), as the frame last wrote it.
    void SetZoomFlag(bool zoomed) { zoom_flag_ = zoomed; }
    bool ZoomFlag() const { return zoom_flag_; }
    const std::filesystem::path& DataFolder() const { return data_folder_; }
    // The folder the next world's map is loaded from instead of the data
    // folder's (a downloaded map, or the one a replay found); empty for none.
    void SetMapPath(std::filesystem::path path) { map_path_ = std::move(path); }
    const Prediction* GetPrediction() const { return prediction_.get(); }
    Prediction* GetPrediction() { return prediction_.get(); }
    const std::optional<net::PhysicsSessionRecord>& PhysicsRecord() const { return physics_record_; }
    const std::deque<std::string>& Notices() const { return notices_; }
    // Notices kept since the session was made: the last notice's number.
    std::uint64_t NoticeCount() const { return notice_count_; }
    const std::deque<MessageLogEntry>& MessageLog() const { return message_log_; }
    const std::deque<ServerTextLine>& ServerTextLog() const { return server_text_log_; }
    const std::map<std::uint32_t, PlayerEntry>& Players() const { return players_; }
    const std::vector<std::uint32_t>& PlayerOrder() const { return player_order_; }
    const std::vector<server::protocol::NamedValue>& GroupList() const { return group_list_; }
    const std::map<std::uint32_t, std::uint32_t>& PlayerVehicles() const { return player_vehicles_; }
    const std::map<std::uint32_t, server::protocol::EntityStatus>& Cargo() const { return cargo_; }
    const std::map<std::uint32_t, server::protocol::TimedObject>& Ships() const { return ships_; }
    const std::map<std::uint32_t, std::uint64_t>& ShipTimes() const { return ship_times_; }
    const std::map<std::uint32_t, server::protocol::ObjectText>& ObjectTexts() const { return object_texts_; }
    // Markers of the own team ("orders" to the tactical map).
    const std::map<std::uint32_t, server::protocol::MarkerInfo>& Markers() const { return markers_; }
    const std::array<UplinkRecord, 3>& Uplinks() const { return uplinks_; }
    const server::protocol::TeamInfo& Teams() const { return teams_; }
    const MatchStateRecord& Match() const { return match_state_; }
    const server::protocol::BytePairList& BytePairs() const { return byte_pairs_; }
    const server::protocol::WarpFlags& Warp() const { return warp_flags_; }
    const std::vector<std::uint32_t>& WarpCells() const { return warp_cells_; }
    const WorldDescription& Description() const { return world_description_; }
    const std::string& ServerText() const { return server_text_; }
    const std::string& ServerLabel() const { return server_label_; }
    const std::string& MapName() const { return map_name_; }
    const std::map<std::int32_t, std::array<float, 4>>& ReplayControls() const { return replay_controls_; }
    std::int32_t OwnPlayerId() const { return own_player_id_; }
    std::int32_t OwnVehicleId() const { return own_vehicle_id_; }
    const OwnerGauges& Gauges() const { return owner_gauges_; }
    const DockState& Dock() const { return dock_state_; }
    const RespawnTiming& Respawn() const { return respawn_; }
    const SessionCounters& Counters() const { return counters_; }
    bool FirstModeFlag() const { return first_mode_; }
    bool ObserverMode() const { return observer_mode_; }
    bool ReplayPlayback() const { return replay_playback_; }
    // The server made the session an observer, or a replay plays.
    bool IsObserving() const { return observer_mode_ || replay_playback_; }
    bool Connected() const { return connected_; }
    bool WasInGame() const { return was_in_game_; }
    bool SpawnRequested() const { return spawn_requested_; }
    bool MapDownloadPending() const { return held_map_message_.has_value(); }
    std::size_t BufferedMessageCount() const { return buffered_messages_.size(); }
    std::uint32_t BandwidthTier() const { return bandwidth_tier_; }
    bool BandwidthPending() const { return bandwidth_pending_; }
    std::uint64_t SessionTime() const { return session_time_; }
    ActionResultLine& ActionResult() { return action_result_; }

private:
    void AcceptMessage(const net::Packet& message, std::uint64_t nowMs);
    // --- session_connection.cpp
    void DecideReconnect(std::uint64_t nowMs);
    void AttemptReconnect(std::uint64_t nowMs);
    void RunTeamJoinWait(std::uint64_t nowMs);
    void ReleaseHeldMessages(std::uint64_t nowMs);
    void EndSession(std::uint64_t nowMs);
    void TearDownWorld(bool keep);
    void PostNotice(const std::string& text, std::int32_t channel, std::int32_t recipientKind, bool tellListener);
    void KeepNotice(const std::string& text);
    void AppendLog(MessageLogEntry entry);
    void AppendHandled(const net::Packet& message);
    // --- session_messages.cpp
    void ChangeWorld(const server::protocol::NewWorld& world, std::uint64_t nowMs);
    void TakePhysicsRecord(const net::PhysicsSessionRecord& record);
    void BuildPrediction();
    // --- session_prediction.cpp
    const Entity* OwnEntity() const;
    // The own vehicle carries cargo or its team's uplink.
    bool OwnerCarries() const;
    void OnPlayerInfo(const server::protocol::PlayerInfo& info);
    void OnPlayerUpdate(const server::protocol::PlayerUpdate& update);
    void OnPlayerRemoved(std::uint32_t playerId);
    void OnUpdate(const server::protocol::Update& update, std::uint64_t nowMs);
    void OnOwnSpawn(const server::protocol::OwnSpawn& spawn, std::uint64_t nowMs);
    void CheckOwnVehicle(std::uint64_t nowMs);
    void OnDockStatus(const server::protocol::DockStatus& status);
    void ScheduleRespawn(std::uint64_t nowMs);
    void OnGeneric(const net::Packet& message, std::uint64_t nowMs);
    void OnChat(const server::protocol::ChatMessage& chat);
    void OnClientOptionReply(const server::protocol::ClientOptionReply& reply);
    void OnEntryReply(const server::protocol::EntryReply& reply);
    void OnWarpFlags(const server::protocol::WarpFlags& flags);
    void SortPlayers();

    // Installed.
    MapDownloadStarter map_download_starter_;
    std::function<void(const net::Packet&)> packet_callback_;
    std::function<void(const net::Packet&, std::uint64_t, bool)> packet_observer_;
    std::function<void(float, std::uint64_t)> sample_sink_;
    std::function<void(const std::string&)> notice_listener_;
    PredictionFactory prediction_factory_;
    SessionHooks hooks_;
    ActionResultLine action_result_;

    // Map download.
    std::filesystem::path map_path_;
    std::optional<std::future<std::wstring>> map_download_;
    std::optional<net::Packet> held_map_message_;
    std::vector<net::Packet> buffered_messages_;

    std::unique_ptr<net::Connection> connection_;
    std::filesystem::path data_folder_;
    std::unique_ptr<assets::WorldAssets> world_assets_;
    ShieldGhost shield_ghost_;
    std::unique_ptr<assets::ShapeLibrary> shape_library_;
    std::optional<std::string> sky_theme_;
    std::unique_ptr<Prediction> prediction_;
    std::optional<net::PhysicsSessionRecord> physics_record_;
    BomberTuning bomber_tuning_{80.0f, 75.0f, 50.0f, 1000.0f, 85.0f, 69.7f, 100.0f, 100.0f};
    bool bomber_public_enabled_ = false;
    std::array<float, 3> missile_fuel_percent_{2.0f, 2.0f, 2.0f};
    CoastTuning coast_tuning_{2.5f, 4.0f};
    WorldState world_state_;
    std::map<std::int32_t, std::array<float, 4>> replay_controls_;
    bool first_mode_ = false;
    bool zoom_flag_ = false;
    bool observer_mode_ = false;
    bool replay_playback_ = false;
    OwnerGauges owner_gauges_;
    MatchStateRecord match_state_;
    WorldDescription world_description_;
    server::protocol::BytePairList byte_pairs_;
    server::protocol::WarpFlags warp_flags_;
    std::vector<std::uint32_t> warp_cells_;
    server::protocol::TeamInfo teams_;
    DockState dock_state_;
    std::map<std::uint32_t, server::protocol::MarkerInfo> markers_;
    std::map<std::uint32_t, std::uint64_t> ship_times_;
    std::string server_text_;
    std::string server_label_;
    std::array<UplinkRecord, 3> uplinks_{};
    std::map<std::uint32_t, PlayerEntry> players_;
    std::vector<std::uint32_t> player_order_;
    std::vector<server::protocol::NamedValue> group_list_;
    std::map<std::uint32_t, std::uint32_t> player_vehicles_;
    std::map<std::uint32_t, server::protocol::EntityStatus> cargo_;
    std::map<std::uint32_t, server::protocol::TimedObject> ships_;
    std::map<std::uint32_t, server::protocol::ObjectText> object_texts_;
    std::int32_t own_player_id_ = 0;
    std::int32_t own_vehicle_id_ = 0;
    std::int32_t chat_channel_ = 3;
    std::int32_t chat_recipient_ = 0;
    std::optional<ReconnectRecord> reconnect_;
    std::optional<ReconnectEvent> reconnect_event_;
    TeamJoinWait team_join_;
    std::uint32_t bandwidth_tier_ = 1;
    bool bandwidth_pending_ = false;
    std::string map_name_;
    std::deque<std::string> notices_;
    std::uint64_t notice_count_ = 0;
    std::deque<MessageLogEntry> message_log_;
    std::uint64_t message_counter_ = 0;
    std::deque<ServerTextLine> server_text_log_;
    std::uint64_t server_text_counter_ = 0;
    std::vector<net::Packet> handled_messages_;
    std::vector<ImpactSoundEvent> impact_sounds_;
    SessionCounters counters_;
    bool owner_flag_ = false;
    bool spawn_requested_ = false;
    bool death_counted_ = false;
    RespawnTiming respawn_;
    bool mod_world_active_ = false;
    std::uint64_t terrain_revision_ = 0;
    bool connected_ = false;
    bool was_in_game_ = false;
    std::uint64_t session_time_ = 0;
};

}  // namespace quarrix::client
