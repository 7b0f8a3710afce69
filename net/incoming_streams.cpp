/*
 * Each opcode below 87 points through group_index_ into a StreamGroup, so grouped opcodes share
 * one mode, one next sequence and one held map. FromTable builds a fresh table from the server's
 * message. ReceiveReliable and ReceiveEmptyRecord place each wire sequence with ClassifySequence
 * against the group's absolute next, and then release, hold or drop the record. RecordMessage and
 * MakeAcknowledgement turn the results into messages and replies.
 */
#include "net/incoming_streams.h"

#include <algorithm>
#include <bitset>
#include <string>

#include "net/net_text.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/framing.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;
using server::protocol::kWireSequenceSpan;

constexpr std::uint32_t kHalfSpan = 32766;  // the split between behind and ahead
// Sequenced groups use this fixed window in ReceiveReliable, not the window that SetMode stored.
constexpr std::uint32_t kSequencedWindow = 5;
constexpr std::uint32_t kConfiguredWindow = 16;
constexpr std::uint8_t kAcknowledgementOpcode = 2;
constexpr std::uint32_t kAcknowledgementKind = 1;

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

bool IsReliable(StreamMode mode) {
    return mode == StreamMode::Sequenced || mode == StreamMode::Ordered;
}

}  // namespace

SequenceClass ClassifySequence(std::uint16_t sequence, std::uint32_t next, std::uint32_t window) {
    const std::uint32_t s = sequence;
    const std::uint32_t lo = next % kWireSequenceSpan;
    const std::uint32_t hi = (next + window) % kWireSequenceSpan;
    // Halving each term before adding keeps the sum small, but the middle can come out one below
    // the exact midpoint. For next 1 and window 16, lo is 1, hi is 17 and mid is 8.
    const std::uint32_t mid = hi / 2 + lo / 2;
    if (hi > lo) {
        if (s >= lo && s < hi) return {SequencePlace::InWindow, next + (s - lo)};
        // When the middle sits in the upper half, the behind half runs from mid minus 32766 up to
        // mid, and lower values have wrapped round to ahead.
        if (mid > kHalfSpan) {
            if (s < (mid - kHalfSpan) % kWireSequenceSpan) return {SequencePlace::Ahead, 0};
            return {s <= mid ? SequencePlace::Behind : SequencePlace::Ahead, 0};
        }
        // With mid 8, sequence 0 is behind, 17 up to 32774 is ahead, and anything higher counts as
        // behind.
        if (s < mid) return {SequencePlace::Behind, 0};
        return {s <= (mid + kHalfSpan) % kWireSequenceSpan ? SequencePlace::Ahead : SequencePlace::Behind, 0};
    }
    // The window wraps past 65534.
    if (s >= lo) return {SequencePlace::InWindow, next + (s - lo)};
    // With wire sequences 0..65534, next 65530 and window 16 give lo 65530 and hi 11, so sequence
    // 3 maps to absolute 65538.
    if (s < hi) return {SequencePlace::InWindow, next + kWireSequenceSpan + s - lo};  // modulo 2^32
    // In that example mid is 32770, so sequence 100 is ahead and 40000 is behind.
    return {s < mid ? SequencePlace::Ahead : SequencePlace::Behind, 0};
}

void StreamGroup::DrainHeld(std::vector<std::vector<std::uint8_t>>& released) {
    // The lookup for next is repeated after each erase, because erase invalidates it. The loop
    // stops at the first gap.
    for (auto it = held.lower_bound(next); it != held.end() && it->first == next; it = held.lower_bound(next)) {
        ++next;
        if (!it->second.empty()) released.push_back(std::move(it->second));
        held.erase(it);
    }
}

IncomingStreams::IncomingStreams() {
    // Each opcode starts as its own group, unreliable, with next 1 and window 5.
    for (std::size_t i = 0; i < kStreamOpcodeCount; ++i) group_index_[i] = static_cast<std::uint8_t>(i);
}

IncomingStreams IncomingStreams::FromTable(const server::protocol::StreamTable& table) {
    IncomingStreams streams;
    std::bitset<kStreamOpcodeCount> grouped;
    for (const std::vector<std::uint32_t>& group : table.groups) {
        std::bitset<kStreamOpcodeCount> inThisGroup;
        for (const std::uint32_t opcode : group) {
            if (opcode < kStreamOpcodeCount) {
                // Only opcodes from earlier groups count here, because grouped is updated after
                // Group runs. A repeat inside one group is allowed, and opcodes of 87 or more are
                // left for Group to refuse.
                if (grouped.test(opcode)) ThrowNetDecodeError(NetText::StreamGroupTwice);
                inThisGroup.set(opcode);
            }
        }
        streams.Group(group);
        grouped |= inThisGroup;
    }
    std::bitset<256> moded;
    for (const server::protocol::StreamOpcodeMode& entry : table.modes) {
        // Modes are set after all groups exist, so a mode reaches every opcode of its group. A
        // later entry for another opcode of the same group overwrites the earlier one.
        if (moded.test(entry.opcode) || entry.mode == 2 || (entry.opcode < 5 && entry.mode != 0)) {
            ThrowNetDecodeError(NetText::StreamModeRefused);
        }
        moded.set(entry.opcode);
        streams.SetMode(entry.opcode, entry.mode, kConfiguredWindow);
    }
    return streams;
}

StreamMode IncomingStreams::ModeOf(std::uint8_t opcode) const {
    const StreamGroup* group = GroupOf(opcode);
    return group != nullptr ? group->mode : StreamMode::Unreliable;
}

void IncomingStreams::Group(std::span<const std::uint32_t> opcodes) {
    if (opcodes.empty()) return;
    // Checked before any write, so a bad list changes nothing. Opcodes moved into this group leave
    // their old group's state behind, no longer reached by them.
    if (std::any_of(opcodes.begin(), opcodes.end(), [](std::uint32_t op) { return op >= kStreamOpcodeCount; })) {
        throw DecodeError("invalid stream group opcode");
    }
    const std::uint8_t group = group_index_[opcodes.front()];
    for (const std::uint32_t opcode : opcodes) group_index_[opcode] = group;
}

void IncomingStreams::SetMode(std::uint32_t opcode, std::uint32_t mode, std::uint32_t window) {
    if (opcode >= kStreamOpcodeCount || mode > 3 || window < 1 || window > 16) {
        throw DecodeError("invalid incoming stream configuration");
    }
    StreamGroup& group = MutableGroupOf(opcode);
    group.mode = static_cast<StreamMode>(mode);
    group.window = static_cast<std::uint8_t>(window);
}

ReceiveResult IncomingStreams::ReceiveReliable(std::span<const std::uint8_t> record) {
    if (record.size() < kReliableHeaderBytes || record[0] >= kStreamOpcodeCount) {
        throw DecodeError("invalid incoming reliable record");
    }
    const std::uint16_t sequence = ReadU16(record, 1);
    if (sequence == kReservedSequence) throw DecodeError("reserved reliable sequence");
    // The declared length must match the span exactly; the walk cuts the span using that same
    // field.
    if (ReadU16(record, 3) != record.size()) throw DecodeError("invalid incoming reliable length");
    StreamGroup& group = MutableGroupOf(record[0]);
    if (!IsReliable(group.mode)) throw DecodeError("unsupported incoming reliable mode");

    ReceiveResult result;
    if (group.mode == StreamMode::Sequenced) {
        // Only the newest counts: an older or repeated record is not even acknowledged.
        const SequenceClass place = ClassifySequence(sequence, group.next, kSequencedWindow);
        if (place.place == SequencePlace::InWindow) {
            group.next = place.absolute + 1;
            result.acknowledge = true;
            result.released.emplace_back(record.begin(), record.end());
        }
        return result;
    }

    const SequenceClass place = ClassifySequence(sequence, group.next, group.window);
    if (place.place == SequencePlace::Ahead) return result;  // the server will send it again
    result.acknowledge = true;                               // a repeat is acknowledged again
    if (place.place == SequencePlace::Behind) return result;
    // Only the exact next record is released here, and it may free held successors, which follow
    // it in order.
    if (place.absolute == group.next) {
        ++group.next;
        result.released.emplace_back(record.begin(), record.end());
        group.DrainHeld(result.released);
    } else {
        // try_emplace keeps the first copy when a sequence arrives twice before it is released.
        group.held.try_emplace(place.absolute, record.begin(), record.end());
    }
    return result;
}

ReceiveResult IncomingStreams::ReceiveEmptyRecord(std::uint8_t opcode, std::uint16_t sequence) {
    ReceiveResult result;
    result.acknowledge = true;
    // Out-of-range opcodes, the reserved sequence, non-ordered groups and sequences outside the
    // window are acknowledged but change nothing.
    if (opcode >= kStreamOpcodeCount || sequence == kReservedSequence) return result;
    StreamGroup& group = MutableGroupOf(opcode);
    if (group.mode != StreamMode::Ordered) return result;
    const SequenceClass place = ClassifySequence(sequence, group.next, group.window);
    if (place.place != SequencePlace::InWindow) return result;
    if (place.absolute == group.next) {
        ++group.next;
        group.DrainHeld(result.released);
    } else {
        group.held.try_emplace(place.absolute);
    }
    return result;
}

void IncomingStreams::SetSequencedPosition(std::uint8_t opcode, std::uint16_t sequence) {
    if (opcode >= kStreamOpcodeCount || sequence == kReservedSequence) return;
    StreamGroup& group = MutableGroupOf(opcode);
    // next becomes the wire value itself, with no placement through ClassifySequence.
    if (group.mode == StreamMode::Sequenced) group.next = sequence;
}

std::vector<std::uint8_t> RecordMessage(std::span<const std::uint8_t> record) {
    std::vector<std::uint8_t> message;
    if (record.empty()) return message;
    // The header's 5 bytes shrink to the 1 opcode byte, so an 8-byte record gives a 4-byte
    // message. A record of 5 bytes or fewer gives the opcode alone.
    message.reserve(record.size() > kReliableHeaderBytes ? record.size() - 4 : 1);
    message.push_back(record[0]);
    if (record.size() > kReliableHeaderBytes) message.insert(message.end(), record.begin() + 5, record.end());
    return message;
}

std::vector<std::uint8_t> MakeAcknowledgement(std::uint8_t opcode, std::uint16_t sequence) {
    server::protocol::BitWriter writer;
    // The payload is the kind, the acknowledged opcode and the 16-bit sequence, wrapped by
    // MakePacket under opcode 2.
    writer.Write(kAcknowledgementKind, 8);
    writer.Write(opcode, 8);
    writer.Write(sequence, 16);
    return server::protocol::MakePacket(kAcknowledgementOpcode, writer);
}

}  // namespace quarrix::client::net
