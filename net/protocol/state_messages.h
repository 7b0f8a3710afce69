#pragma once
// The records of the server messages that carry the state later messages are
// read against, or the bulk of the world's motion: game settings (opcode 36),
// entity updates (14, 15), the own-vehicle spawn (24) and the physics session
// record (86). The quantiser table (opcode 50) is in quantizer.h.
//
// Several consumers read the settings record under their own names; where two
// readings describe the same bits the record keeps one field and its comment
// gives the other reading. Widths are in bits; "16.16" fields are held as floats.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "physics/physics_session_record.h"

namespace quarrix::server::protocol {

inline constexpr std::uint32_t kWeaponSetCount = 4;
inline constexpr std::uint32_t kWeaponSlotCount = 13;
inline constexpr std::uint32_t kSettingsUnitKindCount = 39;  // unit kinds 0..38
inline constexpr std::uint32_t kMaxSupportJetsPerList = 128;

// The five bytes of a weapon slot row. Bytes 1..4 take effect only for a slot
// that is available.
enum WeaponSlotByte : std::size_t {
    kSlotAvailable = 0,     // the slot exists for its weapon set
    kSlotHasValue = 1,      // an entity weapon block carries a per-slot value
    kSlotHasSetBit = 2,     // an entity weapon block carries a per-slot bit (the slot set)
    kSlotInRawMask = 3,     // counted in the raw slot masks; effects read it as "slot enabled"
    kSlotHasWideValue = 4,  // an entity weapon block carries a per-slot 32-bit value
};

// Row set × 13 + slot: five bytes (8 each), one 16.16, five 32-bit values,
// four 16.16.
struct WeaponSlotRow {
    std::array<std::uint8_t, 5> bytes{};  // indexed by WeaponSlotByte
    float real = 0.0f;
    // [0]: the gun's refire interval in ms (read from slot 0 of a set).
    std::array<std::int32_t, 5> integers{};
    // The aiming and spread inputs of a shot's launch; [3] is the aim factor.
    std::array<float, 4> launch_values{};
    bool operator==(const WeaponSlotRow&) const = default;
};

// One per unit kind 0..38: 16.16, 16.16, 32.
struct UnitKindRow {
    // The interface reads it as the kind's build time in minutes (0 or less:
    // not buildable; for kind 14 the bombardment time).
    float build_minutes = 0.0f;
    float second_value = 0.0f;
    std::int32_t hit_points = 0;  // full hit points; shown as hit points × health
    bool operator==(const UnitKindRow&) const = default;
};

// Two rows, tank then scout: 16.16, 16.16, 32, 32, 16.16, 16.16, 16.16, 32, 32.
// The session reads the first four as the own vehicle's impact sound limits;
// the mods read the row as the vehicle's jet block (the first four as "a
// triple and a 32-bit value", then the names below).
struct ImpactSoundRow {
    float hard_threshold = 0.0f;
    float minimum_change = 0.0f;
    std::uint32_t hard_cooldown_ms = 0;
    std::uint32_t light_cooldown_ms = 0;
    float jet_factor = 0.0f;
    float minimum_jet = 0.0f;
    float jet_response = 0.0f;
    std::uint32_t raw_bits = 0;
    std::int32_t maximum_fuel = 0;
    bool operator==(const ImpactSoundRow&) const = default;
};

// One entry of a point table: two points and a 32-bit value. The point tables
// are the vehicles' support-jet lists: a jet's position and thrust direction
// in the vehicle's frame and its flag.
struct SupportJetEntry {
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
    std::uint32_t flag = 0;
    bool operator==(const SupportJetEntry&) const = default;
};

// Count (32, taken as signed, 0..128), the entries, then one 16.16.
struct SupportJetList {
    std::vector<SupportJetEntry> jets{};
    float trailing_value = 0.0f;
    bool operator==(const SupportJetList&) const = default;
};

// The Tank's seven closing reals: the movement tuning the mods apply
// (move_adjust serves for backward_adjust too).
struct TankMovementValues {
    float turn_adjust = 0.0f;
    float move_adjust = 0.0f;
    float strafe_adjust = 0.0f;
    float maximum_velocity = 0.0f;
    float low_fuel_level = 0.0f;
    float maximum_altitude = 0.0f;
    float gravity_percent = 0.0f;
    bool operator==(const TankMovementValues&) const = default;
};

// The Scout's nine closing reals.
struct ScoutMovementValues {
    float turn_adjust = 0.0f;
    float move_adjust = 0.0f;
    float backward_adjust = 0.0f;
    float strafe_adjust = 0.0f;
    float maximum_velocity = 0.0f;
    float low_fuel_level = 0.0f;
    float maximum_altitude = 0.0f;
    float speed_height_pickup = 0.0f;
    float gravity_percent = 0.0f;
    bool operator==(const ScoutMovementValues&) const = default;
};

// Opcode 36, fields in wire order. Values the consumers use while no record
// has arrived (respawn delay 60 s, gravity 160) are theirs, not this record's.
struct SessionSettings {
    std::uint8_t header = 0;
    // [0]: respawn delay in seconds; [2]: the scout beam length.
    std::array<float, 5> first_reals{};
    std::array<std::int32_t, 3> first_integers{};
    float gravity = 0.0f;  // debris effects; the mods' Tank and Scout gravity tuning
    // [0]: the warp height above the ground.
    std::array<std::int32_t, 2> integers{};
    float real = 0.0f;
    std::array<float, 10> real_list{};
    float targeting_range = 0.0f;  // largest distance at which hostiles can be targeted
    // [0]: the friendly-fire flag.
    std::array<std::uint8_t, 2> two_bytes{};
    std::array<WeaponSlotRow, kWeaponSetCount * kWeaponSlotCount> weapon_slots{};  // set × 13 + slot
    std::array<UnitKindRow, kSettingsUnitKindCount> unit_kinds{};
    std::array<ImpactSoundRow, 2> impact_sounds{};  // [0] tank, [1] scout
    // Tank of team 1, Tank of team 2, Scout of team 1, Scout of team 2.
    std::array<SupportJetList, 4> support_jet_lists{};
    TankMovementValues tank_movement{};
    ScoutMovementValues scout_movement{};
    std::array<float, 11> closing_reals{};

    const WeaponSlotRow& Slot(std::uint32_t set, std::uint32_t slot) const {
        return weapon_slots[set * kWeaponSlotCount + slot];
    }
    bool operator==(const SessionSettings&) const = default;
};

// The own vehicle's status, inside updates and the spawn. When present is
// false nothing else was read.
//
//   present (1) | weapon set (Q1 wide) | health (Q5) | energy (Q8) |
//   slot mask (one bit per available slot of the set with byte 3) |
//   [Q13 value: slot 4 available] | [Q14 value: slot 1 available]
struct OwnVehicleBlock {
    bool present = false;
    std::uint32_t weapon_set = 0;
    std::uint32_t slot_mask = 0;  // raw, as read; see IsWeaponSlotSelected
    float health = 0.0f;
    float energy = 0.0f;  // the fuel fraction
    float first_weapon_value = 0.0f;   // the HUD's pulse cannon charge (slot 4 is the pulse cannon)
    float second_weapon_value = 0.0f;  // the HUD's repair charge (slot 1 is the scout's repair beam)
    bool operator==(const OwnVehicleBlock&) const = default;
};

// A quantised vector of a sub-record and the resolution of each component.
struct QuantizedVector {
    std::array<float, 3> value{};
    std::array<float, 3> step{};
    bool operator==(const QuantizedVector&) const = default;
};

// Field-mask bits of an entity sub-record, read in this order.
enum EntityFieldBit : std::uint32_t {
    kEntityDefinition = 0x1,
    kEntityPosition = 0x2,
    kEntityVelocity = 0x4,
    kEntityOrientation = 0x8,
    kEntitySpin = 0x10,
    kEntityHealth = 0x20,
    kEntityWeapons = 0x40,
    kEntityEnergy = 0x80,
    kEntityLink = 0x100,
    kEntityHardSync = 0x200,  // no data: the session treats it as a hard synchronisation
};

inline constexpr std::int32_t kUnitKindCargo = 19;      // carries a cargo value (Q4 wide)
inline constexpr std::int32_t kUnitKindTwoValues = 37;  // carries two 32-bit values

// One entity of an update:
//
//   id (32) | report (1) | field mask (10) | group selector (Q0 wide) |
//   0x1:   unit kind (Q2 wide), definition team, team (Q3 wide each),
//          [kind 37: two values (32 each)], [kind 19: cargo value (Q4 wide)],
//          docked flag (1)
//   0x2..0x10: position, velocity, orientation angles, spin: vectors with
//          quantisers 16..19 of group g (g = selector when 0..2, else 0)
//   0x20:  health (Q5) | 0x40: weapon block | 0x80: energy (Q8) | 0x100: link (32)
//
// The weapon block: weapon set (Q1 wide), then for each of row bytes 1..4 a
// mask with one bit per available slot of the set that has the byte (lowest
// bit for the lowest such slot): byte 1 is followed by a value (Q7 wide) for
// each set bit, byte 2 fills the slot set, byte 3 is kept as read, and byte 4
// is followed by a 32-bit value for each set bit, of which only that of set 1,
// slot 1 is kept.
struct EntityRecord {
    std::uint32_t id = 0;
    bool report = false;  // the session asks the server for the changed entities that carry it
    std::uint32_t field_mask = 0;
    std::uint32_t group_selector = 0;
    std::int32_t unit_kind = -1;
    std::int32_t definition_team = -1;
    std::int32_t team = -1;
    std::array<std::uint32_t, 2> definition_values{};  // unit kind 37 only
    std::int32_t cargo_value = -1;                     // unit kind 19 only; the entity's stack value
    bool docked = false;                               // the session reads it as the owned flag
    std::optional<QuantizedVector> position{};
    std::optional<QuantizedVector> velocity{};
    std::optional<QuantizedVector> orientation{};  // Euler angles
    std::optional<QuantizedVector> spin{};
    std::optional<float> health{};
    std::int32_t weapon_set = -1;
    std::array<std::optional<std::uint32_t>, kWeaponSlotCount> slot_values{};  // the per-slot quantities
    std::uint32_t slot_set = 0;                                                // bit n = slot n
    std::uint32_t slot_mask = 0;                                               // raw, as read; see IsWeaponSlotSelected
    std::optional<std::uint32_t> wide_value{};  // the 32-bit value of weapon set 1, slot 1
    std::optional<float> energy{};
    std::optional<std::uint32_t> link_value{};
    bool operator==(const EntityRecord&) const = default;
};

// Opcodes 14 and 15:
//
//   [opcode 15: leading value (32)] | sequence (32) | own-vehicle block |
//   count (8) | count entity sub-records |
//   [long form, only when 128 bits or more remain: "QPR1" (32), server tick,
//    acknowledged control sequence, tick of the acknowledged control (32 each)]
struct Update {
    std::optional<std::uint32_t> leading_value{};
    std::uint32_t sequence = 0;
    OwnVehicleBlock own_vehicle{};
    std::vector<EntityRecord> entities{};
    std::optional<std::uint32_t> server_tick{};
    std::optional<std::int32_t> acknowledged_control_sequence{};
    std::optional<std::uint32_t> acknowledged_control_tick{};
    bool operator==(const Update&) const = default;
};

// Opcode 24: sequence (32), own-vehicle block, unit kind (32), vehicle id (32),
// team (8), position and orientation angles (three 16.16 each).
struct OwnSpawn {
    std::uint32_t sequence = 0;
    OwnVehicleBlock own_vehicle{};
    std::uint32_t unit_kind = 0;
    std::uint32_t vehicle_id = 0;  // the new own vehicle
    std::uint32_t team = 0;
    std::array<float, 3> position{};
    std::array<float, 3> orientation{};  // Euler angles
    bool operator==(const OwnSpawn&) const = default;
};

// Opcode 86: the physics library's record (tick, parameter sets, support jets).
using client::net::PhysicsSessionRecord;

// The slots 0..12 of a weapon set that are available and have the given row
// byte set, as a 13-bit set (bit n = slot n). The set must be 0..3.
std::uint32_t CountedWeaponSlots(const SessionSettings& settings, std::uint32_t set, WeaponSlotByte byte);

// Whether a raw slot mask (own-vehicle block or entity weapon block) selects
// the slot: the mask's bits belong, lowest first, to the available slots of the
// set that have row byte 3. False without settings, for a set above 3 and for
// a slot that has no bit.
bool IsWeaponSlotSelected(const std::optional<SessionSettings>& settings, std::uint32_t set, std::uint32_t slot,
                          std::uint32_t mask);
// The same for settings held elsewhere (null: none).
bool IsWeaponSlotSelected(const SessionSettings* settings, std::uint32_t set, std::uint32_t slot, std::uint32_t mask);

}  // namespace quarrix::server::protocol

namespace quarrix::client::net {
using server::protocol::OwnSpawn;
using server::protocol::Update;
}  // namespace quarrix::client::net
