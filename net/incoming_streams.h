#pragma once
// The receiving half of the UDP stream layer: which delivery mode each server
// opcode uses, and the reliable records held back until they can be released
// in order.
//
// Reliable record, all fields big-endian:
//
//   +--------+--------+--------+--------+--------+---------------------+
//   | opcode | sequence (16)   | length (16)     | message bytes after |
//   | (< 87) | 0..65534        | header included | the opcode byte     |
//   +--------+--------+--------+--------+--------+---------------------+
//
// A record carries a game message of n bytes (opcode included) in n + 4 bytes.
// Sequences on the wire count 0..65534 and wrap; each group keeps an absolute
// 32-bit count and places a wire sequence against it with ClassifySequence.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "net/protocol/server_messages.h"

namespace quarrix::client::net {

// The wire values; 2 exists on the wire but is refused at configuration.
enum class StreamMode : std::uint8_t { Unreliable = 0, Sequenced = 1, Ordered = 3 };

inline constexpr std::size_t kStreamOpcodeCount = 87;      // opcodes 0..86 can be streamed
inline constexpr std::uint16_t kReservedSequence = 65535;  // never sent, refused when received
inline constexpr std::size_t kReliableHeaderBytes = 5;

enum class SequencePlace { Behind, InWindow, Ahead };

struct SequenceClass {
    SequencePlace place = SequencePlace::Behind;
    std::uint32_t absolute = 0;  // the absolute index; meaningful in the window only
};

// Places the wire sequence against next (the next expected absolute sequence)
// and a window of that many sequences starting at next. Outside the window,
// the half of the sequence circle around the window's middle decides whether
// the sequence is a repeat (behind) or too new (ahead).
SequenceClass ClassifySequence(std::uint16_t sequence, std::uint32_t next, std::uint32_t window);

struct ReceiveResult {
    bool acknowledge = false;
    // Whole records (header included) in delivery order.
    std::vector<std::vector<std::uint8_t>> released;
};

struct StreamGroup {
    StreamMode mode = StreamMode::Unreliable;
    std::uint32_t next = 1;  // next expected absolute sequence
    std::uint8_t window = 5;
    // Records that arrived early, by absolute sequence; an empty vector stands
    // for an empty record (the server skipped that sequence).
    std::map<std::uint32_t, std::vector<std::uint8_t>> held;

    // Releases the held records that continue the sequence from next, moving
    // next past each of them; empty records move next without a release.
    void DrainHeld(std::vector<std::vector<std::uint8_t>>& released);
};

class IncomingStreams {
public:
    IncomingStreams();

    // Builds the table a StreamTable message describes, checked whole: an
    // opcode named in two groups, a repeated opcode in the modes, mode 2 or a
    // reliable mode on a stream control opcode (below 5) throws DecodeError
    // and the caller's live table stays as it was. Every window is 16.
    static IncomingStreams FromTable(const server::protocol::StreamTable& table);

    // Unreliable for opcodes above 86.
    StreamMode ModeOf(std::uint8_t opcode) const;

    // Maps every opcode of the list to the group of its first opcode. Any opcode
    // of 87 or more throws before anything changes.
    void Group(std::span<const std::uint32_t> opcodes);
    // Sets mode and window of the opcode's group: opcode at most 86, mode at
    // most 3, window 1..16, else DecodeError.
    void SetMode(std::uint32_t opcode, std::uint32_t mode, std::uint32_t window);

    // A reliable record as received (header included). Malformed records and
    // records of an unreliable group throw DecodeError.
    ReceiveResult ReceiveReliable(std::span<const std::uint8_t> record);
    // The server skipped this sequence of an ordered group. Always asks for an
    // acknowledgement.
    ReceiveResult ReceiveEmptyRecord(std::uint8_t opcode, std::uint16_t sequence);
    // Moves a sequenced group on to the sequence; ignored for other groups.
    void SetSequencedPosition(std::uint8_t opcode, std::uint16_t sequence);

    // The opcode's group; null for opcodes above 86.
    const StreamGroup* GroupOf(std::uint32_t opcode) const {
        return opcode < kStreamOpcodeCount ? &groups_[group_index_[opcode]] : nullptr;
    }

private:
    StreamGroup& MutableGroupOf(std::uint32_t opcode) { return groups_[group_index_[opcode]]; }

    std::array<std::uint8_t, kStreamOpcodeCount> group_index_{};
    std::array<StreamGroup, kStreamOpcodeCount> groups_{};
};

// The message a released record delivers: its opcode byte followed by the
// bytes after its header.
std::vector<std::uint8_t> RecordMessage(std::span<const std::uint8_t> record);

// The 5-byte stream control (opcode 2, kind 1) that acknowledges a record.
std::vector<std::uint8_t> MakeAcknowledgement(std::uint8_t opcode, std::uint16_t sequence);

}  // namespace quarrix::client::net
