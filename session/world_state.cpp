/*
 * Keeps the client's entity table in step with server messages that may arrive out of order.
 * ApplyUpdate first checks each update against the sequence window. It then writes each field
 * group of each record only when no newer sequence has already written that group, and feeds any
 * written motion groups into the entity's replica track. Deletes and hides both go through Remove,
 * which erases the entity and leaves a timed removal record; that record refuses older records,
 * and newer ones that lack a definition. ApplyOwnSpawn builds a synthetic update so the spawn
 * passes the same checks, AdvanceReplicas moves every track once per frame, and Clear empties all
 * state except the counters.
 */
#include "session/world_state.h"

#include <algorithm>
#include <iterator>

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

// Measured in local time. Expired records are pruned at the next accepted update; after that, only
// the definition requirement stops an old record from recreating the entity.
constexpr std::uint64_t kRemovalLifetimeMs = 10000;
// Caps one frame's weight in the smoothed delta: a 3000 ms stall adds at most 0.05 × 500 = 25 ms.
constexpr double kMaxSmoothedFrameMs = 500.0;
constexpr std::uint32_t kHardSyncBit = protocol::kEntityHardSync;
// Bits 0..4, which are the WriteGroup indices 0..4.
constexpr std::uint32_t kOwnSpawnMask = 0x1F;  // definition, position, velocity, orientation, spin
// Groups whose sequences a hard sync marks written: position, velocity, orientation, spin.
constexpr std::uint32_t kMotionGroups[] = {1, 2, 3, 4};

Vec3 Value(const protocol::QuantizedVector& v) {
    return v.value;
}

// Writes the fields of group `index` of the sub-record into the entity and
// the motion groups into the sample.
void WriteGroup(std::uint32_t index, const protocol::EntityRecord& record, Entity& entity, ReplicaSample& sample) {
    // Group 0 overwrites its fields unconditionally. In the other groups an absent optional field
    // keeps the entity's old value, although ApplyUpdate still marks the group written. Groups 1
    // to 4 also store the quantization step in tolerances[0..3]. Indices above 8 write nothing.
    switch (index) {
        case 0:  // definition
            entity.unit_kind = record.unit_kind;
            entity.definition_team = record.definition_team;
            entity.team = record.team;
            entity.cargo_value = record.cargo_value;
            entity.owned = record.docked;
            // The first value is the high half: {1, 2} packs to 0x0000000100000002.
            entity.definition_value = std::uint64_t{record.definition_values[0]} << 32 | record.definition_values[1];
            break;
        case 1:  // position
            if (record.position) {
                entity.position = Value(*record.position);
                entity.tolerances[0] = record.position->step;
                sample.position = entity.position;
                sample.has_position = true;
            }
            break;
        case 2:  // velocity
            if (record.velocity) {
                entity.velocity = Value(*record.velocity);
                entity.tolerances[1] = record.velocity->step;
                sample.velocity = entity.velocity;
                sample.has_velocity = true;
            }
            break;
        case 3:  // orientation
            if (record.orientation) {
                entity.orientation = Value(*record.orientation);
                entity.tolerances[2] = record.orientation->step;
                sample.orientation = entity.orientation;
                sample.has_orientation = true;
            }
            break;
        case 4:  // spin
            if (record.spin) {
                entity.spin = Value(*record.spin);
                entity.tolerances[3] = record.spin->step;
                sample.spin = entity.spin;
                sample.has_spin = true;
            }
            break;
        case 5:  // health
            if (record.health) entity.health = *record.health;
            break;
        case 6:  // weapon block
            entity.status_value_1 = record.weapon_set;
            entity.status_value_2 = static_cast<std::int32_t>(record.slot_set);
            entity.status_value_3 = static_cast<std::int32_t>(record.slot_mask);
            if (record.wide_value) entity.status_optional_value = static_cast<std::int32_t>(*record.wide_value);
            for (std::size_t slot = 0; slot < record.slot_values.size(); ++slot) {
                // Only slots that carry a value overwrite their quantity; the others keep their
                // previous count.
                if (record.slot_values[slot]) entity.quantities[slot] = *record.slot_values[slot];
            }
            break;
        case 7:  // energy
            if (record.energy) entity.energy = *record.energy;
            break;
        case 8:  // link
            if (record.link_value) entity.stack_value = static_cast<std::int32_t>(*record.link_value);
            break;
        default:
            break;
    }
}

}  // namespace

const Entity* WorldState::Find(std::int32_t id) const {
    const auto it = entities_.find(id);
    return it == entities_.end() ? nullptr : &it->second;
}

Entity* WorldState::Find(std::int32_t id) {
    const auto it = entities_.find(id);
    return it == entities_.end() ? nullptr : &it->second;
}

std::vector<std::int32_t> WorldState::ApplyUpdate(const protocol::Update& update, std::uint64_t nowMs) {
    std::vector<std::int32_t> reported;
    const std::uint32_t s = update.sequence;
    // An update the window does not see as newer is dropped whole, and each of its records counts
    // as stale. The clock gets no sample from it.
    if (!window_.IsNewer(s)) {
        counters_.stale_fields += update.entities.size();
        return reported;
    }
    clock_.AddSample(s, nowMs);
    // Pruning before the records are processed means an expired removal can no longer block this
    // update.
    std::erase_if(removals_, [nowMs](const auto& entry) { return entry.second.expiry_ms <= nowMs; });
    window_.Note(s);

    for (const protocol::EntityRecord& record : update.entities) {
        // Ids are 32-bit on the wire; the table keys them as signed values.
        const auto id = static_cast<std::int32_t>(record.id);
        const std::uint32_t mask = record.field_mask;
        // Refuses id 0 and wire ids of 2^31 or more, which turn negative after the cast.
        if (id <= 0) {
            ++counters_.unknown_deltas;
            continue;
        }
        // A removed id comes back only when this update is newer than the removal and carries a
        // definition. An older or equal sequence counts as stale; a newer one without a definition
        // counts as an unknown delta.
        if (const auto removal = removals_.find(id); removal != removals_.end()) {
            if (!IsSequenceNewer(s, removal->second.sequence)) {
                ++counters_.stale_fields;
                continue;
            }
            if ((mask & protocol::kEntityDefinition) == 0) {
                ++counters_.unknown_deltas;
                continue;
            }
            removals_.erase(removal);
        }
        auto found = entities_.find(id);
        const bool created = found == entities_.end();
        if (created) {
            // A partial delta for an id never defined cannot build an entity, so it is counted and
            // skipped.
            if ((mask & protocol::kEntityDefinition) == 0) {
                ++counters_.unknown_deltas;
                continue;
            }
            Entity fresh;
            fresh.id = id;
            found = entities_.emplace(id, std::move(fresh)).first;
            ++counters_.definitions;
        }
        Entity& entity = found->second;
        ReplicaSample sample;
        sample.time = clock_.ServerTime(s);
        bool changed = false;
        bool definitionApplied = false;
        // Each group is checked on its own. If position was written at 105 and this record at 103
        // holds position and health, position counts one stale field while health may still be
        // written.
        for (std::uint32_t index = 0; index < kGroupCount; ++index) {
            const std::uint32_t bit = 1u << index;
            if ((mask & bit) == 0) continue;
            if ((entity.written_mask & bit) != 0 && IsSequenceNewer(entity.group_sequences[index], s)) {
                ++counters_.stale_fields;
                continue;
            }
            entity.written_mask |= bit;
            entity.group_sequences[index] = s;
            changed = true;
            WriteGroup(index, record, entity, sample);
            definitionApplied |= index == 0;
        }
        if (definitionApplied) {
            // If the own entity is known, a docked entity joins its collision group and any other
            // entity gets -1. If it is not known, only a newly created entity is given -1, and an
            // existing one keeps its group.
            if (const Entity* own = Find(window_.own_entity); own != nullptr && window_.own_entity > 0) {
                entity.collision_group = record.docked ? own->collision_group : -1;
            } else if (created) {
                entity.collision_group = -1;
            }
        }
        // This advances even when every group was stale, because it tracks the newest sequence
        // that named the entity.
        if (entity.last_sequence == 0 || IsSequenceNewer(s, entity.last_sequence)) entity.last_sequence = s;
        // A hard sync applies only when this update is the entity's newest. It zeroes velocity and
        // spin but keeps the position, and it stamps all four motion groups with s, so
        // later-arriving older motion deltas are refused.
        if ((mask & kHardSyncBit) != 0 && s == entity.last_sequence) {
            sample.reset = true;
            entity.velocity = {};
            entity.spin = {};
            for (const std::uint32_t index : kMotionGroups) {
                entity.written_mask |= 1u << index;
                entity.group_sequences[index] = s;
            }
            changed = true;
        }
        // A record that touches no motion group, and is no reset, leaves the track alone.
        if (sample.reset || sample.HasComponent()) entity.track.InsertSample(sample);
        if (changed) {
            ++counters_.entity_updates;
            if (record.report) reported.push_back(id);
        }
    }
    return reported;
}

void WorldState::Remove(std::uint32_t sequence, std::uint32_t wireId, std::uint64_t nowMs) {
    const auto id = static_cast<std::int32_t>(wireId);
    // A sequence the window does not see as newer is ignored, so no removal record is made for it.
    if (window_.IsNewer(sequence)) {
        const auto found = entities_.find(id);
        // An entity already updated by a sequence newer than this removal survives, and the
        // removal counts as stale.
        if (found != entities_.end() && IsSequenceNewer(found->second.last_sequence, sequence)) {
            ++counters_.stale_fields;
            return;
        }
        if (found != entities_.end()) entities_.erase(found);
        const auto removal = removals_.find(id);
        // A removal record is made even for an id not in the table. An existing record is
        // replaced, and its expiry renewed, only by a newer removal.
        if (removal == removals_.end() || IsSequenceNewer(sequence, removal->second.sequence)) {
            removals_[id] = {sequence, nowMs + kRemovalLifetimeMs};
        }
        window_.Note(sequence);
    }
}

void WorldState::ApplyDeletes(const protocol::EntitiesRemoved& removed, std::uint64_t nowMs) {
    for (const protocol::RemovedEntity& entry : removed.entities) {
        Remove(removed.sequence, entry.id, nowMs);
        // Counted once per entry, even when Remove ignored it.
        ++counters_.deletes;
    }
}

void WorldState::ApplyHides(const protocol::IdGroup& hidden, std::uint64_t nowMs) {
    for (const std::uint32_t id : hidden.ids) {
        Remove(hidden.value, id, nowMs);
        ++counters_.hides;
    }
}

// The synthetic record has the definition and all four motion groups, default quantization steps,
// zero velocity and spin, and cargo -1. Because it passes through ApplyUpdate, a stale spawn
// sequence creates nothing, so Find fails and own_entity keeps its old value. The collision group
// chosen inside ApplyUpdate uses the previous own entity, and the line below overwrites it.
void WorldState::ApplyOwnSpawn(const protocol::OwnSpawn& spawn, std::uint64_t nowMs) {
    protocol::Update update;
    update.sequence = spawn.sequence;
    protocol::EntityRecord& record = update.entities.emplace_back();
    record.id = spawn.vehicle_id;
    record.field_mask = kOwnSpawnMask;
    record.unit_kind = static_cast<std::int32_t>(spawn.unit_kind);
    record.definition_team = static_cast<std::int32_t>(spawn.team);
    record.team = static_cast<std::int32_t>(spawn.team);
    record.cargo_value = -1;
    record.position = protocol::QuantizedVector{spawn.position, {}};
    record.orientation = protocol::QuantizedVector{spawn.orientation, {}};
    record.velocity = protocol::QuantizedVector{};
    record.spin = protocol::QuantizedVector{};
    ApplyUpdate(update, nowMs);
    const auto id = static_cast<std::int32_t>(spawn.vehicle_id);
    if (Entity* entity = Find(id)) {
        window_.own_entity = id;
        entity->collision_group = id;
    }
}

void WorldState::Clear(bool keep) {
    // Keeps own_entity and the counters. Without keep, or before any sequence is known, the window
    // forgets its whole history.
    if (keep && window_.newest_known) {
        window_.reset = window_.newest;
        window_.reset_known = true;
    } else {
        window_.newest = 0;
        window_.reset = 0;
        window_.newest_known = false;
        window_.reset_known = false;
    }
    entities_.clear();
    removals_.clear();
    // With a fresh clock and previous_clock_known_ false, the next AdvanceReplicas uses a frame
    // delta of 0.
    clock_ = InterpolationClock();
    render_time_ = 0.0;
    previous_clock_ = 0.0;
    previous_clock_known_ = false;
    smoothed_frame_ms_ = 0.0;
    ++clear_count_;
}

double WorldState::AdvanceReplicas(std::uint64_t nowMs, std::int32_t ownerId) {
    const double b = clock_.Advance(nowMs);
    // The delta is measured on the render clock, so it is 0 on the first call after construction
    // or Clear.
    const double c = previous_clock_known_ ? b - previous_clock_ : 0.0;
    for (auto& [id, entity] : entities_) {
        if (id == ownerId) {
            // The owner's track is replaced by an empty one on every frame.
            entity.track = ReplicaTrack();
        } else {
            entity.track.Advance(b, c, smoothed_frame_ms_, -1.0);
        }
    }
    previous_clock_ = b;
    previous_clock_known_ = true;
    render_time_ = b;
    // The tracks above received the previous smoothed value, because the smoothing is updated
    // after the loop. Example: a smoothed value of 16 ms and a 20 ms frame give 0.95 × 16 + 0.05 ×
    // 20 = 16.2.
    smoothed_frame_ms_ = 0.95 * smoothed_frame_ms_ + 0.05 * std::min(c, kMaxSmoothedFrameMs);
    return smoothed_frame_ms_;
}

// Returns false for ids of 0 or below, for a sequence the window sees as stale once a reset is
// known, and for an entity still in the table. With no removal record it returns true; with one,
// it returns true only when the sequence is newer than the removal.
bool WorldState::IsGoneAt(std::int32_t id, std::uint32_t sequence) const {
    if (id <= 0) return false;
    if (window_.reset_known && !window_.IsNewer(sequence)) return false;
    if (entities_.contains(id)) return false;
    const auto removal = removals_.find(id);
    if (removal == removals_.end()) return true;
    return IsSequenceNewer(sequence, removal->second.sequence);
}

}  // namespace quarrix::client
