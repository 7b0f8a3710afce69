// GameSession::HandleMessage: one server message applied to the client world.
// The world change, the players and the per-world records; chat lines,
// replies and the fixed server announcements; entity updates, the own spawn,
// the dock state and the loss of the own vehicle.

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "base/protected_text.h"
#include "data/sky_theme.h"
#include "session/game_session.h"
#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

constexpr std::uint8_t kWarpResetOpcode = 63;
constexpr std::uint32_t kWarpResetText = 414;
constexpr std::uint32_t kSpawnBeforePhysicsText = 415;
constexpr std::uint32_t kSpawnKindText = 416;
constexpr std::uint32_t kSpawnedText = 417;
constexpr std::uint32_t kVehicleLostText = 418;
constexpr std::uint32_t kKillReportPrefix = 419;
constexpr std::uint32_t kKillReportWord = 420;
constexpr std::uint32_t kMatchOverText = 421;
constexpr std::uint32_t kWatchingText = 422;
constexpr std::uint32_t kMatchStartedText = 423;
constexpr std::uint32_t kObserverOnText = 424;
constexpr std::uint32_t kObserverOffText = 425;
constexpr std::uint32_t kPrivateSenderText = 426;
constexpr std::uint32_t kBandwidthSetText = 427;
constexpr std::uint32_t kBandwidthRefusedText = 428;
constexpr std::uint32_t kEntryReplyUnknownText = 447;
constexpr std::uint32_t kDockedAtText = 448;
// Only an entry reply with this code leaves spawn_requested_ set. Every other code clears it.
constexpr std::uint8_t kEntryReplyKeepsSpawnRequest = 11;
constexpr std::uint32_t kMaxBandwidthTier = 4;
// A vehicle that was reported killed waits at least this long after its loss before it may
// respawn.
constexpr std::uint64_t kKilledRespawnMs = 50000;
// This delay is used when no session settings are known or when first_reals[0] is negative.
constexpr float kDefaultRespawnDelaySeconds = 60.0f;
// OnWarpFlags takes a cell's state from the low two bits, and any bit from 2 to 5 sets the cell
// back to 0.
constexpr std::uint32_t kWarpStateBits = 0x3;
constexpr std::uint32_t kWarpResetBits = 0x3C;

// The entry reply texts by reply code (0 where a code has none).
constexpr std::uint32_t kEntryReplyTexts[] = {429, 430, 431, 0,   432, 433, 434, 435, 436, 437,
                                              438, 439, 440, 441, 442, 443, 444, 445, 446};

std::string Text(std::uint32_t id) {
    return ProtectedTextString(id);
}

// A kill report's rest after its prefix: a decimal vehicle id, one space and
// the report word. The id, or 0 when the rest does not read so.
std::int32_t KilledVehicle(std::string_view rest) {
    // Worked cases: "42 " followed by the word gives 42, "42x" gives 0, "0 " followed by the word
    // gives 0, and "abc" gives 0 because from_chars fails. Any text after the word also makes the
    // comparison fail.
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    if (error != std::errc() || end == rest.data() || id == 0) return 0;
    std::string_view word(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
    if (word.empty() || word.front() != ' ') return 0;
    word.remove_prefix(1);
    return word == Text(kKillReportWord) ? id : 0;
}

}  // namespace

// The packet callback sees every message before any handling. After that, only the first payload
// kind found in this chain is handled. The warp reset needs both its opcode and a raw payload, and
// everything else falls through to OnGeneric.
void GameSession::HandleMessage(const net::Packet& message, std::uint64_t nowMs) {
    if (packet_callback_) packet_callback_(message);
    if (const auto* world = message.Find<protocol::NewWorld>()) {
        ChangeWorld(*world, nowMs);
    } else if (const auto* record = message.Find<net::PhysicsSessionRecord>()) {
        TakePhysicsRecord(*record);
    } else if (const auto* own = message.Find<protocol::OwnPlayer>()) {
        own_player_id_ = static_cast<std::int32_t>(own->player_id);
    } else if (const auto* info = message.Find<protocol::PlayerInfo>()) {
        OnPlayerInfo(*info);
    } else if (const auto* groups = message.Find<protocol::NamedValueList>()) {
        group_list_ = groups->entries;
        SortPlayers();
    } else if (const auto* update = message.Find<protocol::PlayerUpdate>()) {
        OnPlayerUpdate(*update);
    } else if (const auto* removed = message.Find<protocol::PlayerRemoved>()) {
        OnPlayerRemoved(removed->player_id);
    } else if (const auto* vehicle = message.Find<protocol::PlayerVehicle>()) {
        player_vehicles_[vehicle->player_id] = vehicle->entity_id;
    } else if (const auto* spawn = message.Find<protocol::OwnSpawn>()) {
        OnOwnSpawn(*spawn, nowMs);
    } else if (const auto* entityUpdate = message.Find<protocol::Update>()) {
        OnUpdate(*entityUpdate, nowMs);
    } else if (message.opcode == kWarpResetOpcode && message.Holds<protocol::RawMessage>()) {
        warp_flags_ = {};
        warp_cells_.clear();
        AddNotice(Text(kWarpResetText));
    } else {
        OnGeneric(message, nowMs);
    }
}

// The old world is torn down and the respawn time is set before the new world's assets load.
// BuildPrediction needs those assets, and in replay playback the connection is not told the world
// was loaded.
void GameSession::ChangeWorld(const protocol::NewWorld& world, std::uint64_t nowMs) {
    TearDownWorld(true);
    ScheduleRespawn(nowMs);
    map_name_ = world.map_name;
    world_description_ = {world.map_name, world.grid_width, world.grid_height, world.world_value};
    ++counters_.worlds;
    world_assets_ =
        std::make_unique<assets::WorldAssets>(assets::LoadWorldAssets(data_folder_, map_name_, "tank_2", 1, map_path_));
    shape_library_ = std::make_unique<assets::ShapeLibrary>(data_folder_);
    // The loader gives every world the sky its map names, else the default;
    // a map that names none takes the theme kept from the worlds before.
    if (sky_theme_ && world_assets_->sky_names.empty()) {
        assets::ApplySkyTheme(*world_assets_, shape_library_->Packs(), *sky_theme_);
    }
    // The name is recorded after any theme is applied, so each world hands its sky on to the next
    // map that names none.
    sky_theme_ = world_assets_->sky_name;
    BuildPrediction();
    if (!replay_playback_) connection_->MarkWorldLoaded(connection_->WorldGeneration());
    FireLifecycleEvent(kLifecycleWorldLoaded);
    AddNotice("Loaded " + map_name_);
}

// The physics record and the world can arrive in either order. Whichever comes second lets
// BuildPrediction succeed.
void GameSession::TakePhysicsRecord(const net::PhysicsSessionRecord& record) {
    physics_record_ = record;
    if (world_assets_) BuildPrediction();
}

void GameSession::BuildPrediction() {
    if (!physics_record_ || !world_assets_ || !prediction_factory_) return;
    // The old prediction is destroyed before the factory runs. If the factory throws, prediction_
    // stays empty.
    prediction_.reset();
    prediction_ = prediction_factory_(PredictionSetup{*world_assets_, data_folder_, *physics_record_, mod_world_active_,
                                                      bomber_tuning_, coast_tuning_});
}

void GameSession::OnPlayerInfo(const protocol::PlayerInfo& info) {
    // New ids are appended to the order, while a known id keeps its slot and has its entry
    // replaced. The player's vehicle and cargo are forgotten either way.
    if (!players_.contains(info.player_id)) player_order_.push_back(info.player_id);
    players_[info.player_id] = info;
    player_vehicles_.erase(info.player_id);
    cargo_.erase(info.player_id);
    SortPlayers();
}

void GameSession::OnPlayerUpdate(const protocol::PlayerUpdate& update) {
    // The own-team check runs before the entry's team is overwritten below.
    if (static_cast<std::int32_t>(update.player_id) == own_player_id_ &&
        static_cast<std::int32_t>(update.team) != OwnTeam()) {
        markers_.clear();  // the markers were the old team's
    }
    const auto player = players_.find(update.player_id);
    // Updates for players not in the list are ignored, although the markers may already have been
    // cleared above.
    if (player == players_.end()) return;
    PlayerEntry& entry = player->second;
    entry.team = update.team;
    entry.kills = update.kills;
    entry.deaths = update.deaths;
    entry.current_kills = update.current_kills;
    entry.group_id = update.group_id;
    entry.first_ordering_value = update.first_ordering_value;
    entry.second_ordering_value = update.second_ordering_value;
    SortPlayers();
}

void GameSession::OnPlayerRemoved(std::uint32_t playerId) {
    players_.erase(playerId);
    player_vehicles_.erase(playerId);
    cargo_.erase(playerId);
    std::erase(player_order_, playerId);
}

// Group rating, then the first and the second ordering value, each
// descending (PlayerListBefore); equal players keep their order (so new ones
// their arrival).
void GameSession::SortPlayers() {
    // A player whose group is not in the list is rated -1.
    auto rating = [this](const PlayerEntry& player) {
        for (const protocol::NamedValue& group : group_list_) {
            if (group.id == player.group_id) return group.value;
        }
        return -1.0f;
    };
    std::stable_sort(player_order_.begin(), player_order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        // at() throws for an id missing from players_. OnPlayerInfo and OnPlayerRemoved keep
        // player_order_ and players_ in step.
        const PlayerEntry& pa = players_.at(a);
        const PlayerEntry& pb = players_.at(b);
        return PlayerListBefore(pa, rating(pa), pb, rating(pb));
    });
}

void GameSession::OnUpdate(const protocol::Update& update, std::uint64_t nowMs) {
    // Updates that arrive before any world assets exist, or at or before the reset sequence, are
    // dropped whole.
    if (!world_assets_ || !world_state_.Window().IsNewer(update.sequence)) return;
    const std::vector<std::int32_t> reported = world_state_.ApplyUpdate(update, nowMs);
    // In replay playback the ids that ApplyUpdate returns are not reported back to the connection.
    if (!replay_playback_ && !reported.empty()) {
        std::vector<std::uint32_t> ids(reported.begin(), reported.end());
        connection_->SendIdBatches(update.sequence, ids);
    }
    const protocol::OwnVehicleBlock& block = update.own_vehicle;
    // Gauges only move forward: after sequence 12, an owner block carried by sequence 10 is
    // ignored.
    if (block.present && (!owner_gauges_.known || IsSequenceNewer(update.sequence, owner_gauges_.sequence))) {
        owner_gauges_ = {block.weapon_set,         block.slot_mask,           block.health,    block.energy,
                         block.first_weapon_value, block.second_weapon_value, update.sequence, true};
    }
    if (!prediction_ || own_vehicle_id_ == 0) return;
    for (const protocol::EntityRecord& record : update.entities) {
        // A record of the own vehicle without hard sync, newer than the dock sequence, ends the
        // dock. Docked at 100, an update 101 undocks, while update 100 or a hard-synced 101 leaves
        // it docked.
        if (static_cast<std::int32_t>(record.id) == own_vehicle_id_ && dock_state_.docked &&
            (record.field_mask & protocol::kEntityHardSync) == 0 &&
            IsSequenceNewer(update.sequence, dock_state_.sequence)) {
            dock_state_.docked = false;
        }
    }
    Entity* own = world_state_.Find(own_vehicle_id_);
    if (own == nullptr) return;
    own->docked = dock_state_.docked;
    // The groups of the own vehicle this update wrote, and the hard
    // synchronisation unless a newer update has touched the vehicle since.
    std::uint32_t changed = 0;
    for (const protocol::EntityRecord& record : update.entities) {
        if (static_cast<std::int32_t>(record.id) != own_vehicle_id_) continue;
        for (std::uint32_t group = 0; group < kGroupCount; ++group) {
            const std::uint32_t bit = 1u << group;
            // A group counts only when the entity's sequence for it equals this update's, so this
            // update's value is the one in place.
            if ((record.field_mask & bit) != 0 && own->group_sequences[group] == update.sequence) changed |= bit;
        }
        // A hard sync counts unless the vehicle's last sequence is already newer than this update.
        if ((record.field_mask & protocol::kEntityHardSync) != 0 && !IsSequenceNewer(own->last_sequence, update.sequence)) {
            changed |= protocol::kEntityHardSync;
        }
    }
    // The owner block is passed on only when the gauges were taken from this very update.
    const bool ownerBlock = block.present && owner_gauges_.known && owner_gauges_.sequence == update.sequence;
    // before is a copy and after a reference, so the two can be compared after reconciling.
    const PredictionStats before = prediction_->Stats();
    const bool takenOver =
        hooks_.owner_update_filter && hooks_.owner_update_filter(*own, update, changed, ownerBlock);
    if (!takenOver) prediction_->ReconcileOwner(*own, update, owner_gauges_.energy, nowMs, ownerBlock);
    const PredictionStats& after = prediction_->Stats();
    // A sample goes out only when this update caused a correction without a history miss.
    if (sample_sink_ && after.corrections != before.corrections && after.history_misses == before.history_misses) {
        sample_sink_(static_cast<float>(after.last_position_error), nowMs);
    }
    if (own->health <= 0.0f) prediction_->MakeOwnerPassive();
    ++counters_.owner_updates;
}

void GameSession::OnOwnSpawn(const protocol::OwnSpawn& spawn, std::uint64_t nowMs) {
    // A stale spawn is ignored, and the vehicle must exist once the spawn is applied.
    if (!world_state_.Window().IsNewer(spawn.sequence)) return;
    world_state_.ApplyOwnSpawn(spawn, nowMs);
    const auto vehicleId = static_cast<std::int32_t>(spawn.vehicle_id);
    if (world_state_.Find(vehicleId) == nullptr) return;
    const protocol::OwnVehicleBlock& block = spawn.own_vehicle;
    if (block.present && (!owner_gauges_.known || IsSequenceNewer(spawn.sequence, owner_gauges_.sequence))) {
        owner_gauges_ = {block.weapon_set,         block.slot_mask,           block.health,   block.energy,
                         block.first_weapon_value, block.second_weapon_value, spawn.sequence, true};
    }
    // These two flags are set even when the same vehicle spawns again. Everything below runs only
    // for a new vehicle id.
    owner_flag_ = true;
    spawn_requested_ = false;
    if (vehicleId == own_vehicle_id_) return;
    own_vehicle_id_ = vehicleId;
    player_vehicles_[static_cast<std::uint32_t>(own_player_id_)] = spawn.vehicle_id;
    dock_state_ = {};
    death_counted_ = false;
    // The id, the player's vehicle and the reset dock state are already stored when these checks
    // throw.
    if (!prediction_) throw std::runtime_error(Text(kSpawnBeforePhysicsText));
    if (spawn.unit_kind != kUnitTank && spawn.unit_kind != kUnitScout && spawn.unit_kind != kUnitBomber) {
        throw std::runtime_error(Text(kSpawnKindText) + std::to_string(spawn.unit_kind));
    }
    // The vehicle was found above, so this Find returns it.
    prediction_->CreateOwnerBody(*world_state_.Find(vehicleId), owner_gauges_.energy, nowMs);
    FireLifecycleEvent(kLifecycleOwnVehicleSpawned);
    ++counters_.spawns;
    AddNotice(Text(kSpawnedText) + UnitDisplayName(static_cast<std::int32_t>(spawn.unit_kind)));
}

void GameSession::CheckOwnVehicle(std::uint64_t nowMs) {
    // The loss is noticed when the own vehicle is no longer in the world state, and this runs
    // after every generic message.
    if (own_vehicle_id_ == 0 || world_state_.Find(own_vehicle_id_) != nullptr) return;
    // lost_vehicle_id is set before ScheduleRespawn, so a kill already reported for this vehicle
    // lengthens the delay.
    respawn_.lost_vehicle_id = own_vehicle_id_;
    FireLifecycleEvent(kLifecycleOwnVehicleLost);
    own_vehicle_id_ = 0;
    dock_state_ = {};
    owner_flag_ = false;
    spawn_requested_ = false;
    ScheduleRespawn(nowMs);
    if (prediction_) prediction_->DropOwner();
    AddNotice(Text(kVehicleLostText));
}

void GameSession::OnDockStatus(const protocol::DockStatus& status) {
    const SequenceWindow& window = world_state_.Window();
    // A stale status, or one that arrives while no own vehicle is set, is ignored.
    if (own_vehicle_id_ == 0 || !window.IsNewer(status.sequence)) return;
    const auto support = static_cast<std::int32_t>(status.support_id);
    const bool changed = status.docked != dock_state_.docked || support != dock_state_.support_id;
    dock_state_.docked = status.docked;
    // An undock keeps the previous support id and sequence. So being docked at 7 and then undocked
    // reports a change, and the support is compared again on the next dock.
    if (status.docked) {
        dock_state_.support_id = support;
        dock_state_.sequence = status.sequence;
    }
    if (Entity* own = world_state_.Find(own_vehicle_id_)) own->docked = dock_state_.docked;
    if (!changed) return;
    if (!status.docked) {
        AddNotice("Undocked");
    } else if (support < 0) {
        AddNotice("Landed");
    } else {
        AddNotice(Text(kDockedAtText) + std::to_string(support));
    }
}

void GameSession::ScheduleRespawn(std::uint64_t nowMs) {
    const std::optional<protocol::SessionSettings>& settings = connection_->GetDecoder().Settings();
    float delaySeconds = kDefaultRespawnDelaySeconds;
    if (settings && settings->first_reals[0] >= 0.0f) delaySeconds = settings->first_reals[0];
    // For example, 60 s becomes 60000 ms. If the lost vehicle was the killed one, a 30 s delay is
    // raised to 50000 ms.
    const auto delayMs = static_cast<std::uint64_t>(static_cast<double>(delaySeconds) * 1000.0);
    respawn_.loss_ms = nowMs;
    respawn_.earliest_respawn_ms = nowMs + delayMs;
    if (respawn_.lost_vehicle_id != 0 && respawn_.lost_vehicle_id == respawn_.killed_vehicle_id) {
        respawn_.earliest_respawn_ms = nowMs + std::max(delayMs, kKilledRespawnMs);
    }
}

// Removals, hides and player destruction come first, then the loss check, then the second chain.
// So CheckOwnVehicle already sees this message's deletes.
void GameSession::OnGeneric(const net::Packet& message, std::uint64_t nowMs) {
    if (const auto* removed = message.Find<protocol::EntitiesRemoved>()) {
        world_state_.ApplyDeletes(*removed, nowMs);
    } else if (const auto* hidden = message.Find<protocol::IdGroup>()) {
        world_state_.ApplyHides(*hidden, nowMs);
    } else if (const auto* destroyed = message.Find<protocol::PlayerDestroyed>()) {
        player_vehicles_.erase(destroyed->player_id);
        cargo_.erase(destroyed->player_id);
        if (static_cast<std::int32_t>(destroyed->player_id) == own_player_id_ && !death_counted_) {
            death_counted_ = true;
            ++counters_.deaths;
        }
    }
    CheckOwnVehicle(nowMs);
    if (const auto* removed = message.Find<protocol::EntitiesRemoved>()) {
        for (const protocol::RemovedEntity& entry : removed->entities) {
            // Ids that the world state still holds keep their texts and ship records.
            if (world_state_.Find(static_cast<std::int32_t>(entry.id)) != nullptr) continue;
            object_texts_.erase(entry.id);
            ship_times_.erase(entry.id);
            ships_.erase(entry.id);
        }
    } else if (const auto* chat = message.Find<protocol::ChatMessage>()) {
        OnChat(*chat);
    } else if (const auto* label = message.Find<protocol::ServerLabel>()) {
        server_label_ = label->text;
    } else if (const auto* text = message.Find<protocol::ServerText>()) {
        server_text_ = text->text;
        server_text_log_.push_back({++server_text_counter_, text->text});
        while (server_text_log_.size() > kMaxServerTextLines) server_text_log_.pop_front();
    } else if (const auto* notice = message.Find<protocol::ServerNotice>()) {
        AddNotice(notice->text);
    } else if (const auto* reply = message.Find<protocol::ClientOptionReply>()) {
        OnClientOptionReply(*reply);
    } else if (const auto* teams = message.Find<protocol::TeamInfo>()) {
        teams_ = *teams;
    } else if (const auto* pairs = message.Find<protocol::BytePairList>()) {
        byte_pairs_ = *pairs;
    } else if (const auto* warp = message.Find<protocol::WarpFlags>()) {
        OnWarpFlags(*warp);
    } else if (const auto* marker = message.Find<protocol::MarkerInfo>()) {
        // Markers from other teams are not kept.
        if (static_cast<std::int32_t>(marker->team) == OwnTeam()) markers_[marker->marker_id] = *marker;
    } else if (const auto* markerRemoved = message.Find<protocol::MarkerRemoved>()) {
        markers_.erase(markerRemoved->marker_id);
    } else if (const auto* entry = message.Find<protocol::EntryReply>()) {
        OnEntryReply(*entry);
    } else if (const auto* status = message.Find<protocol::EntityStatus>()) {
        cargo_[status->player_id] = *status;
    } else if (const auto* ship = message.Find<protocol::TimedObject>()) {
        ships_[ship->object_id] = *ship;
        // A timed object and an object text never stay together for one id. Each clears the
        // other's records.
        ship_times_[ship->object_id] = nowMs;
    } else if (const auto* objectText = message.Find<protocol::ObjectText>()) {
        object_texts_[objectText->object_id] = *objectText;
        ships_.erase(objectText->object_id);
        ship_times_.erase(objectText->object_id);
    } else if (const auto* uplink = message.Find<protocol::TeamRecord>()) {
        // Only team indexes 0 to 2 are stored.
        if (uplink->team_index <= 2)
            uplinks_[uplink->team_index] = {uplink->team_index, uplink->carrier, uplink->state};
    } else if (const auto* match = message.Find<protocol::MatchState>()) {
        match_state_ = {*match, nowMs};
    } else if (const auto* dock = message.Find<protocol::DockStatus>()) {
        OnDockStatus(*dock);
    }
    // Every message handled here is appended, whether or not any branch matched.
    AppendHandled(message);
}

void GameSession::OnWarpFlags(const protocol::WarpFlags& flags) {
    warp_flags_ = flags;
    // Resizing keeps the values of existing cells and gives new cells 0.
    warp_cells_.resize(flags.cells.size(), 0);
    for (std::size_t i = 0; i < flags.cells.size(); ++i) {
        const std::uint32_t value = flags.cells[i];
        // A cell changes only when bits are set, and reset bits win: 0x02 gives 2, 0x05 gives 1
        // and then 0, and 0x00 keeps the old value.
        if ((value & kWarpStateBits) != 0) warp_cells_[i] = value & kWarpStateBits;
        if ((value & kWarpResetBits) != 0) warp_cells_[i] = 0;
    }
}

void GameSession::OnChat(const protocol::ChatMessage& chat) {
    // Only system lines, with all four fields zero, can change the respawn time or the modes, and
    // never during replay playback.
    const bool system = chat.channel == 0 && chat.sender == 0 && chat.recipient_kind == 0 && chat.recipient == 0;
    if (system && !replay_playback_) {
        const std::string prefix = Text(kKillReportPrefix);
        if (chat.text.starts_with(prefix)) {
            const std::int32_t vehicle = KilledVehicle(std::string_view(chat.text).substr(prefix.size()));
            // A kill counts for the current vehicle, or for the lost one while none is owned.
            if (vehicle != 0 &&
                (vehicle == own_vehicle_id_ || (own_vehicle_id_ == 0 && vehicle == respawn_.lost_vehicle_id))) {
                respawn_.killed_vehicle_id = vehicle;
                // When the vehicle is already lost, the respawn time is pushed to at least 50 s
                // after the loss. While it still exists, ScheduleRespawn applies the rule later
                // through the killed id.
                if (own_vehicle_id_ == 0) {
                    respawn_.earliest_respawn_ms =
                        std::max(respawn_.earliest_respawn_ms, respawn_.loss_ms + kKilledRespawnMs);
                }
            }
        }
        if (chat.text == Text(kMatchOverText)) {
            first_mode_ = true;
            observer_mode_ = true;
        } else if (chat.text == Text(kWatchingText)) {
            first_mode_ = false;
            observer_mode_ = true;
        } else if (chat.text == Text(kMatchStartedText)) {
            first_mode_ = false;
            observer_mode_ = false;
        }
        // This chain is independent of the one above, so a line could match in both.
        if (chat.text == Text(kObserverOnText)) {
            observer_mode_ = true;
        } else if (chat.text == Text(kObserverOffText)) {
            observer_mode_ = false;
        }
    }
    MessageLogEntry entry;
    entry.channel = chat.channel;
    entry.sender = static_cast<std::int32_t>(chat.sender);
    entry.recipient_kind = chat.recipient_kind;
    entry.recipient = static_cast<std::int32_t>(chat.recipient);
    entry.text = chat.text;
    // A known sender gives its name, team and second text. An unknown private sender gets a fixed
    // name. Otherwise the name stays empty and the notice shows the text alone.
    if (const auto sender = players_.find(chat.sender); sender != players_.end()) {
        entry.sender_name = sender->second.name;
        entry.sender_second_text = sender->second.second_text;
        entry.sender_team = static_cast<std::int32_t>(sender->second.team);
    } else if (chat.channel == protocol::ChatMessage::kChannelPlayer) {
        entry.sender_name = Text(kPrivateSenderText);
    }
    KeepNotice(entry.sender_name.empty() ? chat.text : entry.sender_name + ": " + chat.text);
    AppendLog(std::move(entry));
}

void GameSession::OnClientOptionReply(const protocol::ClientOptionReply& reply) {
    bandwidth_pending_ = false;
    // Any reply ends the pending request. The tier is stored only when accepted and at most 4.
    if (reply.accepted && reply.option_value <= kMaxBandwidthTier) bandwidth_tier_ = reply.option_value;
    AddNotice(Text(reply.accepted ? kBandwidthSetText : kBandwidthRefusedText) + std::to_string(reply.option_value));
}

void GameSession::OnEntryReply(const protocol::EntryReply& reply) {
    if (reply.reply_code != kEntryReplyKeepsSpawnRequest) spawn_requested_ = false;
    std::string text = reply.text;
    if (text.empty()) {
        // Server text takes precedence. Without it, code 3, whose table entry is 0, and any code
        // from 19 up both give the unknown text with the code appended.
        const std::uint32_t id =
            reply.reply_code < std::size(kEntryReplyTexts) ? kEntryReplyTexts[reply.reply_code] : 0;
        text = id != 0 ? Text(id) : Text(kEntryReplyUnknownText) + std::to_string(reply.reply_code);
    }
    AddNotice(text);
}

}  // namespace quarrix::client
