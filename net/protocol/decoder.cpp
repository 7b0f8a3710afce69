/*
 * Decodes one packet's bytes into a Packet according to its first byte. The physics session opcode
 * is handed whole to its own reader, opcodes listed in ReadMessage go to their body readers, and
 * any other opcode keeps its body raw. Entity lists, updates, spawns and warp flags are read
 * against the decoder's quantiser table, settings and grid size. Decode changes that state only
 * after the reader has finished and ExpectEnd has passed, so a packet that throws leaves it
 * untouched. IsWeaponSlotEnabled answers from the stored settings.
 */
#include "net/protocol/decoder.h"

#include <utility>

#include "net/protocol/bit_reader.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/physics_session_reader.h"
#include "net/protocol/server_message_reader.h"
#include "net/protocol/state_message_reader.h"

namespace quarrix::server::protocol {

namespace {

// Upper bound on each NewWorld grid dimension. A 0, or any value above 64, throws GridSize.
constexpr std::uint32_t kMaxGridSize = 64;
constexpr std::uint32_t kDefaultGridSize = 6;

// For example, 1 and 64 pass, while 0 and 65 fail.
bool IsValidGridSize(std::uint32_t size) { return size >= 1 && size <= kMaxGridSize; }

// Reads the message body, or returns false for an opcode without a reader.
bool ReadMessage(std::uint8_t opcode, BitReader& reader, const Decoder& decoder, Message& message) {
    // A NewWorld, QuantizerTable or SessionSettings changes how later packets decode, never the
    // packet that carries it, because state is updated only after reading. Opcodes 11/12 and 14/15
    // share a reader; ReadUpdate receives the opcode so it can tell 14 from 15. Opcodes 27, 29 and
    // 61 read one 32-bit value straight into their record.
    switch (opcode) {
        case 2: message = ReadStreamControl(reader); return true;
        case 3: message = ReadStreamTable(reader); return true;
        case 11:
        case 12: message = ReadPingMessage(reader); return true;
        case 13: message = ReadEntityList(reader, decoder.Quantizers()); return true;
        case 14:
        case 15: message = ReadUpdate(reader, opcode, decoder.Quantizers(), decoder.Settings()); return true;
        case 17: message = ServerText{reader.ReadString()}; return true;
        case 19: message = ReadServerHello(reader); return true;
        case 20: message = ReadIdGroup(reader); return true;
        case 21: message = ReadEntitiesRemoved(reader); return true;
        case 22: message = ReadNewWorld(reader); return true;
        case 23: message = ReadOwnPlayer(reader); return true;
        case 24: message = ReadOwnSpawn(reader, decoder.Quantizers(), decoder.Settings()); return true;
        case 26: message = ReadPlayerInfo(reader); return true;
        case 27: message = PlayerRemoved{reader.Read(32)}; return true;
        case 28: message = ReadPlayerUpdate(reader); return true;
        case 29: message = PlayerDestroyed{reader.Read(32)}; return true;
        case 30: message = ReadPlayerVehicle(reader); return true;
        case 31: message = ReadChatMessage(reader); return true;
        case 34: message = ReadLoginStatus(reader); return true;
        case 35: message = ServerLabel{reader.ReadString()}; return true;
        case 36: message = ReadSessionSettings(reader); return true;
        case 37: message = ReadEntryReply(reader); return true;
        case 39: message = ReadObjectText(reader); return true;
        case 40: message = ReadTeamInfo(reader); return true;
        case 41: message = ReadEntityStatus(reader); return true;
        case 42: message = ReadTeamRecord(reader); return true;
        case 44: message = ReadBytePairList(reader); return true;
        case 45: message = ReadTimedObject(reader); return true;
        case 47: message = ReadMatchState(reader); return true;
        case 48: message = ReadWarpFlags(reader, decoder.GridWidth(), decoder.GridHeight()); return true;
        case 49: message = ReadFlagMessage(reader); return true;
        case 50: message = ReadQuantizerTable(reader); return true;
        case 54: message = ReadDocumentData(reader); return true;
        case 55: message = ReadVersionRejected(reader); return true;
        case 56: message = ReadDockStatus(reader); return true;
        case 60: message = ReadMarkerInfo(reader); return true;
        case 61: message = MarkerRemoved{reader.Read(32)}; return true;
        case 62: message = ServerNotice{reader.ReadString()}; return true;
        case 65: message = ReadSessionEnded(reader); return true;
        case 78: message = ReadClientOptionReply(reader); return true;
        case 80: message = ReadNamedValueList(reader); return true;
        // Unlisted opcodes make Decode keep the body raw. The physics session opcode never reaches
        // this switch, because Decode handles it first.
        default: return false;
    }
}

}  // namespace

Decoder::Decoder()
    : quantizers_(DefaultQuantizerTable()), gridWidth_(kDefaultGridSize), gridHeight_(kDefaultGridSize) {}

Packet Decoder::Decode(std::span<const std::uint8_t> bytes) {
    BitReader reader(bytes);
    Packet packet;
    packet.opcode = reader.ReadU8();
    if (packet.opcode == kPhysicsSessionOpcode) {
        // Read whole by its own reader, tail included; no decoder state follows it.
        packet.message = ReadPhysicsSessionRecord(bytes);
        return packet;
    }
    if (!ReadMessage(packet.opcode, reader, *this, packet.message)) {
        // The raw body is every byte after the opcode; no ExpectEnd check or state change applies.
        // For example, bytes {99, 1, 2} give opcode 99 and RawMessage {1, 2}.
        packet.message = RawMessage{std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end())};
        return packet;
    }
    // Runs before any state change, so a packet with leftover bytes throws with the decoder
    // unchanged.
    reader.ExpectEnd();

    // Only a whole, checked message changes what later messages are read against.
    if (const auto* world = packet.Find<NewWorld>()) {
        // Checked before either dimension is stored, so a bad width or height leaves both old
        // values in place.
        if (!IsValidGridSize(world->grid_width) || !IsValidGridSize(world->grid_height)) {
            ThrowDecodeError(CodecText::GridSize);
        }
        gridWidth_ = world->grid_width;
        gridHeight_ = world->grid_height;
    } else if (const auto* table = packet.Find<QuantizerTable>()) {
        // Replaces the whole table; quantised fields in later packets read against it.
        quantizers_ = *table;
    } else if (const auto* settings = packet.Find<SessionSettings>()) {
        settings_ = *settings;
    }
    return packet;
}

// Settings store the slots flat, set by set. Set 1, slot 2 is at index kWeaponSlotCount + 2, and
// that slot is enabled when the first byte of its record is non-zero.
bool Decoder::IsWeaponSlotEnabled(std::uint32_t set, std::uint32_t slot) const {
    // The range is checked first, so an out-of-range set or slot throws WeaponSlotRange even
    // before any settings arrive.
    if (set >= kWeaponSetCount || slot >= kWeaponSlotCount) ThrowDecodeError(CodecText::WeaponSlotRange);
    if (!settings_) ThrowDecodeError(CodecText::WeaponDataBeforeSettings);
    return settings_->weapon_slots[set * kWeaponSlotCount + slot].bytes[0] != 0;
}

}  // namespace quarrix::server::protocol
