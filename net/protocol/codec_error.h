#pragma once
// The codec's two exception types and the one table of every message text the
// codec raises.
//
// Texts marked "protected" below come from the protected text store under
// that identifier; the others are plain texts of the codec.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarrix::server::protocol {

// Malformed data from the server or from a recording.
//
// A text of the protected text store is looked up only when the error is
// read (what()), not when it is thrown: a rejected datagram is dropped and
// counted without anyone reading its text, and the lookup (two page
// protection changes) would cost far more than the rejection itself.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The store's text with this identifier, looked up on the first what().
    static DecodeError Protected(std::uint32_t protectedId);

    // A lookup that fails gives the lookup's own failure text.
    const char* what() const noexcept override;
    // The identifier of a text looked up on reading; none for a plain text.
    std::optional<std::uint32_t> ProtectedId() const;

private:
    struct DeferredText;
    std::shared_ptr<DeferredText> deferred_;  // shared by the copies a throw makes
};

// A TCP payload or a datagram outside the older client's receive limits.
class PacketSizeError : public std::length_error {
public:
    using std::length_error::length_error;
};

enum class CodecText {
    // Framing and size limits.
    TcpPayloadSize,
    DatagramSize,
    TcpFrameLength,
    // Bit reader.
    ReaderOffset,
    FieldPastEnd,
    StringLength,
    PacketTail,
    BoundedCount,         // protected 458
    DecimalValue,         // protected 459
    QuantizerDefinition,  // protected 460
    CodeWidth,            // protected 462
    // Decoder and server messages.
    WeaponSlotRange,           // protected 464
    WeaponDataBeforeSettings,  // protected 465
    StreamControlKind,         // protected 466
    UpdateMagic,               // protected 467
    HelloStringCount,          // protected 468
    IdGroupCount,              // protected 469
    GridSize,                  // protected 470
    PhysicsOpcode,
    PhysicsVersion,
    PhysicsTickDuration,
    PhysicsScalar,
    PhysicsBoolean,
    PhysicsFeedbackScale,
    PhysicsCurveLength,
    VehiclePhysicsLimits,
    MaximumVisibility,
    // Bit writer and encoders.
    BitFieldWidth,
    FixedRange,
    StringTooLong,
    NonFiniteQuantized,   // protected 463
    ChangedFieldCount,    // protected 471
    ChangedFieldIndex,    // protected 472
    IdBatchCount,         // protected 473
    TeamRange,            // protected 475
    LoginMode,            // protected 476
    ChatArguments,        // protected 477
    ChatCharacter,        // protected 478
    ClientOptionValue,    // protected 479
    LoadoutArguments,     // protected 480
    MarkerTextLength,     // protected 481
    MarkerPosition,       // protected 482
    MarkerKind,           // protected 483
};

// The message text; never empty.
std::string CodecMessage(CodecText text);
// The protected text identifier of a text; none for a plain one.
std::optional<std::uint32_t> CodecProtectedId(CodecText text);

[[noreturn]] void ThrowDecodeError(CodecText text);

}  // namespace quarrix::server::protocol
