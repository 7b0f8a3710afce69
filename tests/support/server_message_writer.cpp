#include "server_message_writer.h"

#include <cmath>
#include <string>

#include "base/number_text.h"

namespace quarrix::test {

namespace {

using protocol::BitWriter;

constexpr std::uint32_t kJunk32 = 0xDEADBEEF;
constexpr std::uint32_t kJunk16 = 0xBEEF;

Bytes Finish(std::uint8_t opcode, BitWriter& writer) { return protocol::MakePacket(opcode, writer); }

void Write32(BitWriter& writer, std::uint32_t value) { writer.Write(value, 32); }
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
    if (x == 0.0) return 0;
    if (q.range == 0.0 || bits == 1) return 1;
    const double steps = std::ldexp(1.0, static_cast<int>(bits)) - 2.0;
    return static_cast<std::uint32_t>(std::llround((q.max - x) * steps / q.range)) + 1;
}

}  // namespace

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

Bytes WriteServerMessage(const protocol::PingMessage& message, std::uint8_t opcode) {
    BitWriter writer;
    Write32(writer, message.first_value);
    Write32(writer, message.second_value);
    return Finish(opcode, writer);
}

Bytes WriteServerMessage(const protocol::EntityList& message, const protocol::QuantizerTable& quantizers) {
    const protocol::Quantizer& position = quantizers[protocol::kQuantizerPosition];
    const std::uint32_t positionBits =
        position.code_bits + (position.max_bits > position.code_bits ? (position.max_bits - position.code_bits) / 2 : 0);
    BitWriter writer;
    writer.Write(static_cast<std::uint32_t>(message.entries.size()), 8);
    for (const protocol::EntityListEntry& entry : message.entries) {
        const bool pinned = entry.kind == 39;
        writer.Write(entry.kind, quantizers[protocol::kQuantizerEntityListKind].prefix_bits);
        writer.Write(entry.position && !pinned ? 1 : 0, 1);
        if (pinned) Write32(writer, entry.extra_value.value_or(0));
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

void WriteQuantizerDefinition(BitWriter& writer, const protocol::Quantizer& definition) {
    Write32(writer, definition.prefix_bits);
    Write32(writer, kJunk32);
    Write32(writer, definition.max_bits);
    writer.WriteString(FormatDoubleShortest(definition.max));
    writer.WriteString(FormatDoubleShortest(definition.range));
}

Bytes WriteServerMessage(const protocol::QuantizerTable& message) {
    BitWriter writer;
    for (const protocol::Quantizer& definition : message.entries) WriteQuantizerDefinition(writer, definition);
    return Finish(50, writer);
}

Bytes WriteServerMessage(const protocol::DocumentData& message) {
    BitWriter writer;
    Write32(writer, message.document_value);
    Write32(writer, static_cast<std::uint32_t>(message.bytes.size()));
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

}  // namespace quarrix::test
