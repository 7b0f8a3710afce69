#pragma once
// The records of the server messages that carry the state later messages are
// read against: game settings (opcode 36), entity updates (14, 15), the
// own-vehicle spawn (24) and the physics session record (86). Their readers are
// not built yet; until they are, these opcodes reach the caller as RawMessage
// and the records below stay empty. The quantiser table (opcode 50) is in
// quantizer.h.

#include <array>
#include <cstdint>

namespace quarrix::server::protocol {

inline constexpr std::uint32_t kWeaponSetCount = 4;
inline constexpr std::uint32_t kWeaponSlotCount = 13;

struct WeaponSlotRow {
    // Byte 0: the slot exists for its weapon set. Bytes 1..4 say which parts of
    // an entity weapon block and of the raw slot masks the slot takes part in.
    std::array<std::uint8_t, 5> bytes{};
    bool operator==(const WeaponSlotRow&) const = default;
};

// Opcode 36.
struct SessionSettings {
    std::array<WeaponSlotRow, kWeaponSetCount * kWeaponSlotCount> weapon_slots{};  // set × 13 + slot
    bool operator==(const SessionSettings&) const = default;
};

// Opcodes 14 and 15.
struct Update {
    bool operator==(const Update&) const = default;
};

// Opcode 24.
struct OwnSpawn {
    bool operator==(const OwnSpawn&) const = default;
};

// Opcode 86.
struct PhysicsSessionRecord {
    bool operator==(const PhysicsSessionRecord&) const = default;
};

}  // namespace quarrix::server::protocol
