#include "net/protocol/codec_error.h"

#include <array>
#include <cstddef>
#include <utility>

namespace quarrix::server::protocol {
namespace {

// Plain texts are part of the client's observable behaviour (logs, notices,
// tests against the server) and must stay word for word.
constexpr std::pair<CodecText, const char*> kCodecMessages[] = {
    {CodecText::TcpPayloadSize, "TCP payload exceeds original client receive limit (10240 bytes) or is empty"},
    {CodecText::DatagramSize, "UDP datagram exceeds original client receive limit (3072 bytes) or is empty"},
    {CodecText::TcpFrameLength, "TCP frame length is outside the original receive limit"},
    {CodecText::ReaderOffset, "reader offset crosses input"},
    {CodecText::FieldPastEnd, "packet ended inside a field"},
    {CodecText::StringLength, "invalid protocol string length"},
    {CodecText::PacketTail, "unexpected packet tail or non-zero padding"},
    {CodecText::BoundedCount, "bounded protocol count is out of range"},
    {CodecText::DecimalValue, "protocol decimal is not a finite number"},
    {CodecText::QuantizerDefinition, "invalid quantizer definition"},
    {CodecText::CodeWidth, "quantized code width is outside 1..32 bits"},
    {CodecText::WeaponSlotRange, "weapon set or weapon slot is out of range"},
    {CodecText::WeaponDataBeforeSettings, "weapon data arrived before the game settings"},
    {CodecText::StreamControlKind, "unknown stream control kind"},
    {CodecText::UpdateMagic, "long update form without its marker"},
    {CodecText::HelloStringCount, "server hello carries more than 64 strings"},
    {CodecText::IdGroupCount, "id group count is 128 or more"},
    {CodecText::GridSize, "world grid size is outside 1..64"},
    {CodecText::PhysicsOpcode, "Invalid physics session opcode"},
    {CodecText::PhysicsVersion, "Invalid physics session version"},
    {CodecText::PhysicsTickDuration, "Invalid physics tick duration"},
    {CodecText::PhysicsScalar, "Invalid physics scalar"},
    {CodecText::PhysicsBoolean, "Invalid physics boolean"},
    {CodecText::PhysicsFeedbackScale, "Invalid physics feedback scale"},
    {CodecText::PhysicsCurveLength, "Invalid physics curve length"},
    {CodecText::VehiclePhysicsLimits, "Invalid vehicle physics limits"},
    {CodecText::MaximumVisibility, "Invalid maximum visibility"},
    {CodecText::BitFieldWidth, "bit field exceeds 32 bits"},
    {CodecText::FixedRange, "16.16 value is out of range"},
    {CodecText::StringTooLong, "protocol string is too long"},
    {CodecText::NonFiniteQuantized, "cannot quantize a value that is not finite"},
    {CodecText::ChangedFieldCount, "more than 21 changed control fields"},
    {CodecText::ChangedFieldIndex, "changed control field index is outside 1..21"},
    {CodecText::IdBatchCount, "id list must hold 1 to 255 ids"},
    {CodecText::TeamRange, "team must be 0, 1 or 2"},
    {CodecText::LoginMode, "login mode must be 1, 2 or 3"},
    {CodecText::ChatArguments, "chat text, channel or recipient is out of range"},
    {CodecText::ChatCharacter, "chat text holds a character that cannot be sent"},
    {CodecText::ClientOptionValue, "client option value must be 0..4"},
    {CodecText::LoadoutArguments, "load-out slot or step is not valid"},
    {CodecText::MarkerTextLength, "marker title or comment is too long"},
    {CodecText::MarkerPosition, "marker position is not finite or out of range"},
    {CodecText::MarkerKind, "marker kind must be 0, 1 or 3"},
};

constexpr bool TableFollowsEnum() {
    for (std::size_t i = 0; i < std::size(kCodecMessages); ++i) {
        if (static_cast<std::size_t>(kCodecMessages[i].first) != i) return false;
    }
    return true;
}
static_assert(TableFollowsEnum(), "codec message table must list every CodecText in order");
static_assert(std::size(kCodecMessages) == static_cast<std::size_t>(CodecText::MarkerKind) + 1);

}  // namespace

const char* CodecMessage(CodecText text) {
    const auto index = static_cast<std::size_t>(text);
    return index < std::size(kCodecMessages) ? kCodecMessages[index].second : "protocol error";
}

void ThrowDecodeError(CodecText text) { throw DecodeError(CodecMessage(text)); }

}  // namespace quarrix::server::protocol
