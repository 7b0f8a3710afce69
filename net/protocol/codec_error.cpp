/*
 * Maps each CodecText to the message it raises and throws the matching exception. A constexpr
 * table, indexed by the enum's value, holds for each text either a plain string or an identifier
 * in the protected text store. Compile-time checks keep row i at enumerator i, so lookups index
 * the table directly. ThrowDecodeError chooses between a DecodeError that carries the plain text
 * and one built by Protected. For the latter, what() fetches the text once on first read, and
 * every copy made by the throw shares that one lookup.
 */
#include "net/protocol/codec_error.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "base/protected_text.h"

namespace quarrix::server::protocol {
namespace {

using client::ProtectedText;

// One row per CodecText. plain is read only when protectedId is kPlain; rows that name a store
// identifier leave it null.
struct CodecMessageRow {
    CodecText text;
    std::uint32_t protectedId;  // kPlain: the row's own text
    const char* plain;
};
// Sentinel marking a row whose text is plain. CodecProtectedId and CodecMessage both test against
// it.
constexpr std::uint32_t kPlain = ProtectedText::kPlainTextId;

// The texts are part of the client's observable behaviour (logs, notices,
// tests against the server) and must stay word for word.
constexpr CodecMessageRow kCodecMessages[] = {
    {CodecText::TcpPayloadSize, kPlain, "TCP payload exceeds original client receive limit (10240 bytes) or is empty"},
    {CodecText::DatagramSize, kPlain, "UDP datagram exceeds original client receive limit (3072 bytes) or is empty"},
    {CodecText::TcpFrameLength, kPlain, "TCP frame length is outside the original receive limit"},
    {CodecText::ReaderOffset, kPlain, "reader offset crosses input"},
    {CodecText::FieldPastEnd, kPlain, "packet ended inside a field"},
    {CodecText::StringLength, kPlain, "invalid protocol string length"},
    {CodecText::PacketTail, kPlain, "unexpected packet tail or non-zero padding"},
    {CodecText::BoundedCount, 458, nullptr},
    {CodecText::DecimalValue, 459, nullptr},
    {CodecText::QuantizerDefinition, 460, nullptr},
    {CodecText::CodeWidth, 462, nullptr},
    {CodecText::WeaponSlotRange, 464, nullptr},
    {CodecText::WeaponDataBeforeSettings, 465, nullptr},
    {CodecText::StreamControlKind, 466, nullptr},
    {CodecText::UpdateMagic, 467, nullptr},
    {CodecText::HelloStringCount, 468, nullptr},
    {CodecText::IdGroupCount, 469, nullptr},
    {CodecText::GridSize, 470, nullptr},
    {CodecText::PhysicsOpcode, kPlain, "Invalid physics session opcode"},
    {CodecText::PhysicsVersion, kPlain, "Invalid physics session version"},
    {CodecText::PhysicsTickDuration, kPlain, "Invalid physics tick duration"},
    {CodecText::PhysicsScalar, kPlain, "Invalid physics scalar"},
    {CodecText::PhysicsBoolean, kPlain, "Invalid physics boolean"},
    {CodecText::PhysicsFeedbackScale, kPlain, "Invalid physics feedback scale"},
    {CodecText::PhysicsCurveLength, kPlain, "Invalid physics curve length"},
    {CodecText::VehiclePhysicsLimits, kPlain, "Invalid vehicle physics limits"},
    {CodecText::MaximumVisibility, kPlain, "Invalid maximum visibility"},
    {CodecText::BitFieldWidth, kPlain, "bit field exceeds 32 bits"},
    {CodecText::FixedRange, kPlain, "16.16 value is out of range"},
    {CodecText::StringTooLong, kPlain, "protocol string is too long"},
    {CodecText::NonFiniteQuantized, 463, nullptr},
    {CodecText::ChangedFieldCount, 471, nullptr},
    {CodecText::ChangedFieldIndex, 472, nullptr},
    {CodecText::IdBatchCount, 473, nullptr},
    {CodecText::TeamRange, 475, nullptr},
    {CodecText::LoginMode, 476, nullptr},
    {CodecText::ChatArguments, 477, nullptr},
    {CodecText::ChatCharacter, 478, nullptr},
    {CodecText::ClientOptionValue, 479, nullptr},
    {CodecText::LoadoutArguments, 480, nullptr},
    {CodecText::MarkerTextLength, 481, nullptr},
    {CodecText::MarkerPosition, 482, nullptr},
    {CodecText::MarkerKind, 483, nullptr},
};

// True when each row's text equals its index, which the lookups rely on when they index by the
// enum's value. For example, row 7 must be BoundedCount, because BoundedCount is the eighth
// enumerator.
constexpr bool TableFollowsEnum() {
    for (std::size_t i = 0; i < std::size(kCodecMessages); ++i) {
        if (static_cast<std::size_t>(kCodecMessages[i].text) != i) return false;
    }
    return true;
}
static_assert(TableFollowsEnum(), "codec message table must list every CodecText in order");
// Together with the order check, this makes the rows cover enumerators 0 through MarkerKind
// exactly. An enumerator appended after MarkerKind must also replace MarkerKind here.
static_assert(std::size(kCodecMessages) == static_cast<std::size_t>(CodecText::MarkerKind) + 1);

}  // namespace

// State shared by every copy of one protected error: the store identifier, the flag that runs the
// lookup once, and the cached text.
struct DecodeError::DeferredText {
    std::uint32_t id = 0;
    std::once_flag looked_up;
    std::string text;
};

// The runtime_error text is left empty and is never shown, because what() takes the deferred path
// whenever deferred_ is set. No store lookup happens here, so a throw costs only the allocation.
DecodeError DecodeError::Protected(std::uint32_t protectedId) {
    DecodeError error("");
    error.deferred_ = std::make_shared<DeferredText>();
    error.deferred_->id = protectedId;
    return error;
}

const char* DecodeError::what() const noexcept {
    // Plain errors have no deferred_ and return the text given to the runtime_error constructor.
    if (!deferred_) return std::runtime_error::what();
    DeferredText& deferred = *deferred_;
    try {
        // The first what() from any copy runs the lookup; later calls reuse deferred.text. A
        // lookup that throws a std::exception stores that exception's own text instead of
        // propagating it.
        std::call_once(deferred.looked_up, [&deferred] {
            try {
                deferred.text = client::ProtectedTextString(deferred.id);
            } catch (const std::exception& error) {
                deferred.text = error.what();
            }
        });
    } catch (...) {
        // Anything that escapes call_once gets a fixed text, which keeps what() noexcept.
        return "protocol error";
    }
    // An empty looked-up text also falls back, so a protected error never reports an empty string.
    return deferred.text.empty() ? "protocol error" : deferred.text.c_str();
}

std::optional<std::uint32_t> DecodeError::ProtectedId() const {
    if (!deferred_) return std::nullopt;
    return deferred_->id;
}

// A value outside the table, such as a cast from an integer past MarkerKind, is treated like a
// plain text and yields nullopt.
std::optional<std::uint32_t> CodecProtectedId(CodecText text) {
    const auto index = static_cast<std::size_t>(text);
    if (index >= std::size(kCodecMessages) || kCodecMessages[index].protectedId == kPlain) return std::nullopt;
    return kCodecMessages[index].protectedId;
}

std::string CodecMessage(CodecText text) {
    const auto index = static_cast<std::size_t>(text);
    // An out-of-range value gets the fixed fallback, so the result is never empty.
    if (index >= std::size(kCodecMessages)) return "protocol error";
    const CodecMessageRow& row = kCodecMessages[index];
    // Unlike DecodeError::Protected, this looks a protected text up at call time.
    return row.protectedId == kPlain ? std::string(row.plain) : client::ProtectedTextString(row.protectedId);
}

void ThrowDecodeError(CodecText text) {
    // BoundedCount throws Protected(458), with the text read later. ReaderOffset throws a
    // DecodeError that already holds "reader offset crosses input".
    if (const std::optional<std::uint32_t> id = CodecProtectedId(text)) throw DecodeError::Protected(*id);
    throw DecodeError(CodecMessage(text));
}

}  // namespace quarrix::server::protocol
