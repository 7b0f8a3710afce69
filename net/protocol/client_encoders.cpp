/*
 * Implements the client message encoders. Each encoder validates its arguments first, throwing
 * std::invalid_argument through ThrowArgument, then fills a fresh BitWriter and wraps it with
 * MakePacket. The login encoder instead writes its opcode as its first field and reserves its
 * buffer once. The controls encoder quantises with the table it is given, and marker place and
 * update share WriteMarkerRecord. The ordered-opcode list is used by the stream setup and is also
 * exposed to other callers.
 */
#include "net/protocol/client_encoders.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/protected_text.h"
#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStreamSetupOpcode = 3;
constexpr std::uint8_t kFullControlsOpcode = 9;
constexpr std::uint8_t kChangedControlsOpcode = 10;
constexpr std::uint8_t kIdBatchesOpcode = 16;
constexpr std::uint8_t kChatOpcode = 32;
constexpr std::uint8_t kLoginOpcode = 33;
constexpr std::uint8_t kEntryOpcode = 37;
constexpr std::uint8_t kTargetOpcode = 38;
constexpr std::uint8_t kCargoOpcode = 43;
constexpr std::uint8_t kLoadoutOpcode = 46;
constexpr std::uint8_t kMarkerPlaceOpcode = 58;
constexpr std::uint8_t kMarkerUpdateOpcode = 59;
constexpr std::uint8_t kClientOptionOpcode = 78;

// An identifier in the protected text store; the text it looks up goes on the wire, not the
// number.
constexpr std::uint32_t kOrderedStreamGroupName = 474;  // protected text, sent on the wire
constexpr std::uint32_t kOrderedStreamMode = 3;
// An index into the quantiser table. Only its prefix_bits is used, as the width of each field
// index in the changed form.
constexpr std::size_t kControlIndexQuantizer = 15;  // prefix_bits: width of a listed field's index
constexpr std::size_t kIdsPerBatch = 7;
// Three bits hold a batch size of 1..7, which is why batches are cut at seven ids.
constexpr std::uint32_t kIdBatchSizeBits = 3;
constexpr std::int32_t kMaxChatChannel = 6;
constexpr std::int32_t kMaxChatRecipient = 65535;
constexpr unsigned char kFirstChatCharacter = 32;
constexpr unsigned char kLastChatCharacter = 126;
// The login mode whose password is replaced by an empty one.
constexpr std::int32_t kLoginModeEmptyPassword = 1;
constexpr std::int32_t kMaxLoginMode = 3;
constexpr std::int32_t kMaxTeam = 2;
constexpr std::int32_t kMaxClientOption = 4;
constexpr std::int32_t kMaxLoadoutSlot = 12;
// Within what WriteFixed accepts: 32767 × 65536 = 2147418112 fits a signed 32-bit field.
constexpr double kMaxMarkerCoordinate = 32767.0;

[[noreturn]] void ThrowArgument(CodecText text) {
    throw std::invalid_argument(CodecMessage(text));
}

void Write32(BitWriter& writer, std::uint32_t value) {
    writer.Write(value, 32);
}

void WriteControlField(BitWriter& writer, const QuantizerTable& quantizers, const client::ControlState& controls,
                       std::size_t field) {
    // Fields with an axis quantiser go out quantised; every other field goes out as a single
    // switch bit.
    const std::optional<std::size_t> axis = ControlAxisQuantizer(field);
    if (axis) {
        Quantizer::Encode(quantizers[*axis], writer, controls[field]);
    } else {
        writer.Write(controls[field] != 0.0f ? 1 : 0, 1);  // NaN counts as pressed
    }
}

}  // namespace

const std::array<std::uint8_t, 10>& OrderedClientOpcodes() {
    static constexpr std::array<std::uint8_t, 10> kOpcodes{32, 37, 38, 43, 46, 51, 59, 66, 71, 73};
    return kOpcodes;
}

Bytes EncodeStreamSetup(std::uint32_t value) {
    const std::array<std::uint8_t, 10>& opcodes = OrderedClientOpcodes();
    BitWriter writer;
    Write32(writer, value);
    Write32(writer, 0);
    Write32(writer, 1);  // one group
    writer.WriteString(client::ProtectedTextString(kOrderedStreamGroupName));
    Write32(writer, static_cast<std::uint32_t>(opcodes.size()));
    for (const std::uint8_t opcode : opcodes) Write32(writer, opcode);
    // The count is written again before the opcode-mode pairs. Both counts come from the same
    // array, so they always agree.
    Write32(writer, static_cast<std::uint32_t>(opcodes.size()));
    for (const std::uint8_t opcode : opcodes) {
        Write32(writer, opcode);
        Write32(writer, kOrderedStreamMode);
    }
    return MakePacket(kStreamSetupOpcode, writer);
}

Bytes EncodeControls(const QuantizerTable& quantizers, const client::ControlState& controls, std::uint32_t sequence,
                     bool full, std::span<const std::uint32_t> changedFields) {
    // The count and every index are checked before a writer exists, so a bad list writes nothing.
    // Index 0 is refused along with indices of 22 and above.
    if (changedFields.size() > kMaxChangedControlFields) ThrowArgument(CodecText::ChangedFieldCount);
    for (const std::uint32_t field : changedFields) {
        if (field < 1 || field >= client::kControlValueCount) ThrowArgument(CodecText::ChangedFieldIndex);
    }
    BitWriter writer;
    if (full) {
        // The full form carries no count and no indices; fields 1..21 follow in order.
        Write32(writer, sequence);
        Write32(writer, 0);
        for (std::size_t field = 1; field < client::kControlValueCount; ++field) {
            WriteControlField(writer, quantizers, controls, field);
        }
        return MakePacket(kFullControlsOpcode, writer);
    }
    // The changed form puts its count ahead of the sequence; at most 21 fits in 8 bits.
    writer.Write(static_cast<std::uint32_t>(changedFields.size()), 8);
    Write32(writer, sequence);
    Write32(writer, 0);
    // The width comes from the table. Write keeps only the low indexBits bits of each index and
    // throws if the width is over 32.
    const std::uint32_t indexBits = quantizers[kControlIndexQuantizer].prefix_bits;
    for (const std::uint32_t field : changedFields) {
        writer.Write(field, indexBits);
        WriteControlField(writer, quantizers, controls, field);
    }
    return MakePacket(kChangedControlsOpcode, writer);
}

Bytes EncodeIdBatches(std::uint32_t tag, std::span<const std::uint32_t> ids) {
    if (ids.empty() || ids.size() > kMaxIdBatchIds) ThrowArgument(CodecText::IdBatchCount);
    BitWriter writer;
    // The batch count rounds up. For example, 15 ids give (15 + 6) / 7 = 3 batches of 7, 7 and 1,
    // and 255 ids give 37, which fits 8 bits.
    writer.Write(static_cast<std::uint32_t>((ids.size() + kIdsPerBatch - 1) / kIdsPerBatch), 8);
    for (std::size_t first = 0; first < ids.size(); first += kIdsPerBatch) {
        // The length is the smaller of seven and what is left, so the last batch takes the
        // remainder.
        const std::span<const std::uint32_t> batch = ids.subspan(first, std::min(kIdsPerBatch, ids.size() - first));
        Write32(writer, tag);
        writer.Write(static_cast<std::uint32_t>(batch.size()), kIdBatchSizeBits);
        for (const std::uint32_t id : batch) Write32(writer, id);
    }
    return MakePacket(kIdBatchesOpcode, writer);
}

Bytes EncodeChat(std::string_view text, std::int32_t channel, std::int32_t recipient) {
    if (text.empty() || text.size() > kMaxChatBytes || channel < 0 || channel > kMaxChatChannel || recipient < 0 ||
        recipient > kMaxChatRecipient) {
        ThrowArgument(CodecText::ChatArguments);
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Checked before writing, so WriteString never meets a byte it would turn into '?'. The
        // range also keeps zero bytes out of the text.
        if (byte < kFirstChatCharacter || byte > kLastChatCharacter) ThrowArgument(CodecText::ChatCharacter);
    }
    BitWriter writer;
    writer.Write(static_cast<std::uint32_t>(channel), 16);
    writer.Write(static_cast<std::uint32_t>(recipient), 16);
    writer.WriteString(text);
    return MakePacket(kChatOpcode, writer);
}

Bytes EncodeLoginRequest(std::int32_t mode, std::string_view handle, std::string_view password) {
    if (mode < 1 || mode > kMaxLoginMode) ThrowArgument(CodecText::LoginMode);
    const std::string_view sentPassword = mode == kLoginModeEmptyPassword ? std::string_view{} : password;
    // The opcode goes in as the first field and the writer never grows, so the
    // returned bytes are the only copy of the password this leaves behind.
    BitWriter writer;
    // The reserve holds the opcode and mode bytes, plus for each string a 2-byte count, its bytes
    // and the zero. A 2-byte handle and a 3-byte password give 2 + 5 + 6 = 13 bytes, exactly the
    // bits written.
    writer.Reserve(2 + (3 + handle.size()) + (3 + sentPassword.size()));
    writer.Write(kLoginOpcode, 8);
    writer.Write(static_cast<std::uint32_t>(mode), 8);
    writer.WriteString(handle);
    writer.WriteString(sentPassword);
    // Finish alone is used: the opcode is already the first field, so MakePacket would add it a
    // second time.
    return writer.Finish();
}

Bytes EncodeEntryRequest(std::uint32_t first, std::uint32_t second) {
    BitWriter writer;
    // The leading 0 byte tells this form apart from the team request, which shares opcode 37 and
    // writes 1 here.
    writer.Write(0, 8);
    Write32(writer, first);
    Write32(writer, second);
    Write32(writer, 0);
    Write32(writer, 0);
    return MakePacket(kEntryOpcode, writer);
}

Bytes EncodeTeamRequest(std::int32_t team) {
    if (team < 0 || team > kMaxTeam) ThrowArgument(CodecText::TeamRange);
    BitWriter writer;
    writer.Write(1, 8);
    Write32(writer, static_cast<std::uint32_t>(team));
    Write32(writer, 0);
    return MakePacket(kEntryOpcode, writer);
}

Bytes EncodeTargetSelect(std::int32_t targetId) {
    BitWriter writer;
    writer.Write(0, 8);
    // -1 is converted to unsigned, so no target goes out as 0xFFFFFFFF.
    Write32(writer, static_cast<std::uint32_t>(targetId > 0 ? targetId : -1));
    return MakePacket(kTargetOpcode, writer);
}

Bytes EncodeCargoCommand(std::uint32_t command) {
    BitWriter writer;
    // Only the low byte is kept, so a command of 256 goes out as 0, the same as kCargoDrop.
    Write32(writer, command & 0xFF);
    return MakePacket(kCargoOpcode, writer);
}

Bytes EncodeLoadoutAdjust(std::int32_t slot, std::int32_t step) {
    const bool validStep = step == 1 || step == -1 || step == 9999 || step == -9999;
    if (slot < 0 || slot > kMaxLoadoutSlot || !validStep) ThrowArgument(CodecText::LoadoutArguments);
    BitWriter writer;
    writer.Write(0, 8);
    Write32(writer, static_cast<std::uint32_t>(slot));
    // Negative steps go out as two's complement: -1 as 0xFFFFFFFF, -9999 as 0xFFFFD8F1.
    Write32(writer, static_cast<std::uint32_t>(step));
    return MakePacket(kLoadoutOpcode, writer);
}

void WriteMarkerRecord(BitWriter& writer, const MarkerRecord& marker) {
    if (marker.title.size() > kMaxMarkerTitleBytes || marker.comment.size() > kMaxMarkerCommentBytes) {
        ThrowArgument(CodecText::MarkerTextLength);
    }
    for (const float x : marker.position) {
        // All text lengths and all three coordinates are checked before the first field is
        // written, so a refused marker leaves the writer untouched.
        if (!std::isfinite(x) || std::fabs(x) > kMaxMarkerCoordinate) ThrowArgument(CodecText::MarkerPosition);
    }
    for (const float x : marker.position) writer.WriteFixed(x);
    writer.WriteString(marker.title);
    writer.WriteString(marker.comment);
}

Bytes EncodeMarkerPlace(const MarkerRecord& marker) {
    // Only place checks the kind, since update sends no kind field.
    if (marker.kind != 0 && marker.kind != 1 && marker.kind != 3) ThrowArgument(CodecText::MarkerKind);
    BitWriter writer;
    Write32(writer, marker.kind);
    WriteMarkerRecord(writer, marker);
    return MakePacket(kMarkerPlaceOpcode, writer);
}

Bytes EncodeMarkerUpdate(const MarkerRecord& marker, bool deleteMarker) {
    BitWriter writer;
    Write32(writer, marker.marker_id);
    writer.Write(deleteMarker ? 0 : 1, 8);
    // On delete, the given record's title, comment and position are neither checked nor sent; a
    // default MarkerRecord is written in their place.
    WriteMarkerRecord(writer, deleteMarker ? MarkerRecord{} : marker);
    return MakePacket(kMarkerUpdateOpcode, writer);
}

Bytes EncodeClientOption(std::int32_t option) {
    if (option < 0 || option > kMaxClientOption) ThrowArgument(CodecText::ClientOptionValue);
    BitWriter writer;
    Write32(writer, static_cast<std::uint32_t>(option));
    return MakePacket(kClientOptionOpcode, writer);
}

}  // namespace quarrix::server::protocol
