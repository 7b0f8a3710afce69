/*
 * Decodes the body of each ordinary server message from a BitReader into its record, one function
 * per message, reading fields in wire order and dropping those the record does not keep. Each
 * reader starts just after the opcode byte and reads only its own fields. The explicit count and
 * kind checks throw through ThrowDecodeError before the list is filled. Two readers depend on
 * earlier messages: ReadEntityList takes its widths from the quantiser table that
 * ReadQuantizerTable builds, and ReadWarpFlags takes its grid size from NewWorld.
 */
#include "net/protocol/server_message_reader.h"

#include <cstddef>
#include <string>

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {

// The ReadBounded limits for StreamTable: the first bounds the group, opcode-list and mode counts,
// the second each opcode, and kStreamModeLimit each mode.
constexpr std::uint32_t kStreamTableCountLimit = 87;
constexpr std::uint32_t kStreamTableOpcodeLimit = 86;
constexpr std::uint32_t kStreamModeLimit = 3;
constexpr std::uint32_t kEntityListPinnedKind = 39;  // always carries a position and an extra value
constexpr std::uint32_t kMaxHelloStrings = 64;
// A count above this throws, although its byte could reach 255.
constexpr std::uint32_t kMaxIdGroupCount = 127;
constexpr std::uint32_t kMaxBytePairs = 4096;
constexpr std::uint32_t kMaxDocumentBytes = 10240;
constexpr std::uint32_t kMaxNamedValues = 1999;

// Reads one byte and reinterprets it as two's complement, so 0x7F stays 127, 0xFF becomes -1 and
// 0x80 becomes -128.
std::int32_t ReadS8(BitReader& reader) {
    return static_cast<std::int8_t>(reader.ReadU8());
}

}  // namespace

StreamControl ReadStreamControl(BitReader& reader) {
    StreamControl message;
    message.kind = reader.ReadU8();
    // The kind is checked before anything else is read, so an unknown kind fails before its body.
    // Kind 0 reads only the value, kind 1 only the opcode and sequence, and kind 2 both, value
    // first.
    if (message.kind > 2) ThrowDecodeError(CodecText::StreamControlKind);
    if (message.kind != 1) message.value = reader.ReadU32();
    if (message.kind != 0) {
        message.opcode = reader.ReadU8();
        message.sequence = reader.ReadU16();
    }
    return message;
}

StreamTable ReadStreamTable(BitReader& reader) {
    StreamTable message;
    message.first_value = reader.ReadU32();
    message.second_value = reader.ReadU32();
    const std::uint32_t groupCount = reader.ReadBounded(kStreamTableCountLimit);
    message.groups.reserve(groupCount);
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        // The name is still read to move the reader past it.
        reader.ReadString();  // group name, not used by the client
        const std::uint32_t opcodeCount = reader.ReadBounded(kStreamTableCountLimit);
        std::vector<std::uint32_t>& opcodes = message.groups.emplace_back();
        opcodes.reserve(opcodeCount);
        for (std::uint32_t i = 0; i < opcodeCount; ++i) {
            opcodes.push_back(reader.ReadBounded(kStreamTableOpcodeLimit));
        }
    }
    const std::uint32_t modeCount = reader.ReadBounded(kStreamTableCountLimit);
    message.modes.reserve(modeCount);
    for (std::uint32_t i = 0; i < modeCount; ++i) {
        StreamOpcodeMode& entry = message.modes.emplace_back();
        entry.opcode = static_cast<std::uint8_t>(reader.ReadBounded(kStreamTableOpcodeLimit));
        entry.mode = static_cast<std::uint8_t>(reader.ReadBounded(kStreamModeLimit));
    }
    return message;
}

PingMessage ReadPingMessage(BitReader& reader) {
    PingMessage message;
    message.first_value = reader.ReadU32();
    // When fewer than 32 bits remain, the second value stays 0 and the leftover bits stay unread.
    if (reader.RemainingBits() >= 32) message.second_value = reader.ReadU32();
    return message;
}

EntityList ReadEntityList(BitReader& reader, const QuantizerTable& quantizers) {
    // The kind and value widths come from prefix_bits of entries 12 and 6 of the table in force,
    // so the same bytes decode differently after a QuantizerTable message. In the default table
    // both widths are 16.
    const std::uint32_t kindBits = quantizers[kQuantizerEntityListKind].prefix_bits;
    const std::uint32_t valueBits = quantizers[kQuantizerEntityListValue].prefix_bits;
    // Positions use a fixed middle width of quantiser 16: half-way between its
    // narrowest code and max_bits, coded as if its prefix were the difference.
    // An entry 16 without max_bits reads plain codes of code_bits.
    const Quantizer& positionQuantizer = quantizers[kQuantizerPosition];
    const std::uint64_t codeBits = positionQuantizer.code_bits;
    const std::uint64_t maxBits = positionQuantizer.max_bits;
    // With the default entry 16 (code_bits 13, max_bits 16), the prefix is (16 - 13) / 2 = 1 and
    // each component is a 14-bit code. Decode adds the same prefix to code_bits, so its width
    // matches the bits read.
    const std::uint64_t positionPrefix = maxBits > codeBits ? (maxBits - codeBits) / 2 : 0;
    const std::uint64_t positionBits = codeBits + positionPrefix;

    EntityList message;
    // A single byte, so at most 255 entries.
    const std::uint32_t count = reader.ReadU8();
    message.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EntityListEntry& entry = message.entries.emplace_back();
        entry.kind = reader.Read(kindBits);
        const bool hasPosition = reader.Read(1) != 0;
        const bool pinned = entry.kind == kEntityListPinnedKind;
        // Kind 39 reads its extra value before the position, and takes a position even when the
        // position flag is clear.
        if (pinned) entry.extra_value = reader.ReadU32();
        if (hasPosition || pinned) {
            std::array<float, 3> position{};
            for (float& component : position) {
                component = Quantizer::Decode(positionQuantizer, positionPrefix, reader.Read(positionBits));
            }
            entry.position = position;
        } else {
            // An entry gets either a position or an attached id, never both.
            entry.attached_id = reader.ReadU32();
        }
        // The value comes after the position or id, behind its own one-bit flag.
        if (reader.Read(1) != 0) entry.value = reader.Read(valueBits);
    }
    return message;
}

ServerHello ReadServerHello(BitReader& reader) {
    ServerHello message;
    message.kind = reader.ReadU8();
    switch (message.kind) {
        case 0:
            message.value = reader.ReadU32();
            break;
        case 1: {
            message.port = reader.ReadU16();
            const std::uint32_t count = reader.ReadU16();
            // Checked before reserve, so a large count from the 16-bit field fails before any
            // allocation.
            if (count > kMaxHelloStrings) ThrowDecodeError(CodecText::HelloStringCount);
            message.strings.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) message.strings.push_back(reader.ReadString());
            break;
        }
        case 2:
            message.session_key = reader.ReadString();
            break;
        default:
            break;  // later kinds carry nothing more
    }
    return message;
}

IdGroup ReadIdGroup(BitReader& reader) {
    IdGroup message;
    message.value = reader.ReadU32();
    const std::uint32_t count = reader.ReadU8();
    // Counts of 128 to 255 throw before any id is read.
    if (count > kMaxIdGroupCount) ThrowDecodeError(CodecText::IdGroupCount);
    message.ids.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) message.ids.push_back(reader.ReadU32());
    return message;
}

EntitiesRemoved ReadEntitiesRemoved(BitReader& reader) {
    EntitiesRemoved message;
    message.sequence = reader.ReadU32();
    const std::uint32_t count = reader.ReadU8();
    message.entities.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        RemovedEntity& entity = message.entities.emplace_back();
        entity.id = reader.ReadU32();
        // Each id is followed directly by its flag byte.
        entity.flag = reader.ReadU8();
    }
    return message;
}

NewWorld ReadNewWorld(BitReader& reader) {
    NewWorld message;
    message.map_name = reader.ReadString();
    message.grid_width = reader.ReadU8();
    message.grid_height = reader.ReadU8();
    // The grid is returned as read; ReadWarpFlags later sizes its cells from the width and height
    // the caller passes in.
    message.world_value = reader.ReadFixed();
    return message;
}

OwnPlayer ReadOwnPlayer(BitReader& reader) {
    OwnPlayer message;
    message.player_id = reader.ReadU32();
    message.flag = reader.ReadFlag();
    return message;
}

PlayerInfo ReadPlayerInfo(BitReader& reader) {
    PlayerInfo message;
    message.player_id = reader.ReadU32();
    message.value = reader.ReadU32();
    message.team = reader.ReadU16();
    // Skips the 16-bit field after team, which the record does not keep.
    reader.Read(16);
    message.name = reader.ReadString();
    message.second_text = reader.ReadString();
    message.kills = reader.ReadU16();
    message.deaths = reader.ReadU16();
    reader.Read(32);  // a 16.16 value the client does not use
    message.group_id = reader.ReadU32();
    return message;
}

PlayerUpdate ReadPlayerUpdate(BitReader& reader) {
    PlayerUpdate message;
    message.player_id = reader.ReadU32();
    // Skips a 32-bit field after the player id; the 16-bit read after team is skipped the same
    // way.
    reader.Read(32);
    message.team = reader.ReadU16();
    reader.Read(16);
    message.kills = reader.ReadU16();
    message.deaths = reader.ReadU16();
    message.current_kills = reader.ReadU16();
    message.first_ordering_value = reader.ReadFixed();
    message.second_ordering_value = reader.ReadFixed();
    message.group_id = reader.ReadU32();
    return message;
}

PlayerVehicle ReadPlayerVehicle(BitReader& reader) {
    PlayerVehicle message;
    message.player_id = reader.ReadU32();
    message.entity_id = reader.ReadU32();
    return message;
}

ChatMessage ReadChatMessage(BitReader& reader) {
    ChatMessage message;
    message.channel = reader.ReadS16();
    message.sender = reader.ReadU32();
    message.recipient_kind = reader.ReadS16();
    message.recipient = reader.ReadU32();
    message.text = reader.ReadString();
    return message;
}

LoginStatus ReadLoginStatus(BitReader& reader) {
    LoginStatus message;
    message.flag = reader.ReadFlag();
    message.status_code = reader.ReadU8();
    return message;
}

EntryReply ReadEntryReply(BitReader& reader) {
    EntryReply message;
    message.reply_code = reader.ReadU8();
    // With fewer than 16 bits left, no text is read and it stays empty.
    if (reader.RemainingBits() >= 16) message.text = reader.ReadString();
    return message;
}

ObjectText ReadObjectText(BitReader& reader) {
    ObjectText message;
    message.object_id = reader.ReadU32();
    message.value = reader.ReadS16();
    message.text = reader.ReadString();
    return message;
}

TeamInfo ReadTeamInfo(BitReader& reader) {
    TeamInfo message;
    // There is no count on the wire: two teams, each one byte and five strings, in array order.
    for (TeamInfoEntry& team : message.teams) {
        team.value = reader.ReadU8();
        for (std::string& text : team.texts) text = reader.ReadString();
    }
    return message;
}

EntityStatus ReadEntityStatus(BitReader& reader) {
    EntityStatus message;
    message.player_id = reader.ReadU32();
    message.carrying = reader.ReadFlag();
    message.first_byte = reader.ReadU8();
    message.item = reader.ReadU8();
    return message;
}

TeamRecord ReadTeamRecord(BitReader& reader) {
    TeamRecord message;
    message.team_index = reader.ReadU8();
    message.carrier = reader.ReadU32();
    message.state = reader.ReadU32();
    return message;
}

BytePairList ReadBytePairList(BitReader& reader) {
    BytePairList message;
    const std::uint32_t count = reader.ReadBounded(kMaxBytePairs);
    message.pairs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        BytePair& pair = message.pairs.emplace_back();
        // Each byte goes through ReadS8, so both members hold values from -128 to 127.
        pair.first = ReadS8(reader);
        pair.second = ReadS8(reader);
    }
    return message;
}

TimedObject ReadTimedObject(BitReader& reader) {
    TimedObject message;
    message.object_id = reader.ReadU32();
    message.second_value = reader.ReadU32();
    message.status = reader.ReadU32();
    // Exactly four jobs of two 32-bit values each, then the mode byte.
    for (TimedJob& job : message.jobs) {
        job.first_value = reader.ReadU32();
        job.second_value = reader.ReadU32();
    }
    message.mode = reader.ReadU8();
    return message;
}

MatchState ReadMatchState(BitReader& reader) {
    MatchState message;
    message.value = reader.ReadU32();
    message.flag = reader.ReadFlag();
    message.second_value = reader.ReadU32();
    message.countdown_ms = reader.ReadU32();
    return message;
}

WarpFlags ReadWarpFlags(BitReader& reader, std::uint32_t gridWidth, std::uint32_t gridHeight) {
    WarpFlags message;
    for (std::uint32_t& value : message.values) value = reader.ReadU32();
    const std::uint64_t cellCount = std::uint64_t{gridWidth} * gridHeight;
    // Checked before resize, so a grid too large for the packet throws instead of allocating. Each
    // cell takes 8 bits, so a 64 by 64 grid needs 32768 bits.
    if (cellCount * 8 > reader.RemainingBits()) ThrowDecodeError(CodecText::FieldPastEnd);
    message.cells.resize(static_cast<std::size_t>(cellCount));
    for (std::uint32_t y = 0; y < gridHeight; ++y) {
        for (std::uint32_t x = 0; x < gridWidth; ++x) {
            // The wire sends rows, but storage is column-major. In a 3 by 2 grid the second byte,
            // cell (1, 0), lands at index 2, and the fourth, cell (0, 1), lands at index 0 * 2 + 1
            // = 1.
            message.cells[static_cast<std::size_t>(x) * gridHeight + y] = reader.ReadU8();
        }
    }
    return message;
}

FlagMessage ReadFlagMessage(BitReader& reader) {
    FlagMessage message;
    message.value = reader.ReadU32();
    message.flag = reader.ReadFlag();
    return message;
}

DocumentData ReadDocumentData(BitReader& reader) {
    DocumentData message;
    message.document_value = reader.ReadU32();
    // The count is bounded by kMaxDocumentBytes before the bytes are reserved and read one at a
    // time.
    const std::uint32_t count = reader.ReadBounded(kMaxDocumentBytes);
    message.bytes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) message.bytes.push_back(reader.ReadU8());
    return message;
}

VersionRejected ReadVersionRejected(BitReader& reader) {
    VersionRejected message;
    message.first_version = reader.ReadU32();
    message.second_version = reader.ReadU32();
    return message;
}

DockStatus ReadDockStatus(BitReader& reader) {
    DockStatus message;
    message.sequence = reader.ReadU32();
    message.support_id = reader.ReadU32();
    message.docked = reader.ReadFlag();
    return message;
}

MarkerInfo ReadMarkerInfo(BitReader& reader) {
    MarkerInfo message;
    message.kind = reader.ReadU32();
    message.marker_id = reader.ReadU32();
    message.third_value = reader.ReadU32();
    // Three 16.16 components, followed by the title, comment and author strings in that order.
    message.position = reader.ReadFixedVector();
    message.title = reader.ReadString();
    message.comment = reader.ReadString();
    message.author = reader.ReadString();
    message.fourth_value = reader.ReadU32();
    message.fifth_value = reader.ReadU32();
    message.team = reader.ReadU8();
    return message;
}

SessionEnded ReadSessionEnded(BitReader& reader) {
    SessionEnded message;
    message.flag = reader.ReadFlag();
    // The text is on the wire only when the flag is set; otherwise it stays empty.
    if (message.flag) message.text = reader.ReadString();
    return message;
}

ClientOptionReply ReadClientOptionReply(BitReader& reader) {
    ClientOptionReply message;
    message.option_value = reader.ReadU32();
    message.accepted = reader.ReadFlag();
    return message;
}

NamedValueList ReadNamedValueList(BitReader& reader) {
    NamedValueList message;
    const std::uint32_t count = reader.ReadBounded(kMaxNamedValues);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each entry is appended as read: id, 16.16 value, then the two texts.
        NamedValue& entry = message.entries.emplace_back();
        entry.id = reader.ReadU32();
        entry.value = reader.ReadFixed();
        entry.first_text = reader.ReadString();
        entry.second_text = reader.ReadString();
    }
    return message;
}

QuantizerTable ReadQuantizerTable(BitReader& reader) {
    QuantizerTable table;
    // Reads the 28 definitions into a fresh table in index order. A definition that throws ends
    // the read, so a failure partway returns no partial table.
    for (Quantizer& entry : table.entries) entry = ReadQuantizerDefinition(reader);
    return table;
}

}  // namespace quarrix::server::protocol
