/*
 * Encodes protocol message records into server packets, with one WriteServerMessage overload per
 * message kind. Each overload fills a BitWriter with the payload fields in wire order and wraps it
 * with the kind's opcode through MakePacket. The entity list, update and own-spawn writers take
 * bit widths from the quantiser table, and their weapon data from the settings record. Their
 * output only lines up when they are given the same table and settings the reading side was set up
 * with. Helpers in the anonymous namespace do the shared work: quantising values, counting weapon
 * slots from the settings rows, encoding entity records, and writing physics parameters as raw
 * IEEE bits.
 */
#include "server_message_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/number_text.h"

namespace quarrix::test {

namespace {

using protocol::BitWriter;

// Filler written at wire positions that no record field maps to (skipped words in player messages,
// quantiser definitions and uncarried weapon slots). kJunk16 is only ever written with a 16-bit
// width.
constexpr std::uint32_t kJunk32 = 0xDEADBEEF;
constexpr std::uint32_t kJunk16 = 0xBEEF;

// Every writer ends here, so the opcode given is the only thing that ties a payload to its message
// kind.
Bytes Finish(std::uint8_t opcode, BitWriter& writer) { return protocol::MakePacket(opcode, writer); }

void Write32(BitWriter& writer, std::uint32_t value) { writer.Write(value, 32); }
// A boolean takes a whole byte on the wire, 1 or 0, unlike the single-bit presence flags inside
// updates.
void WriteFlag(BitWriter& writer, bool flag) { writer.Write(flag ? 1 : 0, 8); }

Bytes OneString(std::uint8_t opcode, const std::string& text) {
    BitWriter writer;
    writer.WriteString(text);
    return Finish(opcode, writer);
}

Bytes OneValue(std::uint8_t opcode, std::uint32_t value) {
    BitWriter writer;
    Write32(writer, value);
    return Finish(opcode, writer);
}

// The code of x in a plain code of `bits` bits of q, nearest to x.
std::uint32_t NearestCode(const protocol::Quantizer& q, std::uint32_t bits, double x) {
    // Code 0 is reserved for an exact zero, so zero round-trips without rounding error; every
    // other value gets a code of 1 or more.
    if (x == 0.0) return 0;
    // With a zero range or a 1-bit code there is no room for steps, so every nonzero value
    // collapses to code 1.
    if (q.range == 0.0 || bits == 1) return 1;
    // Codes 1..2^bits-1 map linearly from max down to max-range. For example, with bits 4 steps is
    // 14, and with max 100 and range 200: x=100 gives 1, x=-100 gives 15, and x=50 gives
    // llround(3.5)=4, so code 5.
    const double steps = std::ldexp(1.0, static_cast<int>(bits)) - 2.0;
    return static_cast<std::uint32_t>(std::llround((q.max - x) * steps / q.range)) + 1;
}

// The widest prefix of q (0 without max_bits) and the code width it gives.
std::uint32_t WidestPrefix(const protocol::Quantizer& q) {
    // The prefix is all ones in prefix_bits, and callers use prefix + code_bits as the code width.
    // For example, prefix_bits 3 gives 7, so a code_bits 8 entry is written in 15 bits. An entry
    // without max_bits gets prefix 0 and plain code_bits.
    return q.max_bits > 0 ? (1u << q.prefix_bits) - 1 : 0;
}

void WriteQuantized(BitWriter& writer, const protocol::Quantizer& q, float x) {
    const std::uint32_t prefix = WidestPrefix(q);
    // For a scalar the prefix field exists only when the entry has max_bits; otherwise just the
    // code_bits-wide code follows.
    if (q.max_bits > 0) writer.Write(prefix, q.prefix_bits);
    writer.Write(NearestCode(q, prefix + q.code_bits, x), prefix + q.code_bits);
}

// A vector always carries its prefix, even for an entry without max_bits.
void WriteQuantizedVector(BitWriter& writer, const protocol::Quantizer& q, const std::array<float, 3>& v) {
    const std::uint32_t prefix = WidestPrefix(q);
    // The prefix_bits field is written unconditionally here, holding 0 when the entry has no
    // max_bits. All three components share that one prefix and width.
    writer.Write(prefix, q.prefix_bits);
    for (const float x : v) writer.Write(NearestCode(q, prefix + q.code_bits, x), prefix + q.code_bits);
}

// The slots of a set that are available and have row byte `byte`, in slot order.
std::vector<std::uint32_t> SlotsWithByte(const protocol::SessionSettings* settings, std::uint32_t set,
                                         std::size_t byte) {
    // Only reached when a message actually contains weapon data, so messages without it may pass a
    // null settings pointer.
    if (settings == nullptr) throw std::logic_error("weapon data needs a settings record");
    std::vector<std::uint32_t> slots;
    // An empty list makes every mask and value list for this set zero bits wide.
    if (set > 3) return slots;  // a set the client refuses: nothing counted
    for (std::uint32_t slot = 0; slot < 13; ++slot) {
        // Rows are stored 13 per set, so set 2 slot 4 is row 30. at() throws if the settings hold
        // fewer rows.
        const auto& bytes = settings->weapon_slots.at(set * 13 + slot).bytes;
        // Byte 0 marks a slot as available, and a slot counts only if the requested byte is also
        // nonzero. Asking for byte 0 therefore yields just the available slots; per the header,
        // set 3 gives {4}.
        if (bytes[0] != 0 && bytes[byte] != 0) slots.push_back(slot);
    }
    return slots;
}

// A mask with one bit per counted slot, lowest bit first.
std::uint32_t MaskOf(const std::vector<std::uint32_t>& counted, auto&& selected) {
    // Bit i stands for counted[i], not for the slot number. For example, counted {0, 2, 5} with
    // slots 2 and 5 selected gives 0b110 = 6 in a 3-bit field.
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        if (selected(counted[i])) mask |= 1u << i;
    }
    return mask;
}

void WriteOwnVehicleBlock(BitWriter& writer, const protocol::OwnVehicleBlock& block,
                          const protocol::QuantizerTable& quantizers, const protocol::SessionSettings* settings) {
    // A one-bit presence flag. An absent block contributes only this bit and needs neither
    // settings nor quantiser widths.
    writer.Write(block.present ? 1 : 0, 1);
    if (!block.present) return;
    // The weapon set is the index used for the settings lookups below, written in the code width
    // of quantiser entry 1.
    writer.Write(block.weapon_set, quantizers[1].code_bits);
    WriteQuantized(writer, quantizers[5], block.health);
    WriteQuantized(writer, quantizers[8], block.energy);
    // slot_mask is written as given, in as many bits as the set has byte-3 slots. For example, set
    // 0 of the sample settings counts all slots but 6, so 12 bits.
    writer.Write(block.slot_mask, static_cast<std::uint32_t>(SlotsWithByte(settings, block.weapon_set, 3).size()));
    const auto available = SlotsWithByte(settings, block.weapon_set, 0);
    auto has = [&](std::uint32_t slot) { return std::find(available.begin(), available.end(), slot) != available.end(); };
    // The two values follow only when slot 4 and slot 1 are available, slot 4's first. Each uses
    // its own quantiser entry (13, then 14).
    if (has(4)) WriteQuantized(writer, quantizers[13], block.first_weapon_value);
    if (has(1)) WriteQuantized(writer, quantizers[14], block.second_weapon_value);
}

void WriteWeaponBlock(BitWriter& writer, const protocol::EntityRecord& record,
                      const protocol::QuantizerTable& quantizers, const protocol::SessionSettings* settings) {
    const auto set = static_cast<std::uint32_t>(record.weapon_set);
    writer.Write(set, quantizers[1].code_bits);

    // The presence mask covers the set's byte-1 slots, followed by the present values in slot
    // order at entry 7's code width. For example, set 0 counts {0, 2, 5}; values at slots 0 and 5
    // give mask 0b101 and then two values.
    const auto valueSlots = SlotsWithByte(settings, set, 1);
    writer.Write(MaskOf(valueSlots, [&](std::uint32_t slot) { return record.slot_values[slot].has_value(); }),
                 static_cast<std::uint32_t>(valueSlots.size()));
    for (const std::uint32_t slot : valueSlots) {
        if (record.slot_values[slot]) writer.Write(*record.slot_values[slot], quantizers[7].code_bits);
    }
    const auto setSlots = SlotsWithByte(settings, set, 2);
    // slot_set holds one bit per slot number. It is repacked here so that bit i refers to the i-th
    // byte-2 slot. For set 1 (byte-2 slots {0}) only bit 0 of slot_set survives, as a 1-bit mask.
    writer.Write(MaskOf(setSlots, [&](std::uint32_t slot) { return (record.slot_set >> slot) & 1u; }),
                 static_cast<std::uint32_t>(setSlots.size()));
    // Unlike the masks above, slot_mask is already in counted-slot order and is written unchanged.
    writer.Write(record.slot_mask, static_cast<std::uint32_t>(SlotsWithByte(settings, set, 3).size()));
    // Every counted slot carries a value except the kept one when the record has none.
    const auto wideSlots = SlotsWithByte(settings, set, 4);
    // Only slot 1 of set 1 holds a recorded value; every other byte-4 slot gets filler. For set 1
    // (byte-4 slots {1, 3}), mask 0b11 is followed by wide_value then filler; without a wide value
    // the mask is 0b10 and only the filler for slot 3 follows.
    auto kept = [&](std::uint32_t slot) { return set == 1 && slot == 1; };
    auto carried = [&](std::uint32_t slot) { return !kept(slot) || record.wide_value.has_value(); };
    writer.Write(MaskOf(wideSlots, carried), static_cast<std::uint32_t>(wideSlots.size()));
    for (const std::uint32_t slot : wideSlots) {
        if (carried(slot)) Write32(writer, kept(slot) ? *record.wide_value : kJunk32);
    }
}

void WriteEntityRecord(BitWriter& writer, const protocol::EntityRecord& record,
                       const protocol::QuantizerTable& quantizers, const protocol::SessionSettings* settings) {
    // Fixed header: 32-bit id, one report bit, the 10-bit field mask, then the group selector. The
    // mask bits decide which blocks follow, in the order below.
    Write32(writer, record.id);
    writer.Write(record.report ? 1 : 0, 1);
    writer.Write(record.field_mask, 10);
    writer.Write(record.group_selector, quantizers[0].code_bits);
    // The selector picks a group of four quantiser entries for position, velocity, orientation and
    // spin: 0, 1 and 2 give bases 16, 20 and 24, and any larger selector falls back to 16.
    const std::size_t base = 16 + 4 * (record.group_selector <= 2 ? record.group_selector : 0);
    const std::uint32_t mask = record.field_mask;
    // The definition block. Kind 37 adds the definition values as 32-bit words, kind 19 adds a
    // cargo value, and the docked bit ends it.
    if (mask & 0x1) {
        writer.Write(static_cast<std::uint32_t>(record.unit_kind), quantizers[2].code_bits);
        writer.Write(static_cast<std::uint32_t>(record.definition_team), quantizers[3].code_bits);
        writer.Write(static_cast<std::uint32_t>(record.team), quantizers[3].code_bits);
        if (record.unit_kind == 37) {
            for (const std::uint32_t value : record.definition_values) Write32(writer, value);
        }
        if (record.unit_kind == 19) writer.Write(static_cast<std::uint32_t>(record.cargo_value), quantizers[4].code_bits);
        writer.Write(record.docked ? 1 : 0, 1);
    }
    const std::optional<protocol::QuantizedVector>* vectors[] = {&record.position, &record.velocity,
                                                                 &record.orientation, &record.spin};
    // Mask bits 0x2, 0x4, 0x8 and 0x10 select the four vectors in that order. value() throws
    // bad_optional_access when a bit is set but the matching field is empty, so mask and fields
    // must agree.
    for (std::size_t i = 0; i < 4; ++i) {
        if (mask & (0x2u << i)) WriteQuantizedVector(writer, quantizers[base + i], vectors[i]->value().value);
    }
    // The same rule holds for health, weapons, energy and link value under bits 0x20 to 0x100.
    if (mask & 0x20) WriteQuantized(writer, quantizers[5], record.health.value());
    if (mask & 0x40) WriteWeaponBlock(writer, record, quantizers, settings);
    if (mask & 0x80) WriteQuantized(writer, quantizers[8], record.energy.value());
    if (mask & 0x100) Write32(writer, record.link_value.value());
}

// Physics values are sent as exact IEEE-754 bit patterns, so they round-trip bit for bit, unlike
// the WriteFixed and quantised paths.
void WritePhysicsFloat(BitWriter& writer, float x) { Write32(writer, std::bit_cast<std::uint32_t>(x)); }

// The high word goes first, so a double occupies two consecutive 32-bit fields.
void WritePhysicsDouble(BitWriter& writer, double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    Write32(writer, static_cast<std::uint32_t>(bits >> 32));
    Write32(writer, static_cast<std::uint32_t>(bits));
}

void WritePhysicsCurve(BitWriter& writer, const physics::Curve& curve) {
    // A curve is a 16-bit element count followed by that many raw floats.
    writer.Write(static_cast<std::uint32_t>(curve.size()), 16);
    for (const float x : curve) WritePhysicsFloat(writer, x);
}

// Five floats, a damper byte, then the raw, cor, err and prm curves; the order of these lists is
// the wire order.
void WriteFeedbackTable(BitWriter& writer, const physics::FeedbackTable& table) {
    for (const float x : {table.abs_max_error, table.mul_error, table.abs_max_prime, table.mul_prime, table.abs_out}) {
        WritePhysicsFloat(writer, x);
    }
    writer.Write(table.use_damper ? 1 : 0, 8);
    for (const physics::Curve* curve : {&table.raw, &table.cor, &table.err, &table.prm}) {
        WritePhysicsCurve(writer, *curve);
    }
}

// 17 tuning doubles, then 6 tuning floats, the fast and slow feedback tables, five curves, ten
// floats and a closing byte. Reordering any list changes the layout.
void WriteVehicleParameters(BitWriter& writer, const physics::VehicleParameters& parameters) {
    const physics::VehicleTuning& t = parameters.tuning;
    for (const double x : {t.turn_adjust, t.move_adjust, t.backward_adjust, t.strafe_adjust, t.maximum_velocity,
                           t.low_fuel_level, t.maximum_altitude, t.speed_height_pickup, t.gravity_percent, t.gravity,
                           t.minimum_jet, t.jet_response, t.maximum_fuel, t.jump_velocity, t.jump_acceleration,
                           t.jump_fuel_cost, t.fuel_regeneration}) {
        WritePhysicsDouble(writer, x);
    }
    for (const float x : {t.density, t.friction, t.linear_drag, t.angular_drag, t.active_jet_friction,
                          t.acceleration_limit}) {
        WritePhysicsFloat(writer, x);
    }
    const physics::MovementCurves& c = parameters.curves;
    WriteFeedbackTable(writer, c.fast);
    WriteFeedbackTable(writer, c.slow);
    for (const physics::Curve* curve : {&c.jet_speed, &c.jet_height, &c.jet_height_consider, &c.jet_abate,
                                        &c.speed_roll}) {
        WritePhysicsCurve(writer, *curve);
    }
    for (const float x : {c.max_xy_speed, c.jet_abate_max, c.tilt_err_mag, c.roll_err_mag, c.tilt_max, c.roll_max,
                          c.roll_turn_fac, c.roll_strafe_fac, c.base_react, c.slope_react}) {
        WritePhysicsFloat(writer, x);
    }
    writer.Write(c.degen_on_slope ? 1 : 0, 8);
}

}  // namespace

// Kind 0 carries a 32-bit value, kind 1 an opcode byte and a 16-bit sequence, and kind 2 both. Any
// other kind writes only its kind byte.
Bytes WriteServerMessage(const protocol::StreamControl& message) {
    BitWriter writer;
    writer.Write(message.kind, 8);
    if (message.kind == 0 || message.kind == 2) Write32(writer, message.value);
    if (message.kind == 1 || message.kind == 2) {
        writer.Write(message.opcode, 8);
        writer.Write(message.sequence, 16);
    }
    return Finish(2, writer);
}

// Lets a test write an arbitrary payload for any opcode, including layouts no overload produces.
Bytes BuildPacket(std::uint8_t opcode, const std::function<void(protocol::BitWriter&)>& fill) {
    protocol::BitWriter writer;
    fill(writer);
    return protocol::MakePacket(opcode, writer);
}

// The record keeps only the opcodes of each group, so the group names are generated as "group0",
// "group1" and so on, in group order.
Bytes WriteServerMessage(const protocol::StreamTable& message) {
    BitWriter writer;
    Write32(writer, message.first_value);
    Write32(writer, message.second_value);
    Write32(writer, static_cast<std::uint32_t>(message.groups.size()));
    for (std::size_t g = 0; g < message.groups.size(); ++g) {
        writer.WriteString("group" + std::to_string(g));
        Write32(writer, static_cast<std::uint32_t>(message.groups[g].size()));
        for (const std::uint32_t opcode : message.groups[g]) Write32(writer, opcode);
    }
    Write32(writer, static_cast<std::uint32_t>(message.modes.size()));
    for (const protocol::StreamOpcodeMode& entry : message.modes) {
        Write32(writer, entry.opcode);
        Write32(writer, entry.mode);
    }
    return Finish(3, writer);
}

// The caller supplies the opcode, so this two-word layout serves every opcode that shares it.
Bytes WriteServerMessage(const protocol::PingMessage& message, std::uint8_t opcode) {
    BitWriter writer;
    Write32(writer, message.first_value);
    Write32(writer, message.second_value);
    return Finish(opcode, writer);
}

Bytes WriteServerMessage(const protocol::EntityList& message, const protocol::QuantizerTable& quantizers) {
    const protocol::Quantizer& position = quantizers[protocol::kQuantizerPosition];
    // Positions use code_bits plus half of the extra max_bits width, with no prefix field. For
    // example, code_bits 10 and max_bits 14 give 12-bit coordinates.
    const std::uint32_t positionBits =
        position.code_bits + (position.max_bits > position.code_bits ? (position.max_bits - position.code_bits) / 2 : 0);
    BitWriter writer;
    writer.Write(static_cast<std::uint32_t>(message.entries.size()), 8);
    for (const protocol::EntityListEntry& entry : message.entries) {
        // Kind 39 entries always write a 0 position flag, followed by a 32-bit extra value (0 when
        // absent).
        const bool pinned = entry.kind == 39;
        // Kind and value use the prefix_bits of their entries as field widths, not code_bits.
        writer.Write(entry.kind, quantizers[protocol::kQuantizerEntityListKind].prefix_bits);
        writer.Write(entry.position && !pinned ? 1 : 0, 1);
        if (pinned) Write32(writer, entry.extra_value.value_or(0));
        // A position is three codes; without one, a 32-bit attached id (0 when absent) takes its
        // place.
        if (entry.position) {
            for (const float x : *entry.position) writer.Write(NearestCode(position, positionBits, x), positionBits);
        } else {
            Write32(writer, entry.attached_id.value_or(0));
        }
        writer.Write(entry.value ? 1 : 0, 1);
        if (entry.value) writer.Write(*entry.value, quantizers[protocol::kQuantizerEntityListValue].prefix_bits);
    }
    return Finish(13, writer);
}

Bytes WriteServerMessage(const protocol::ServerText& message) { return OneString(17, message.text); }

// Kind 0 carries a 32-bit value, kind 1 a port and a 16-bit counted string list, and kind 2 a
// session key. Other kinds carry only the kind byte.
Bytes WriteServerMessage(const protocol::ServerHello& message) {
    BitWriter writer;
    writer.Write(message.kind, 8);
    if (message.kind == 0) {
        Write32(writer, message.value);
    } else if (message.kind == 1) {
        writer.Write(message.port, 16);
        writer.Write(static_cast<std::uint32_t>(message.strings.size()), 16);
        for (const std::string& text : message.strings) writer.WriteString(text);
    } else if (message.kind == 2) {
        writer.WriteString(message.session_key);
    }
    return Finish(19, writer);
}

Bytes WriteServerMessage(const protocol::IdGroup& message) {
    BitWriter writer;
    Write32(writer, message.value);
    // The id count takes a single byte.
    writer.Write(static_cast<std::uint32_t>(message.ids.size()), 8);
    for (const std::uint32_t id : message.ids) Write32(writer, id);
    return Finish(20, writer);
}

Bytes WriteServerMessage(const protocol::EntitiesRemoved& message) {
    BitWriter writer;
    Write32(writer, message.sequence);
    writer.Write(static_cast<std::uint32_t>(message.entities.size()), 8);
    for (const protocol::RemovedEntity& entity : message.entities) {
        Write32(writer, entity.id);
        writer.Write(entity.flag, 8);
    }
    return Finish(21, writer);
}

Bytes WriteServerMessage(const protocol::NewWorld& message) {
    BitWriter writer;
    writer.WriteString(message.map_name);
    writer.Write(message.grid_width, 8);
    writer.Write(message.grid_height, 8);
    writer.WriteFixed(message.world_value);
    return Finish(22, writer);
}

Bytes WriteServerMessage(const protocol::OwnPlayer& message) {
    BitWriter writer;
    Write32(writer, message.player_id);
    WriteFlag(writer, message.flag);
    return Finish(23, writer);
}

// A 16-bit and a 32-bit filler field sit at fixed positions between the recorded fields.
Bytes WriteServerMessage(const protocol::PlayerInfo& message) {
    BitWriter writer;
    Write32(writer, message.player_id);
    Write32(writer, message.value);
    writer.Write(message.team, 16);
    writer.Write(kJunk16, 16);
    writer.WriteString(message.name);
    writer.WriteString(message.second_text);
    writer.Write(message.kills, 16);
    writer.Write(message.deaths, 16);
    Write32(writer, kJunk32);
    Write32(writer, message.group_id);
    return Finish(26, writer);
}

Bytes WriteServerMessage(const protocol::PlayerRemoved& message) { return OneValue(27, message.player_id); }

Bytes WriteServerMessage(const protocol::PlayerUpdate& message) {
    BitWriter writer;
    Write32(writer, message.player_id);
    // Filler takes the place of the second word and of the 16 bits after the team.
    Write32(writer, kJunk32);
    writer.Write(message.team, 16);
    writer.Write(kJunk16, 16);
    writer.Write(message.kills, 16);
    writer.Write(message.deaths, 16);
    writer.Write(message.current_kills, 16);
    writer.WriteFixed(message.first_ordering_value);
    writer.WriteFixed(message.second_ordering_value);
    Write32(writer, message.group_id);
    return Finish(28, writer);
}

Bytes WriteServerMessage(const protocol::PlayerDestroyed& message) { return OneValue(29, message.player_id); }

Bytes WriteServerMessage(const protocol::PlayerVehicle& message) {
    BitWriter writer;
    Write32(writer, message.player_id);
    Write32(writer, message.entity_id);
    return Finish(30, writer);
}

Bytes WriteServerMessage(const protocol::ChatMessage& message) {
    BitWriter writer;
    writer.Write(static_cast<std::uint16_t>(message.channel), 16);
    Write32(writer, message.sender);
    writer.Write(static_cast<std::uint16_t>(message.recipient_kind), 16);
    Write32(writer, message.recipient);
    writer.WriteString(message.text);
    return Finish(31, writer);
}

Bytes WriteServerMessage(const protocol::LoginStatus& message) {
    BitWriter writer;
    WriteFlag(writer, message.flag);
    writer.Write(message.status_code, 8);
    return Finish(34, writer);
}

Bytes WriteServerMessage(const protocol::ServerLabel& message) { return OneString(35, message.text); }

Bytes WriteServerMessage(const protocol::EntryReply& message) {
    BitWriter writer;
    writer.Write(message.reply_code, 8);
    // The text is written only when nonempty, so an empty text and no text produce the same bytes.
    if (!message.text.empty()) writer.WriteString(message.text);
    return Finish(37, writer);
}

Bytes WriteServerMessage(const protocol::ObjectText& message) {
    BitWriter writer;
    Write32(writer, message.object_id);
    writer.Write(static_cast<std::uint16_t>(message.value), 16);
    writer.WriteString(message.text);
    return Finish(39, writer);
}

Bytes WriteServerMessage(const protocol::TeamInfo& message) {
    BitWriter writer;
    // No team count is written; the entry count and each entry's text count come from the record's
    // containers.
    for (const protocol::TeamInfoEntry& team : message.teams) {
        writer.Write(team.value, 8);
        for (const std::string& text : team.texts) writer.WriteString(text);
    }
    return Finish(40, writer);
}

Bytes WriteServerMessage(const protocol::EntityStatus& message) {
    BitWriter writer;
    Write32(writer, message.player_id);
    WriteFlag(writer, message.carrying);
    writer.Write(message.first_byte, 8);
    writer.Write(message.item, 8);
    return Finish(41, writer);
}

Bytes WriteServerMessage(const protocol::TeamRecord& message) {
    BitWriter writer;
    writer.Write(message.team_index, 8);
    Write32(writer, message.carrier);
    Write32(writer, message.state);
    return Finish(42, writer);
}

Bytes WriteServerMessage(const protocol::BytePairList& message) {
    BitWriter writer;
    Write32(writer, static_cast<std::uint32_t>(message.pairs.size()));
    for (const protocol::BytePair& pair : message.pairs) {
        writer.Write(static_cast<std::uint8_t>(pair.first), 8);
        writer.Write(static_cast<std::uint8_t>(pair.second), 8);
    }
    return Finish(44, writer);
}

Bytes WriteServerMessage(const protocol::TimedObject& message) {
    BitWriter writer;
    Write32(writer, message.object_id);
    Write32(writer, message.second_value);
    Write32(writer, message.status);
    // The jobs are written without a count before the trailing mode byte.
    for (const protocol::TimedJob& job : message.jobs) {
        Write32(writer, job.first_value);
        Write32(writer, job.second_value);
    }
    writer.Write(message.mode, 8);
    return Finish(45, writer);
}

Bytes WriteServerMessage(const protocol::MatchState& message) {
    BitWriter writer;
    Write32(writer, message.value);
    WriteFlag(writer, message.flag);
    Write32(writer, message.second_value);
    Write32(writer, message.countdown_ms);
    return Finish(47, writer);
}

Bytes WriteServerMessage(const protocol::WarpFlags& message, std::uint32_t gridWidth, std::uint32_t gridHeight) {
    BitWriter writer;
    for (const std::uint32_t value : message.values) Write32(writer, value);
    for (std::uint32_t y = 0; y < gridHeight; ++y) {
        // cells is indexed column by column (x * gridHeight + y) but written row by row. For a
        // 2-wide, 3-high grid the write order is indices 0, 3, 1, 4, 2, 5. at() throws when cells
        // holds fewer than width * height values.
        for (std::uint32_t x = 0; x < gridWidth; ++x) writer.Write(message.cells.at(x * gridHeight + y), 8);
    }
    return Finish(48, writer);
}

Bytes WriteServerMessage(const protocol::FlagMessage& message) {
    BitWriter writer;
    Write32(writer, message.value);
    WriteFlag(writer, message.flag);
    return Finish(49, writer);
}

// prefix_bits, filler, max_bits, then max and range as shortest decimal text. code_bits is never
// written.
void WriteQuantizerDefinition(BitWriter& writer, const protocol::Quantizer& definition) {
    Write32(writer, definition.prefix_bits);
    Write32(writer, kJunk32);
    Write32(writer, definition.max_bits);
    writer.WriteString(FormatDoubleShortest(definition.max));
    writer.WriteString(FormatDoubleShortest(definition.range));
}

Bytes WriteServerMessage(const protocol::QuantizerTable& message) {
    BitWriter writer;
    // Entries follow one another with no count in front.
    for (const protocol::Quantizer& definition : message.entries) WriteQuantizerDefinition(writer, definition);
    return Finish(50, writer);
}

Bytes WriteServerMessage(const protocol::DocumentData& message) {
    BitWriter writer;
    Write32(writer, message.document_value);
    Write32(writer, static_cast<std::uint32_t>(message.bytes.size()));
    // The byte count comes first, then one 8-bit field per byte.
    for (const std::uint8_t byte : message.bytes) writer.Write(byte, 8);
    return Finish(54, writer);
}

Bytes WriteServerMessage(const protocol::VersionRejected& message) {
    BitWriter writer;
    Write32(writer, message.first_version);
    Write32(writer, message.second_version);
    return Finish(55, writer);
}

Bytes WriteServerMessage(const protocol::DockStatus& message) {
    BitWriter writer;
    Write32(writer, message.sequence);
    Write32(writer, message.support_id);
    WriteFlag(writer, message.docked);
    return Finish(56, writer);
}

Bytes WriteServerMessage(const protocol::MarkerInfo& message) {
    BitWriter writer;
    Write32(writer, message.kind);
    Write32(writer, message.marker_id);
    Write32(writer, message.third_value);
    for (const float x : message.position) writer.WriteFixed(x);
    writer.WriteString(message.title);
    writer.WriteString(message.comment);
    writer.WriteString(message.author);
    Write32(writer, message.fourth_value);
    Write32(writer, message.fifth_value);
    writer.Write(message.team, 8);
    return Finish(60, writer);
}

Bytes WriteServerMessage(const protocol::MarkerRemoved& message) { return OneValue(61, message.marker_id); }

Bytes WriteServerMessage(const protocol::ServerNotice& message) { return OneString(62, message.text); }

Bytes WriteServerMessage(const protocol::SessionEnded& message) {
    BitWriter writer;
    WriteFlag(writer, message.flag);
    // The text follows only when the flag is set.
    if (message.flag) writer.WriteString(message.text);
    return Finish(65, writer);
}

Bytes WriteServerMessage(const protocol::ClientOptionReply& message) {
    BitWriter writer;
    Write32(writer, message.option_value);
    WriteFlag(writer, message.accepted);
    return Finish(78, writer);
}

Bytes WriteServerMessage(const protocol::NamedValueList& message) {
    BitWriter writer;
    Write32(writer, static_cast<std::uint32_t>(message.entries.size()));
    for (const protocol::NamedValue& entry : message.entries) {
        Write32(writer, entry.id);
        writer.WriteFixed(entry.value);
        writer.WriteString(entry.first_text);
        writer.WriteString(entry.second_text);
    }
    return Finish(80, writer);
}


// Every part has a fixed length except the support jet lists, which carry their own 32-bit jet
// counts. Reals go through WriteFixed, and the field order here is the wire order.
Bytes WriteServerMessage(const protocol::SessionSettings& message) {
    BitWriter writer;
    writer.Write(message.header, 8);
    for (const float x : message.first_reals) writer.WriteFixed(x);
    for (const std::int32_t x : message.first_integers) Write32(writer, static_cast<std::uint32_t>(x));
    writer.WriteFixed(message.gravity);
    for (const std::int32_t x : message.integers) Write32(writer, static_cast<std::uint32_t>(x));
    writer.WriteFixed(message.real);
    for (const float x : message.real_list) writer.WriteFixed(x);
    writer.WriteFixed(message.targeting_range);
    for (const std::uint8_t x : message.two_bytes) writer.Write(x, 8);
    for (const protocol::WeaponSlotRow& row : message.weapon_slots) {
        for (const std::uint8_t x : row.bytes) writer.Write(x, 8);
        writer.WriteFixed(row.real);
        for (const std::int32_t x : row.integers) Write32(writer, static_cast<std::uint32_t>(x));
        for (const float x : row.launch_values) writer.WriteFixed(x);
    }
    // One build-time, value and hit-point triple per unit kind row.
    for (const protocol::UnitKindRow& row : message.unit_kinds) {
        writer.WriteFixed(row.build_minutes);
        writer.WriteFixed(row.second_value);
        Write32(writer, static_cast<std::uint32_t>(row.hit_points));
    }
    for (const protocol::ImpactSoundRow& row : message.impact_sounds) {
        writer.WriteFixed(row.hard_threshold);
        writer.WriteFixed(row.minimum_change);
        Write32(writer, row.hard_cooldown_ms);
        Write32(writer, row.light_cooldown_ms);
        writer.WriteFixed(row.jet_factor);
        writer.WriteFixed(row.minimum_jet);
        writer.WriteFixed(row.jet_response);
        Write32(writer, row.raw_bits);
        Write32(writer, static_cast<std::uint32_t>(row.maximum_fuel));
    }
    for (const protocol::SupportJetList& list : message.support_jet_lists) {
        Write32(writer, static_cast<std::uint32_t>(list.jets.size()));
        for (const protocol::SupportJetEntry& jet : list.jets) {
            for (const float x : jet.position) writer.WriteFixed(x);
            for (const float x : jet.direction) writer.WriteFixed(x);
            Write32(writer, jet.flag);
        }
        writer.WriteFixed(list.trailing_value);
    }
    // Only 7 tank values are sent, against 9 scout values.
    const protocol::TankMovementValues& tank = message.tank_movement;
    for (const float x : {tank.turn_adjust, tank.move_adjust, tank.strafe_adjust, tank.maximum_velocity,
                          tank.low_fuel_level, tank.maximum_altitude, tank.gravity_percent}) {
        writer.WriteFixed(x);
    }
    const protocol::ScoutMovementValues& scout = message.scout_movement;
    for (const float x : {scout.turn_adjust, scout.move_adjust, scout.backward_adjust, scout.strafe_adjust,
                          scout.maximum_velocity, scout.low_fuel_level, scout.maximum_altitude,
                          scout.speed_height_pickup, scout.gravity_percent}) {
        writer.WriteFixed(x);
    }
    for (const float x : message.closing_reals) writer.WriteFixed(x);
    return Finish(36, writer);
}

Bytes WriteServerMessage(const protocol::Update& message, const protocol::QuantizerTable& quantizers,
                         const protocol::SessionSettings* settings) {
    BitWriter writer;
    // A leading value switches the opcode from 14 to 15 and is written before the sequence.
    if (message.leading_value) Write32(writer, *message.leading_value);
    Write32(writer, message.sequence);
    WriteOwnVehicleBlock(writer, message.own_vehicle, quantizers, settings);
    // The entity count takes one byte, and each record reads weapon widths from the same settings.
    writer.Write(static_cast<std::uint32_t>(message.entities.size()), 8);
    for (const protocol::EntityRecord& record : message.entities) {
        WriteEntityRecord(writer, record, quantizers, settings);
    }
    if (message.server_tick) {
        // The "QPR1" tag and tick block appear only when a server tick is set. The acknowledgement
        // fields then default to 0 when absent.
        for (const char letter : std::string("QPR1")) writer.Write(static_cast<std::uint8_t>(letter), 8);
        Write32(writer, *message.server_tick);
        Write32(writer, static_cast<std::uint32_t>(message.acknowledged_control_sequence.value_or(0)));
        Write32(writer, message.acknowledged_control_tick.value_or(0));
    }
    return Finish(message.leading_value ? 15 : 14, writer);
}

Bytes WriteServerMessage(const protocol::OwnSpawn& message, const protocol::QuantizerTable& quantizers,
                         const protocol::SessionSettings* settings) {
    BitWriter writer;
    Write32(writer, message.sequence);
    // The same own-vehicle block as in an update, followed by the spawn fields with fixed-point
    // coordinates.
    WriteOwnVehicleBlock(writer, message.own_vehicle, quantizers, settings);
    Write32(writer, message.unit_kind);
    Write32(writer, message.vehicle_id);
    writer.Write(message.team, 8);
    for (const float x : message.position) writer.WriteFixed(x);
    for (const float x : message.orientation) writer.WriteFixed(x);
    return Finish(24, writer);
}

Bytes WriteServerMessage(const protocol::PhysicsSessionRecord& message, bool withVisibility) {
    BitWriter writer;
    // The tag selects the layout: "QPC2" appends a maximum-visibility float at the end and "QPC1"
    // does not. Both use opcode 86.
    for (const char letter : std::string(withVisibility ? "QPC2" : "QPC1")) {
        writer.Write(static_cast<std::uint8_t>(letter), 8);
    }
    Write32(writer, message.tick_ms);
    writer.WriteString(message.defaults.physics_version);
    writer.WriteString(message.defaults.parameter_set_id);
    WriteVehicleParameters(writer, message.defaults.tank);
    WriteVehicleParameters(writer, message.defaults.scout);
    // Each support jet is six raw floats (position, then direction) and a flag byte, with no count
    // in front.
    for (const physics::SupportJet& jet : message.support_jets) {
        for (const float x : {jet.position.x, jet.position.y, jet.position.z, jet.direction.x, jet.direction.y,
                              jet.direction.z}) {
            WritePhysicsFloat(writer, x);
        }
        writer.Write(jet.flag ? 1 : 0, 8);
    }
    for (const float x : message.initial_jet) WritePhysicsFloat(writer, x);
    if (withVisibility) WritePhysicsFloat(writer, message.maximum_visibility);
    return Finish(86, writer);
}

}  // namespace quarrix::test
