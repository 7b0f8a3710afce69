// How the effects answer the game: the reactions to server messages, replayed
// messages, the alerts of the watched unit and its screen tint.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "scene/effects.h"
#include "scene/effects_support.h"
#include "session/map_grid.h"

namespace quarrix::client {

namespace {

// Health warnings are at least this far apart; PlayAlerts also requires `now` to be no earlier
// than the last warning, so a clock that runs backwards never warns.
constexpr std::uint64_t kHealthWarningPause = 20000;  // ms
// Health must be under this value, and lower than on the previous PlayAlerts call, for
// HEALTH_WARNING to play.
constexpr float kHealthWarningBelow = 0.2f;

// UpdateIncomingWarning uses this to decide which missiles can start the INCOMING beeps.
bool IsHomingMissile(std::int32_t kind) {
    return kind == fx::kKindHunter || kind == fx::kKindPiercer || kind == fx::kKindThumper;
}

// Either opcode makes OnPacket call Reset and return before any other handler runs.
constexpr std::uint8_t kOpcodeNewWorld = 22;
constexpr std::uint8_t kOpcodeWorldGone = 63;
// Uplink state value that counts as active; OnCargoSlot compares both the stored state and the new
// state against it.
constexpr std::uint32_t kUplinkActive = 3;
// Used both when a hunter projectile is first seen and when a fire event names weapon 8.
constexpr std::uint64_t kSchwoopDelay = 250;     // ms after a hunter's launch
constexpr std::uint64_t kPowerdownDelay = 550;   // ms after the touchdown
// Shared by OnLandingStatus and the touchdown branch of OnEvents: within this window a second
// powerdown is not played or queued.
constexpr std::uint64_t kPowerdownPause = 1500;  // ms between two powerdowns
// While a touchdown is this recent, OnLandingStatus leaves the tank's powerdown to the sound that
// the touchdown queued.
constexpr std::uint64_t kTouchdownQuiet = 8000;  // ms after a touchdown without a tank's powerdown
// Added only to the z component, so every wreck starts with extra upward speed.
constexpr float kWreckLift = 22.0f;              // added to a wreck's vertical speed

// Event types of the event list.
enum EventType : std::uint32_t {
    kEventMiss = 0,
    kEventHit = 1,
    kEventFire = 5,
    kEventTouchdown = 13,
    kEventTakeoff = 14,
    kEventPowerdown = 15,
    // Handled before any lookup in OnEvents and never reaches EventSound.
    kEventJump = 16,
    kEventExplosion = 39,
};

// Types 6 to 13: cargo drop and pickup, raid warning, missile up and down,
// uplink on and off, touchdown.
constexpr std::array<SoundId, 8> kEventSounds{20, 19, 24, 15, 16, 91, 92, 67};
// Type t maps to catalogue id 46 + (t - 17); for example, type 20 gives id 49.
constexpr SoundId kFirstBangSound = 46;  // types 17 to 36: the bangs, bumps and scrapes

// The catalogue id of a name; the names used here are all in the catalogue.
SoundId CatalogueId(std::string_view name) {
    // Linear scan of the whole catalogue on every call; a name that is not found gives -1.
    for (SoundId id = 0; id < kSoundCatalogueSize; ++id) {
        if (SoundCatalogueName(id) == name) return id;
    }
    return -1;
}

// The launch sound of a weapon index of a fire event ("" for the gun).
std::string_view WeaponLaunchSound(std::int64_t weapon) {
    // Weapon 0 is handled by PlayGunFire in OnEvents, so its empty name is never played there;
    // indices 1 to 3, negative values and values above 10 all fall to MISSILE_SCHWOOP.
    switch (weapon) {
        case 0:
            return "";
        case 4:
            return "PULSE_SHELL_SHOT";
        case 5:
            return "PIERCER_SHOT";
        case 6:
            return "THUMPER_SHOT";
        case 7:
        case 8:
        case 9:
            return "MISSILE_RELEASE";
        case 10:
            return "FLARE_SHOT";
        default:
            return "MISSILE_SCHWOOP";
    }
}

// The launch sound of a projectile kind seen for the first time ("" for none).
std::string_view ProjectileLaunchSound(std::int32_t kind) {
    // Any unlisted kind returns the empty name, and OnEntityStates then skips that launch without
    // counting a weapon fire.
    switch (kind) {
        case fx::kKindFlak:
            return "FLAK_SHOT";
        case fx::kKindPulse:
            return "PULSE_SHELL_SHOT";
        case 7:
        case fx::kKindHunter:
        case 9:
        case 13:
        case 15:
            return "MISSILE_RELEASE";
        case fx::kKindPiercer:
            return "PIERCER_SHOT";
        case fx::kKindThumper:
            return "THUMPER_SHOT";
        case fx::kKindFlare:
            return "FLARE_SHOT";
        default:
            return "";
    }
}

// The sound of an event type other than 5, 16 and 39 ("" for none).
std::string_view EventSound(std::uint32_t type, bool scout) {
    // Checked in order. Type 6 reads kEventSounds[0] and type 13 reads kEventSounds[7]; a
    // touchdown reaches here only when it does not name the own vehicle. Types 2 to 4 and other
    // unlisted types return the empty name.
    if (type == kEventMiss) return "BULLET_MISS";
    if (type == kEventHit) return "BULLET_HIT";
    if (type >= 6 && type <= 13) return SoundCatalogueName(kEventSounds[type - 6]);
    if (type == kEventTakeoff) return "TANK_TAKEOFF";
    if (type == kEventPowerdown) return scout ? "SCOUT_POWERDOWN" : "TANK_POWERDOWN";
    if (type >= 17 && type <= 36) return SoundCatalogueName(kFirstBangSound + static_cast<SoundId>(type - 17));
    if (type == 37) return "TANK_RAM";
    if (type == 38) return "NEW_UNIT";
    return "";
}

// Units whose hits are heard: vehicles and structures.
bool HitIsHeard(std::int32_t kind) {
    // Kinds 25 to 36 are inclusive.
    return fx::IsVehicle(kind) || (kind >= 25 && kind <= 36);
}

}  // namespace

// --- Messages ------------------------------------------------------------------------------

void Effects::OnPacket(const net::Packet& packet, GameSession& session, std::uint64_t now) {
    namespace protocol = server::protocol;
    // Returns at once, so a packet with one of these opcodes reaches no other handler.
    if (packet.opcode == kOpcodeNewWorld || packet.opcode == kOpcodeWorldGone) {
        Reset();
        return;
    }
    // Heard also outside the game view (a session running behind the lobby).
    if (const auto* cells = packet.Find<protocol::WarpFlags>()) {
        OnWarpCells(*cells, session, now);
        return;
    }
    // A hail plays only for a non-empty player-channel message addressed to the own player by a
    // different, positive sender. The `own > 0` test keeps a negative id from being cast into a
    // valid recipient.
    if (const auto* chat = packet.Find<protocol::ChatMessage>()) {
        const std::int32_t own = session.OwnPlayerId();
        if (chat->channel == protocol::ChatMessage::kChannelPlayer &&
            chat->recipient_kind == protocol::ChatMessage::kChannelPlayer && own > 0 &&
            chat->recipient == static_cast<std::uint32_t>(own) && chat->sender > 0 &&
            chat->sender != static_cast<std::uint32_t>(own) && !chat->text.empty()) {
            audio_->Play("MESSAGE_HAIL", fx::Unpositioned(), 1.0f);
        }
        return;
    }
    // The new flag is compared with the session's stored one, and the sound is chosen by the new
    // flag: a set flag plays the OFF sound.
    if (const auto* status = packet.Find<protocol::MatchState>()) {
        if (status->flag != session.Match().state.flag) {
            audio_->Play(status->flag ? "TOURNAMENT_MODE_OFF" : "TOURNAMENT_MODE_ON", fx::Unpositioned(), 1.0f);
        }
        return;
    }
    // The warp, chat and match handlers above run even when inactive; everything below needs
    // active_.
    if (!active_) return;

    // Only the first message type that the packet holds is handled.
    if (const auto* landing = packet.Find<protocol::DockStatus>()) {
        OnLandingStatus(*landing, session, now);
    } else if (const auto* slot = packet.Find<protocol::TeamRecord>()) {
        OnCargoSlot(*slot, session);
    } else if (const auto* carrier = packet.Find<protocol::EntityStatus>()) {
        const std::int32_t own = session.OwnPlayerId();
        // Only the own player's status is heard; `own <= 0` rejects an unknown player before the
        // unsigned cast.
        if (own <= 0 || carrier->player_id != static_cast<std::uint32_t>(own)) return;
        // The session's cargo record supplies the earlier state; a player with no record counts as
        // not carrying.
        const auto previous = session.Cargo().find(carrier->player_id);
        const bool wasCarrying = previous != session.Cargo().end() && previous->second.carrying;
        if (carrier->carrying != wasCarrying) {
            PlayWorldSound(carrier->carrying ? "CARGO_PICKUP" : "CARGO_DROP", fx::Unpositioned());
        }
    } else if (const auto* loop = packet.Find<protocol::FlagMessage>()) {
        // The id is the server's: one outside the catalogue is ignored.
        const auto sound = static_cast<SoundId>(loop->value);
        if (sound >= 0 && sound < kSoundCatalogueSize) {
            // Each catalogue sound gets its own loop key (base plus id), so several server loops
            // can run together. The message's flag turns a loop on or off.
            audio_->SetLoop(kServerLoopBase + static_cast<std::uint64_t>(sound), Audio::SoundName(sound), loop->flag,
                            fx::Unpositioned(), 1.0f);
        }
    } else if (const auto* update = packet.Find<protocol::Update>()) {
        OnEntityStates(*update, session, now);
    } else if (const auto* removals = packet.Find<protocol::EntitiesRemoved>()) {
        OnRemovals(*removals, session, now);
    } else if (const auto* events = packet.Find<protocol::EntityList>()) {
        OnEvents(*events, session, now);
    }
}

// Cells are numbered column by column: with 4 rows, cell 9 is column 9/4 = 2, row 9%4 = 1, and its
// centre is the middle of that cell on the land plus the height offset.
void Effects::OnWarpCells(const server::protocol::WarpFlags& cells, GameSession& session, std::uint64_t now) {
    const assets::WorldAssets* world = session.Assets();
    const server::protocol::SessionSettings* settings = Settings(session);
    // Without assets, shapes and settings, no cell is placed and the message is ignored.
    if (world == nullptr || session.Shapes() == nullptr || settings == nullptr) return;
    const MapGrid grid = MapGrid::FromSession(session);
    const float cellWidth = grid.width / static_cast<float>(grid.columns);
    const float cellHeight = grid.height / static_cast<float>(grid.rows);
    // The first integer of the session settings lifts every cloud above the land height.
    const auto heightOffset = static_cast<float>(settings->integers[0]);
    const auto rows = static_cast<std::uint32_t>(grid.rows);
    // Cells past the session's grid have no place on the land.
    const std::size_t count = std::min<std::size_t>(
        cells.cells.size(), static_cast<std::size_t>(rows) * static_cast<std::uint32_t>(grid.columns));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t status = cells.cells[i];
        EffectVector centre;
        centre.x = (static_cast<float>(i / rows) + 0.5f) * cellWidth + grid.originX;
        centre.y = (static_cast<float>(i % rows) + 0.5f) * cellHeight + grid.originY;
        centre.z = world->land.HeightAt(centre.x, centre.y) + heightOffset;
        // Bits 0 and 1 start a cloud, but only in a cell that has none, so repeated flags do not
        // reset its start time.
        if ((status & 0x3u) != 0 && !warp_clouds_.contains(i)) {
            warp_clouds_[i] = WarpCloud{centre, cellWidth / 4.2f * 1.1f, now, false};
        }
        // Bits 2 and 3 mark a push. The statistic counts every push, even when inactive; the sound
        // plays only when active.
        const bool pushed = (status & 0xCu) != 0;
        if (pushed) {
            if (active_) PlayWorldSound("SPACESHIP_WARPIN", fx::At(centre));
            ++statistics_.warp_pushes;
        }
        // Bits 2 to 5 end a cloud as a flash that records whether it was pushed. A status of 0x5
        // therefore creates a cloud and turns it into a pushed flash in the same pass. A cell
        // without a cloud gets no flash.
        if ((status & 0x3Cu) != 0) {
            if (const auto cloud = warp_clouds_.find(i); cloud != warp_clouds_.end()) {
                warp_flashes_.push_back({cloud->second.position, cloud->second.radius, now, pushed});
                warp_clouds_.erase(cloud);
            }
        }
    }
}

void Effects::OnLandingStatus(const server::protocol::DockStatus& status, GameSession& session, std::uint64_t now) {
    const std::int32_t own = session.OwnVehicleId();
    // Reacts only to the change into docked: the message says docked while the session does not
    // yet, there is an own vehicle, the game view is up and the sequence is newer than the world
    // window.
    if (!status.docked || session.Dock().docked || own == 0 || !fx::InGame(session) ||
        !session.World().Window().IsNewer(status.sequence)) {
        return;
    }
    const Entity* vehicle = session.World().Find(own);
    if (vehicle == nullptr) return;
    std::string_view sound;
    if (vehicle->unit_kind == fx::kKindTank) {
        // A touchdown has queued its own powerdown.
        if (!last_touchdown_ || now < *last_touchdown_ || now - *last_touchdown_ >= kTouchdownQuiet) {
            sound = "TANK_POWERDOWN";
        }
    } else if (vehicle->unit_kind == fx::kKindScout) {
        sound = "SCOUT_POWERDOWN";
    }
    if (sound.empty()) return;
    // The pause is measured from last_powerdown_, which a queued touchdown powerdown also sets, so
    // the two paths never both sound within 1500 ms.
    if (last_powerdown_ && now >= *last_powerdown_ && now - *last_powerdown_ < kPowerdownPause) return;
    PlayWorldSound(sound, fx::Unpositioned());
    last_powerdown_ = now;
    ++statistics_.effect_events;
}

void Effects::OnCargoSlot(const server::protocol::TeamRecord& slot, GameSession& session) {
    const std::int32_t own = session.OwnVehicleId();
    // Only team slots 1 and 2 are read; they index the session's uplink records directly.
    if ((slot.team_index != 1 && slot.team_index != 2) || own == 0) return;
    const UplinkRecord& held = session.Uplinks()[slot.team_index];
    // In the stored record, index 1 holds the carrier id and index 2 the uplink state.
    const bool was = held[1] == static_cast<std::uint32_t>(own);
    const bool is = slot.carrier == static_cast<std::uint32_t>(own);
    // The uplink sound plays only when the own vehicle carries under the new record and the state
    // moves into or out of active.
    if (is && (held[2] == kUplinkActive) != (slot.state == kUplinkActive)) {
        PlayWorldSound(slot.state == kUplinkActive ? "UPLINK_ACTIVATE" : "UPLINK_DEACTIVATE", fx::Unpositioned());
    }
    // Pickup or drop plays when the own vehicle becomes, or stops being, the carrier.
    if (was != is) PlayWorldSound(is ? "CARGO_PICKUP" : "CARGO_DROP", fx::Unpositioned());
}

void Effects::OnEntityStates(const server::protocol::Update& update, GameSession& session, std::uint64_t now) {
    const WorldState& world = session.World();
    // Updates outside the game view, or no newer than the world window, make no sound.
    if (!fx::InGame(session) || !world.Window().IsNewer(update.sequence)) return;
    const std::int32_t own = session.OwnVehicleId();
    bool ownHealthInUpdate = false;
    std::set<std::int32_t> launched;
    for (const server::protocol::EntityRecord& record : update.entities) {
        const auto id = static_cast<std::int32_t>(record.id);
        // A hit sounds when a present entity's health falls but stays above zero, for an update
        // newer than the entity's last one. The sound is placed at the record's new position if it
        // has one, else at the stored position.
        if (record.health) {
            if (own != 0 && id == own) ownHealthInUpdate = true;
            const Entity* entity = world.Find(id);
            if (entity != nullptr && entity->Present() && IsSequenceNewer(update.sequence, entity->last_sequence) &&
                *record.health > 0.0f && *record.health < entity->health && HitIsHeard(entity->unit_kind)) {
                const EffectVector at =
                    record.position ? fx::FromArray(record.position->value) : fx::FromArray(entity->position);
                PlayWorldSound("BULLET_HIT", fx::At(at));
            }
        }
        // A projectile heard for the first time is a launch.
        if (record.position && world.IsGoneAt(id, update.sequence) && !launched.contains(id)) {
            launched.insert(id);
            const std::string_view sound = ProjectileLaunchSound(record.unit_kind);
            if (sound.empty()) continue;
            const EffectVector at = fx::FromArray(record.position->value);
            PlayWorldSound(sound, fx::At(at));
            ++statistics_.weapon_fires;
            if (record.unit_kind == fx::kKindHunter)
                QueueSound(CatalogueId("MISSILE_SCHWOOP"), fx::At(at), now + kSchwoopDelay);
        }
    }
    const Entity* ownEntity = own != 0 ? world.Find(own) : nullptr;
    // A fallback for the own vehicle when no record carried its health: the update's own-vehicle
    // health is compared with the gauge's health.
    if (update.own_vehicle.present && ownEntity != nullptr && !ownHealthInUpdate && update.own_vehicle.health > 0.0f &&
        update.own_vehicle.health < session.Gauges().health &&
        IsSequenceNewer(update.sequence, ownEntity->last_sequence)) {
        PlayWorldSound("BULLET_HIT", fx::At(fx::FromArray(ownEntity->position)));
    }
}

void Effects::OnRemovals(const server::protocol::EntitiesRemoved& removals, GameSession& session, std::uint64_t now) {
    const WorldState& world = session.World();
    // Removals no newer than the world window are ignored completely.
    if (!world.Window().IsNewer(removals.sequence)) return;
    const bool canTumble = session.Assets() != nullptr && session.Shapes() != nullptr;
    const double renderTime = session.RenderTime();
    std::set<std::int32_t> handled;
    for (const server::protocol::RemovedEntity& removed : removals.entities) {
        const auto id = static_cast<std::int32_t>(removed.id);
        // A duplicated id in one message is handled once.
        if (!handled.insert(id).second) continue;
        const Entity* entity = world.Find(id);
        // An entity already updated at a later sequence than this removal is left alone.
        if (entity == nullptr || IsSequenceNewer(entity->last_sequence, removals.sequence)) continue;
        // Before any explosion or wreck is decided, the unit's sounds stop and every
        // incoming-missile slot that tracks it is cleared.
        audio_->StopUnitSounds(id);
        for (IncomingSlot& slot : incoming_) {
            if (slot.unit_id == id) slot = IncomingSlot{};
        }
        // A zero flag removes the entity silently, with no explosion or wreck.
        if (removed.flag == 0) continue;
        const EffectVector position = fx::FromArray(entity->PositionForUpdate(removals.sequence));
        const EffectVector velocity = fx::FromArray(entity->velocity);
        // Only a present vehicle with assets and shapes loaded becomes a tumbling wreck;
        // everything else explodes in place.
        if (!(fx::IsVehicle(entity->unit_kind) && entity->Present() && canTumble)) {
            SpawnExplosion(position, entity->unit_kind, removed.flag, now, velocity, true);
            continue;
        }
        // The same removal seen again (same id and sequence) does not add a second wreck.
        const bool exists = std::any_of(debris_.begin(), debris_.end(), [&](const DebrisPiece& piece) {
            return piece.unit_id == id && piece.sequence == removals.sequence;
        });
        if (exists) continue;
        // When the list is full, the oldest wreck at the front makes room.
        if (debris_.size() >= kMaxDebris) debris_.erase(debris_.begin());
        DebrisPiece piece;
        piece.unit_id = id;
        piece.unit_kind = entity->unit_kind;
        piece.definition_team = entity->definition_team;
        piece.team = entity->team;
        piece.cause = removed.flag;
        piece.sequence = removals.sequence;
        piece.position = position;
        piece.orientation = fx::FromArray(entity->OrientationAt(renderTime));
        piece.velocity = velocity + EffectVector{0.0f, 0.0f, kWreckLift};
        // Odd and even ids tumble opposite ways.
        piece.spin = fx::FromArray(entity->spin) + EffectVector{1.4f, (id & 1) != 0 ? 1.8f : -1.8f, 0.7f};
        piece.start = now;
        piece.simulated_until = now;
        piece.next_smoke = now;
        debris_.push_back(piece);
    }
}

void Effects::OnEvents(const server::protocol::EntityList& events, GameSession& session, std::uint64_t now) {
    if (!fx::InGame(session)) return;
    const std::int32_t own = session.OwnVehicleId();
    for (const server::protocol::EntityListEntry& event : events.entries) {
        // True only when there is an own vehicle and the event's attached id is that vehicle.
        const bool namesOwn = own != 0 && event.attached_id && *event.attached_id == static_cast<std::uint32_t>(own);
        if (event.kind == kEventJump) {
            // Only the own vehicle's jumps are heard.
            if (namesOwn) PlayWorldSound("TANK_JUMP", fx::Unpositioned());
            continue;
        }
        if (event.kind == kEventTouchdown && namesOwn) {
            PlayWorldSound("TANK_TOUCHDOWN", fx::Unpositioned());
            ++statistics_.effect_events;
            // Two touchdowns within 1500 ms queue one powerdown. Setting last_touchdown_ also
            // holds back OnLandingStatus's tank powerdown for the next 8000 ms.
            const bool recent = last_touchdown_ && now >= *last_touchdown_ && now - *last_touchdown_ < kPowerdownPause;
            if (!recent) {
                QueueSound(CatalogueId("TANK_POWERDOWN"), fx::Unpositioned(), now + kPowerdownDelay);
                last_powerdown_ = now;
                last_touchdown_ = now;
            }
            continue;
        }

        const Entity* entity =
            event.attached_id ? session.World().Find(static_cast<std::int32_t>(*event.attached_id)) : nullptr;
        // An event needs either its own position or a known attached entity; the event's position
        // wins when both exist.
        if (!event.position && entity == nullptr) continue;
        const EffectVector position = event.position ? fx::FromArray(*event.position) : fx::FromArray(entity->position);
        ++statistics_.effect_events;
        // The kind comes from the entity, else from extra_value if it fits a signed 32-bit int,
        // else it stays -1.
        std::int32_t kind = -1;
        if (entity != nullptr) {
            kind = entity->unit_kind;
        } else if (event.extra_value && *event.extra_value <= 0x7FFFFFFFu) {
            kind = static_cast<std::int32_t>(*event.extra_value);
        }

        if (event.kind == kEventExplosion) {
            SpawnExplosion(position, kind, 0, now, {}, false);
            continue;
        }
        // A fire event without a known entity falls through to EventSound, which has no sound for
        // type 5.
        if (event.kind == kEventFire && entity != nullptr) {
            ++statistics_.weapon_fires;
            const EffectVector muzzle = MuzzlePosition(session, *entity);
            // A missing value means weapon 0, the gun, which also marks the unit as firing.
            const std::int64_t weapon = event.value ? static_cast<std::int64_t>(*event.value) : 0;
            if (weapon == 0) {
                PlayGunFire(session, *entity, muzzle, now);
                firing_units_.insert(entity->id);
            } else {
                PlayWorldSound(WeaponLaunchSound(weapon), fx::At(muzzle));
                if (weapon == 8) QueueSound(CatalogueId("MISSILE_SCHWOOP"), fx::At(muzzle), now + kSchwoopDelay);
            }
            continue;
        }
        const bool scout = kind == fx::kKindScout;
        if (const std::string_view sound = EventSound(event.kind, scout); !sound.empty()) {
            PlayWorldSound(sound, fx::At(position));
        }
        // A scout's takeoff plays TANK_TAKEOFF from EventSound as well as SCOUT_TAKEOFF.
        if (event.kind == kEventTakeoff && scout) PlayWorldSound("SCOUT_TAKEOFF", fx::At(position));
        if (event.kind == kEventMiss || event.kind == kEventHit) {
            SpawnImpact(position, event.kind == kEventHit, now, session);
        } else if (event.kind == 2 || event.kind == 3) {
            AddSprite(position, "fire/1", 3.3f, now, 300, 0xFFFFD099u, true, {});
        }
    }
}

void Effects::ReplayPacket(const net::Packet& packet, GameSession& session, std::uint64_t now, bool audible) {
    // Playback never fills the connection's settings record: keep the
    // recording's own.
    if (const auto* settings = packet.Find<server::protocol::SessionSettings>()) replay_settings_ = *settings;
    // Seeding from the opcode and the time makes a replay of the same packet at the same time draw
    // the same random numbers.
    random_.seed(static_cast<std::uint32_t>(packet.opcode) ^ static_cast<std::uint32_t>(now));
    const float volume = audio_->MasterVolume();
    if (!audible) audio_->SetMasterVolume(0.0f);
    // Forces the active_ gate open so the replayed packet reaches every handler; it stays active
    // afterwards.
    SetActive(true);
    try {
        OnPacket(packet, session, now);
    } catch (...) {
        audio_->SetMasterVolume(volume);
        throw;
    }
    if (audible) return;
    // A silent replay stops the world sounds it started and drops the queued delayed sounds, so
    // none of them plays once the volume returns.
    audio_->StopWorldSounds();
    delayed_sounds_.clear();
    audio_->SetMasterVolume(volume);
}

void Effects::UpdateTint(GameSession& session, std::uint64_t now) {
    const assets::WorldAssets* world = session.Assets();
    const Entity* watched = session.World().Find(watched_unit_);
    ScreenTint::Fades fades;
    if (world != nullptr) {
        fades.hit_color = world->hit_fade_color;
        // Negative fade times from the assets are clamped to zero before the unsigned cast.
        fades.hit_time_ms = static_cast<std::uint32_t>(std::max(world->hit_fade_time_ms, 0));
        fades.death_color = world->dead_fade_color;
        fades.death_time_ms = static_cast<std::uint32_t>(std::max(world->dead_fade_time_ms, 0));
    }
    // Without a watched unit or without assets, the tint receives no health.
    const float* health = watched != nullptr && world != nullptr ? &watched->health : nullptr;
    screen_tint_.Update(now, health, fades);
}

void Effects::PlayAlerts(GameSession& session, std::uint64_t now) {
    // A new watched unit resets the health baseline to zero, so its first reading cannot trigger a
    // warning. It also frees the incoming slots and puts the tint at rest; ENTER_GAME plays only
    // when the new id is nonzero.
    if (session.OwnVehicleId() != watched_unit_) {
        watched_unit_ = session.OwnVehicleId();
        watched_health_ = 0.0f;
        FreeIncomingSlots();
        screen_tint_.PutAtRest();
        if (watched_unit_ != 0) PlayWorldSound("ENTER_GAME", fx::Unpositioned());
    }
    const Entity* watched = session.World().Find(watched_unit_);
    // When inactive, the watched unit still switches, but no alert plays.
    if (!active_ || watched == nullptr) return;
    if (watched->health < watched_health_ && watched->health < kHealthWarningBelow && now >= last_health_warning_ &&
        now - last_health_warning_ >= kHealthWarningPause) {
        PlayWorldSound("HEALTH_WARNING", fx::Unpositioned());
        last_health_warning_ = now;
    }
    // The baseline follows every call, so a warning needs a drop since the previous call.
    watched_health_ = watched->health;
    UpdateIncomingWarning(session, *watched, now);
}

void Effects::UpdateIncomingWarning(GameSession& session, const Entity& watched, std::uint64_t now) {
    const auto homingOnWatched = [&watched](const Entity* missile) {
        return missile != nullptr && IsHomingMissile(missile->unit_kind) && missile->stack_value == watched.id &&
               fx::IsLive(*missile);
    };
    // A slot is freed once its missile is gone, no longer live, or no longer homing on the watched
    // unit.
    for (IncomingSlot& slot : incoming_) {
        if (slot.unit_id != -1 && !homingOnWatched(session.World().Find(slot.unit_id))) slot = IncomingSlot{};
    }

    const EffectVector here = UnitPose(session, watched, now).position;
    const Entity* nearest = nullptr;
    float distance = std::numeric_limits<float>::infinity();
    // Picks the closest live homing missile aimed at the watched unit, measured between poses at
    // `now`.
    for (const auto& [id, entity] : session.World().Entities()) {
        if (!homingOnWatched(&entity)) continue;
        const float d = fx::Distance(UnitPose(session, entity, now).position, here);
        if (nearest == nullptr || d < distance) {
            nearest = &entity;
            distance = d;
        }
    }
    if (nearest == nullptr) return;

    // The missile keeps its slot if it has one. Otherwise it takes a free slot (id -1), or else
    // replaces the slot with the largest distance. A last beep of 0 lets the new slot beep at
    // once.
    auto slot = std::find_if(incoming_.begin(), incoming_.end(),
                             [&](const IncomingSlot& s) { return s.unit_id == nearest->id; });
    if (slot == incoming_.end()) {
        slot = std::find_if(incoming_.begin(), incoming_.end(), [](const IncomingSlot& s) { return s.unit_id == -1; });
        if (slot == incoming_.end()) {
            slot =
                std::max_element(incoming_.begin(), incoming_.end(),
                                 [](const IncomingSlot& a, const IncomingSlot& b) { return a.distance < b.distance; });
        }
        *slot = IncomingSlot{nearest->id, distance, 0};
    }
    slot->distance = distance;
    // The beeps quicken from about 1.6 s to 0.4 s as the missile closes in.
    const auto interval = std::max<std::uint64_t>(
        400, static_cast<std::uint64_t>(std::floor(std::min(distance, 2500.0f) * 1200.0f / 1900.0f)));
    // A clock earlier than the last beep gives no beep.
    if (now < slot->last_beep || now - slot->last_beep < interval) return;
    slot->last_beep = now;

    const EffectPose watchedPose = UnitPose(session, watched, now);
    const EffectVector missile = UnitPose(session, *nearest, now).position;
    // The sound is placed 4% of the way from the watched unit towards the missile.
    const EffectVector point = watchedPose.position + (missile - watchedPose.position) * 0.04f;
    // The offset is turned into the watched unit's own frame, so the sound stays attached as it
    // rotates.
    const EffectVector offset = fx::Rotation(watchedPose.orientation).Inverse(point - watchedPose.position);
    // Beyond 2500 the pitch stays at its lowest, as the interval does (the
    // factor would fall to nothing and below for missiles farther out).
    const float pitch = 1.0f + 0.6f * (833.3333f - std::min(distance, 2500.0f)) / 1666.6666f;
    audio_->PlayAttached("INCOMING", watched.id, fx::ToVector(offset), fx::ToVector(point), pitch);
}

}  // namespace quarrix::client
