#pragma once
// The entity table: entities by id, updated group by group with the sequence
// of the update that wrote each group, so that an older update never
// overwrites newer data even when updates arrive out of order. Removed
// entities are remembered for 10 s so that a late update cannot bring them
// back. Nothing here throws: refused data is counted.

#include <cstdint>
#include <map>
#include <vector>

#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"
#include "session/entity.h"
#include "session/replica_track.h"
#include "session/sequence.h"

namespace quarrix::client {

// What the table refused or did; the state dump writes them under these names.
struct WorldCounters {
    std::uint64_t definitions = 0;
    std::uint64_t entity_updates = 0;
    std::uint64_t stale_fields = 0;
    std::uint64_t unknown_deltas = 0;
    std::uint64_t hides = 0;
    std::uint64_t deletes = 0;
};

struct RemovalRecord {
    std::uint32_t sequence = 0;
    std::uint64_t expiry_ms = 0;  // local time
};

class WorldState {
public:
    // Applies an entity-state update received at local time nowMs; returns
    // the ids of the changed entities whose sub-record asked to be reported.
    std::vector<std::int32_t> ApplyUpdate(const server::protocol::Update& update, std::uint64_t nowMs);
    void ApplyDeletes(const server::protocol::EntitiesRemoved& removed, std::uint64_t nowMs);
    // The group's value is the sequence of the hide.
    void ApplyHides(const server::protocol::IdGroup& hidden, std::uint64_t nowMs);
    // The own vehicle's spawn as an update of its definition and motion; the
    // spawned entity becomes the own entity, in a collision group of its own.
    void ApplyOwnSpawn(const server::protocol::OwnSpawn& spawn, std::uint64_t nowMs);

    // Empties the table. With keep (a world change) every update up to the
    // newest one applied stays stale.
    void Clear(bool keep);
    // An update with this sequence for the id is about an entity removed
    // before it (not about one never seen, and not a stale one).
    bool IsGoneAt(std::int32_t id, std::uint32_t sequence) const;

    const std::map<std::int32_t, Entity>& Entities() const { return entities_; }
    std::map<std::int32_t, Entity>& Entities() { return entities_; }
    const Entity* Find(std::int32_t id) const;
    Entity* Find(std::int32_t id);
    const std::map<std::int32_t, RemovalRecord>& Removals() const { return removals_; }
    const SequenceWindow& Window() const { return window_; }
    const WorldCounters& Counters() const { return counters_; }
    std::uint64_t ClearCount() const { return clear_count_; }
    InterpolationClock& Clock() { return clock_; }
    const InterpolationClock& Clock() const { return clock_; }
    // The render clock's value at the last AdvanceReplicas.
    double RenderTime() const { return render_time_; }
    // Once per frame: moves the render clock to the local time nowMs and
    // every replica track along it; the owner's entity, drawn from the
    // prediction, keeps an empty track. Returns the smoothed frame delta (ms).
    double AdvanceReplicas(std::uint64_t nowMs, std::int32_t ownerId);
    double SmoothedFrameDelta() const { return smoothed_frame_ms_; }

private:
    void Remove(std::uint32_t sequence, std::uint32_t id, std::uint64_t nowMs);

    std::map<std::int32_t, Entity> entities_;
    std::map<std::int32_t, RemovalRecord> removals_;
    SequenceWindow window_;
    WorldCounters counters_;  // survive Clear
    std::uint64_t clear_count_ = 0;
    InterpolationClock clock_;
    double render_time_ = 0.0;
    double previous_clock_ = 0.0;
    bool previous_clock_known_ = false;
    double smoothed_frame_ms_ = 0.0;
};

}  // namespace quarrix::client
