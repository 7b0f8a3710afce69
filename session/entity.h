#pragma once
// One world object as the server last described it. Fields carry the update
// group that writes them (see WorldState::ApplyUpdate).

#include <array>
#include <cstdint>
#include <string>

#include "session/replica_track.h"

namespace quarrix::client {

using Vec3 = std::array<float, 3>;

// Update groups, by field-mask bit; index n is bit 1 << n.
inline constexpr std::uint32_t kGroupCount = 9;
inline constexpr std::uint32_t kPositionGroupBit = 0x2;

// What the server's updates wrote of an entity: everything but its replica
// track, so that a copy of it is a plain copy of values.
struct EntityFields {
    std::int32_t id = 0;
    std::int32_t unit_kind = -1;       // 0..37 (definition)
    std::int32_t definition_team = 0;  // names the shape (definition)
    std::int32_t team = 0;             // visibility and targeting (definition)
    std::int32_t cargo_value = -1;     // unit kind 19 (definition)
    std::int32_t status_value_1 = -1;  // the weapon set (status)
    std::int32_t status_value_2 = 0;   // the slot set (status)
    std::int32_t stack_value = 0;      // read by StackCount (link)
    std::int32_t status_optional_value = 0;
    float health = 1.0f;  // 0 or below: dead
    float energy = 1.0f;
    bool owned = false;                 // takes the own vehicle's collision group (definition)
    bool docked = false;                // from the session's dock state
    std::int32_t collision_group = -1;  // -1: none
    std::uint32_t last_sequence = 0;    // newest update that touched it; 0 none
    Vec3 position{};
    Vec3 orientation{};  // Euler angles
    Vec3 velocity{};
    Vec3 spin{};
    // Position, velocity, orientation and spin tolerances.
    std::array<Vec3, 4> tolerances{};
    std::array<std::uint32_t, 13> quantities{};
    std::uint64_t definition_value = 0;
    std::array<std::uint32_t, kGroupCount> group_sequences{};
    std::uint32_t written_mask = 0;   // groups written at least once
    std::int32_t status_value_3 = 0;  // the slot mask as read

    // Present in the world: its position group has been written.
    bool Present() const { return (written_mask & kPositionGroupBit) != 0; }
    // 0..3: a shield stack's count (tagged 0x5300 in the upper half of the
    // stack value), otherwise 1 while the health is above 0 and 0 after.
    std::int32_t StackCount() const;
};

struct Entity : EntityFields {
    ReplicaTrack track;

    // The track has a drawn pose (replica interpolation has started it).
    bool HasTrack() const { return track.Started(); }
    // The drawn position: the track's when it has one, else the stored one.
    Vec3 PositionAt(double renderTime) const;
    // The drawn Euler angles, chosen the same way.
    Vec3 OrientationAt(double renderTime) const;
    // The stored position when the position group was last written by that
    // update, else PositionAt.
    Vec3 PositionForUpdate(std::uint32_t sequence) const;
};

// UnitShapeName of the kind and definition team; a shield stack of 2 or 3
// gets "_stack" and the count.
std::string EntityShapeName(const EntityFields& entity);

}  // namespace quarrix::client
