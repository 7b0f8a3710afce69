/*
 * Decodes the server's state messages from a BitReader: the settings record, the own-vehicle
 * block, entity records, and the updates and spawns built from them. The settings record is read
 * field by field in a fixed order with no field mask, so any change to the order shifts every
 * later value. Weapon data depends on the last settings record, because CountedWeaponSlots decides
 * which slots have bits on the wire, and the same bytes decode differently under different
 * settings. Widths and scales come from the supplied quantiser table, which must match the one the
 * message was encoded with.
 */
#include "net/protocol/state_message_reader.h"

#include <bit>
#include <cstddef>

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {

// Quantiser entries whose widths or scales the state messages use.
constexpr std::size_t kQuantizerGroupSelector = 0;
constexpr std::size_t kQuantizerWeaponSet = 1;
constexpr std::size_t kQuantizerUnitKind = 2;
constexpr std::size_t kQuantizerTeam = 3;
constexpr std::size_t kQuantizerCargo = 4;
constexpr std::size_t kQuantizerHealth = 5;
constexpr std::size_t kQuantizerSlotValue = 7;
constexpr std::size_t kQuantizerEnergy = 8;
constexpr std::size_t kQuantizerFirstWeaponValue = 13;
constexpr std::size_t kQuantizerSecondWeaponValue = 14;
// A vector group is four consecutive quantiser entries from kQuantizerPosition, so group g's
// position entry is kQuantizerPosition + 4 * g and its spin entry is three past that.
constexpr std::size_t kVectorGroupWidth = 4;  // position, velocity, angles, spin
constexpr std::uint32_t kVectorGroupCount = 3;

constexpr std::uint32_t kFieldMaskBits = 10;
constexpr std::uint32_t kLongFormMagic = 0x51505231;  // "QPR1"
// Four 32-bit words: the magic, the server tick and the acknowledged control sequence and tick.
constexpr std::uint64_t kLongFormBits = 4 * 32;
constexpr std::uint32_t kFirstWeaponValueSlot = 4;
constexpr std::uint32_t kSecondWeaponValueSlot = 1;
// Only set 1, slot 1 keeps its wide value; every other wide value is read and dropped.
constexpr std::uint32_t kKeptWideValueSet = 1;
constexpr std::uint32_t kKeptWideValueSlot = 1;

// A plain field as wide as the entry's code_bits.
std::uint32_t ReadCodeWide(BitReader& reader, const QuantizerTable& quantizers, std::size_t entry) {
    return reader.Read(quantizers[entry].code_bits);
}

// A weapon set read from the wire must name one of the four sets, and slots
// can only be counted once a settings record has arrived.
const SessionSettings& SettingsForWeaponSet(const std::optional<SessionSettings>& settings, std::uint32_t set) {
    // The set is checked first, so an out-of-range set reports a range error even when no settings
    // have arrived; Slot(set, ...) is never reached with a bad set.
    if (set >= kWeaponSetCount) ThrowDecodeError(CodecText::WeaponSlotRange);
    if (!settings) ThrowDecodeError(CodecText::WeaponDataBeforeSettings);
    return *settings;
}

bool IsAvailable(const SessionSettings& settings, std::uint32_t set, std::uint32_t slot) {
    return settings.Slot(set, slot).bytes[kSlotAvailable] != 0;
}

// Calls visit(slot) for each counted slot whose bit is set in a mask read
// with one bit per counted slot; returns the mask as read.
template <typename Visit>
std::uint32_t ReadSlotMask(BitReader& reader, std::uint32_t countedSlots, Visit&& visit) {
    // The mask has one bit per counted slot, with no bits for gaps. For countedSlots 0b1011 it
    // reads 3 bits, and mask bits 0, 1 and 2 stand for slots 0, 1 and 3. With no counted slots it
    // reads zero bits.
    const std::uint32_t mask = reader.Read(static_cast<std::uint32_t>(std::popcount(countedSlots)));
    std::uint32_t bit = 0;
    for (std::uint32_t slot = 0; slot < kWeaponSlotCount; ++slot) {
        if ((countedSlots & (1u << slot)) == 0) continue;
        if ((mask >> bit) & 1u) visit(slot);
        // The bit index advances only on counted slots, which is what packs the mask.
        ++bit;
    }
    return mask;
}

void ReadWeaponBlock(BitReader& reader, const QuantizerTable& quantizers,
                     const std::optional<SessionSettings>& maybeSettings, EntityRecord& record) {
    const std::uint32_t set = ReadCodeWide(reader, quantizers, kQuantizerWeaponSet);
    const SessionSettings& settings = SettingsForWeaponSet(maybeSettings, set);
    record.weapon_set = static_cast<std::int32_t>(set);

    // The four masks come in a fixed order (values, set bits, raw mask, wide values), each counted
    // over its own slot byte. Swapping any two desynchronises every field after them.
    ReadSlotMask(reader, CountedWeaponSlots(settings, set, kSlotHasValue), [&](std::uint32_t slot) {
        record.slot_values[slot] = ReadCodeWide(reader, quantizers, kQuantizerSlotValue);
    });
    ReadSlotMask(reader, CountedWeaponSlots(settings, set, kSlotHasSetBit),
                 [&](std::uint32_t slot) { record.slot_set |= 1u << slot; });
    // The packed mask is stored as read; IsWeaponSlotSelected later unpacks a slot's bit by rank.
    record.slot_mask = ReadSlotMask(reader, CountedWeaponSlots(settings, set, kSlotInRawMask), [](std::uint32_t) {});
    ReadSlotMask(reader, CountedWeaponSlots(settings, set, kSlotHasWideValue), [&](std::uint32_t slot) {
        // The value is read even when it is dropped so the reader still moves past its 32 bits.
        const std::uint32_t value = reader.ReadU32();
        if (set == kKeptWideValueSet && slot == kKeptWideValueSlot) record.wide_value = value;
    });
}

std::optional<QuantizedVector> ReadVector(BitReader& reader, const Quantizer& q) {
    QuantizedVector vector;
    // ReadQuantizedVector fills step through the pointer, and the returned optional is always
    // engaged.
    vector.value = reader.ReadQuantizedVector(q, &vector.step);
    return vector;
}

}  // namespace

SessionSettings ReadSessionSettings(BitReader& reader) {
    SessionSettings s;
    s.header = reader.ReadU8();
    for (float& value : s.first_reals) value = reader.ReadFixed();
    for (std::int32_t& value : s.first_integers) value = reader.ReadS32();
    s.gravity = reader.ReadFixed();
    for (std::int32_t& value : s.integers) value = reader.ReadS32();
    s.real = reader.ReadFixed();
    for (float& value : s.real_list) value = reader.ReadFixed();
    s.targeting_range = reader.ReadFixed();
    for (std::uint8_t& value : s.two_bytes) value = reader.ReadU8();
    // Each row reads its bytes, one real, its integers and then its launch values, in that order.
    for (WeaponSlotRow& row : s.weapon_slots) {
        for (std::uint8_t& byte : row.bytes) byte = reader.ReadU8();
        row.real = reader.ReadFixed();
        for (std::int32_t& value : row.integers) value = reader.ReadS32();
        for (float& value : row.launch_values) value = reader.ReadFixed();
    }
    for (UnitKindRow& row : s.unit_kinds) {
        row.build_minutes = reader.ReadFixed();
        row.second_value = reader.ReadFixed();
        row.hit_points = reader.ReadS32();
    }
    for (ImpactSoundRow& row : s.impact_sounds) {
        row.hard_threshold = reader.ReadFixed();
        row.minimum_change = reader.ReadFixed();
        row.hard_cooldown_ms = reader.ReadU32();
        row.light_cooldown_ms = reader.ReadU32();
        row.jet_factor = reader.ReadFixed();
        row.minimum_jet = reader.ReadFixed();
        row.jet_response = reader.ReadFixed();
        row.raw_bits = reader.ReadU32();
        row.maximum_fuel = reader.ReadS32();
    }
    for (SupportJetList& list : s.support_jet_lists) {
        // The count is read through ReadBounded with kMaxSupportJetsPerList before the vector is
        // resized to it.
        const std::uint32_t count = reader.ReadBounded(kMaxSupportJetsPerList);
        list.jets.resize(count);
        for (SupportJetEntry& jet : list.jets) {
            jet.position = reader.ReadFixedVector();
            jet.direction = reader.ReadFixedVector();
            jet.flag = reader.ReadU32();
        }
        list.trailing_value = reader.ReadFixed();
    }
    TankMovementValues& tank = s.tank_movement;
    // The pointer list fixes the wire order of the tank values apart from struct layout. The scout
    // list differs by backward_adjust and speed_height_pickup, so the two are not interchangeable.
    for (float* value : {&tank.turn_adjust, &tank.move_adjust, &tank.strafe_adjust, &tank.maximum_velocity,
                         &tank.low_fuel_level, &tank.maximum_altitude, &tank.gravity_percent}) {
        *value = reader.ReadFixed();
    }
    ScoutMovementValues& scout = s.scout_movement;
    for (float* value :
         {&scout.turn_adjust, &scout.move_adjust, &scout.backward_adjust, &scout.strafe_adjust, &scout.maximum_velocity,
          &scout.low_fuel_level, &scout.maximum_altitude, &scout.speed_height_pickup, &scout.gravity_percent}) {
        *value = reader.ReadFixed();
    }
    for (float& value : s.closing_reals) value = reader.ReadFixed();
    return s;
}

OwnVehicleBlock ReadOwnVehicleBlock(BitReader& reader, const QuantizerTable& quantizers,
                                    const std::optional<SessionSettings>& maybeSettings) {
    OwnVehicleBlock block;
    block.present = reader.Read(1) != 0;
    // A 0 presence bit ends the block, and every other field keeps its default.
    if (!block.present) return block;
    block.weapon_set = ReadCodeWide(reader, quantizers, kQuantizerWeaponSet);
    block.health = reader.ReadQuantized(quantizers[kQuantizerHealth]);
    block.energy = reader.ReadQuantized(quantizers[kQuantizerEnergy]);
    // Health and energy are consumed before the settings check, so a missing record throws only
    // after those bits are read.
    const SessionSettings& settings = SettingsForWeaponSet(maybeSettings, block.weapon_set);
    const std::uint32_t set = block.weapon_set;
    block.slot_mask = ReadSlotMask(reader, CountedWeaponSlots(settings, set, kSlotInRawMask), [](std::uint32_t) {});
    // These two values carry no mask bit; they are present exactly when slot 4 or slot 1 of the
    // set is available, so both sides must agree on the settings.
    if (IsAvailable(settings, set, kFirstWeaponValueSlot)) {
        block.first_weapon_value = reader.ReadQuantized(quantizers[kQuantizerFirstWeaponValue]);
    }
    if (IsAvailable(settings, set, kSecondWeaponValueSlot)) {
        block.second_weapon_value = reader.ReadQuantized(quantizers[kQuantizerSecondWeaponValue]);
    }
    return block;
}

EntityRecord ReadEntityRecord(BitReader& reader, const QuantizerTable& quantizers,
                              const std::optional<SessionSettings>& settings) {
    EntityRecord record;
    record.id = reader.ReadU32();
    record.report = reader.Read(1) != 0;
    record.field_mask = reader.Read(kFieldMaskBits);
    record.group_selector = ReadCodeWide(reader, quantizers, kQuantizerGroupSelector);
    // An out-of-range selector falls back to group 0 instead of failing; selector 5, for example,
    // uses group 0's quantisers.
    const std::size_t group = record.group_selector < kVectorGroupCount ? record.group_selector : 0;
    const std::size_t vectorBase = kQuantizerPosition + kVectorGroupWidth * group;
    const std::uint32_t mask = record.field_mask;

    // Each field is read only if its mask bit is set, but always in this order: definition,
    // position, velocity, orientation, spin, health, weapons, energy, link.
    if (mask & kEntityDefinition) {
        record.unit_kind = static_cast<std::int32_t>(ReadCodeWide(reader, quantizers, kQuantizerUnitKind));
        record.definition_team = static_cast<std::int32_t>(ReadCodeWide(reader, quantizers, kQuantizerTeam));
        // The team quantiser is used twice, first for definition_team and then for team.
        record.team = static_cast<std::int32_t>(ReadCodeWide(reader, quantizers, kQuantizerTeam));
        // Only these two unit kinds carry extra definition data; every other kind goes straight to
        // the docked bit.
        if (record.unit_kind == kUnitKindTwoValues) {
            for (std::uint32_t& value : record.definition_values) value = reader.ReadU32();
        } else if (record.unit_kind == kUnitKindCargo) {
            record.cargo_value = static_cast<std::int32_t>(ReadCodeWide(reader, quantizers, kQuantizerCargo));
        }
        record.docked = reader.Read(1) != 0;
    }
    if (mask & kEntityPosition) record.position = ReadVector(reader, quantizers[vectorBase]);
    if (mask & kEntityVelocity) record.velocity = ReadVector(reader, quantizers[vectorBase + 1]);
    if (mask & kEntityOrientation) record.orientation = ReadVector(reader, quantizers[vectorBase + 2]);
    if (mask & kEntitySpin) record.spin = ReadVector(reader, quantizers[vectorBase + 3]);
    if (mask & kEntityHealth) record.health = reader.ReadQuantized(quantizers[kQuantizerHealth]);
    if (mask & kEntityWeapons) ReadWeaponBlock(reader, quantizers, settings, record);
    if (mask & kEntityEnergy) record.energy = reader.ReadQuantized(quantizers[kQuantizerEnergy]);
    if (mask & kEntityLink) record.link_value = reader.ReadU32();
    return record;
}

Update ReadUpdate(BitReader& reader, std::uint8_t opcode, const QuantizerTable& quantizers,
                  const std::optional<SessionSettings>& settings) {
    Update update;
    // Only opcode 15 carries the leading value; any other opcode is read as the short form.
    if (opcode == 15) update.leading_value = reader.ReadU32();
    update.sequence = reader.ReadU32();
    update.own_vehicle = ReadOwnVehicleBlock(reader, quantizers, settings);
    // The entity count is one byte, so an update holds at most 255 records.
    const std::uint32_t count = reader.ReadU8();
    update.entities.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        update.entities.push_back(ReadEntityRecord(reader, quantizers, settings));
    }
    // Fewer bits than a long form are padding, which the tail check judges.
    if (reader.RemainingBits() >= kLongFormBits) {
        // A wrong first word throws, and no partial long form is kept.
        if (reader.ReadU32() != kLongFormMagic) ThrowDecodeError(CodecText::UpdateMagic);
        update.server_tick = reader.ReadU32();
        update.acknowledged_control_sequence = reader.ReadS32();
        update.acknowledged_control_tick = reader.ReadU32();
    }
    return update;
}

OwnSpawn ReadOwnSpawn(BitReader& reader, const QuantizerTable& quantizers,
                      const std::optional<SessionSettings>& settings) {
    OwnSpawn spawn;
    spawn.sequence = reader.ReadU32();
    spawn.own_vehicle = ReadOwnVehicleBlock(reader, quantizers, settings);
    // After the own-vehicle block, the spawn's kind, id, team and pose are full-width fields with
    // no quantiser.
    spawn.unit_kind = reader.ReadU32();
    spawn.vehicle_id = reader.ReadU32();
    spawn.team = reader.ReadU8();
    spawn.position = reader.ReadFixedVector();
    spawn.orientation = reader.ReadFixedVector();
    return spawn;
}

}  // namespace quarrix::server::protocol
