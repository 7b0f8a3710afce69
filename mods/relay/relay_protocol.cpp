/*
 * Builds and parses the relay's datagrams. Each begins with an 8-byte header: four magic bytes, a
 * little-endian 16-bit version, the kind and a zero byte. Most carry a 64-bit session id at offset
 * 8, and all integers and floats are little-endian. KeepAlive and VehicleSample end in a truncated
 * HMAC-SHA256 tag over every byte before it. ParseRelayDatagram checks the header, the exact
 * length for the kind, the tag when the kind has one and a non-zero session id, then ReadFields
 * range-checks the kind's fields.
 */
#include "mods/relay/relay_protocol.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/crypto.h"
#include "mods/relay/relay_build_settings.h"

namespace quarrix::client::relay {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'M', 'R'};
constexpr std::size_t kSessionIdOffset = 8;
constexpr std::size_t kLongAcknowledgeBytes = 32;
constexpr std::size_t kShortAcknowledgeBytes = 20;
constexpr float kPositionLimit = 1000000.0f;
constexpr float kVelocityLimit = 100000.0f;
constexpr float kForwardLimit = 1.01f;

// size is the only length accepted for a kind, except that Acknowledge also takes 32. tag is the
// offset where the tag starts, and so also the number of leading bytes it covers.
struct KindLayout {
    std::size_t size = 0;  // 0: not received by the client
    std::size_t tag = 0;   // 0: untagged
};

KindLayout LayoutOf(std::uint8_t kind) {
    switch (static_cast<RelayKind>(kind)) {
        case RelayKind::BindReply:
            // BindReply, Acknowledge, RebindRequest and SleepState carry no tag and are parsed
            // without a key. Each tagged layout leaves 16 bytes after its tag offset; for example,
            // InputTuning is 64 bytes with its tag at 48.
            return {68, 0};
        case RelayKind::Acknowledge:
            return {kShortAcknowledgeBytes, 0};
        case RelayKind::RebindRequest:
            return {20, 0};
        case RelayKind::SleepState:
            return {40, 0};
        case RelayKind::InputTuning:
            return {64, 48};
        case RelayKind::InputTuningEnergy:
            return {68, 52};
        case RelayKind::InputTuningGravity:
            return {72, 56};
        case RelayKind::BomberTuning:
            return {48, 32};
        case RelayKind::BomberTuningFull:
            return {64, 48};
        case RelayKind::HorizontalCoast:
            return {40, 24};
        case RelayKind::HorizontalSmoothing:
            return {36, 20};
        case RelayKind::BomberAvailability:
            return {33, 17};
        case RelayKind::MissileFuelCosts:
            return {44, 28};
        // Any other kind gets size 0, which the parser rejects.
        default:
            return {};
    }
}

[[noreturn]] void ThrowCryptoFailure() {
    throw std::runtime_error("Windows cryptography operation failed");
}

// Little-endian: the bytes 01 02 03 04 read as 0x04030201.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t ReadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}

float ReadFloat(const std::uint8_t* p) {
    // Reinterprets the 32 bits as a float without numeric conversion.
    return std::bit_cast<float>(ReadU32(p));
}

void WriteU32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WriteU64(std::uint8_t* p, std::uint64_t value) {
    WriteU32(p, static_cast<std::uint32_t>(value));
    WriteU32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

void WriteFloat(std::uint8_t* p, float value) {
    WriteU32(p, std::bit_cast<std::uint32_t>(value));
}

bool InRange(float value, float low, float high) {
    // Both bounds are inclusive, and NaN and infinities always fail.
    return std::isfinite(value) && value >= low && value <= high;
}

bool AtLeastZero(float value) {
    return std::isfinite(value) && value >= 0.0f;
}

void Tag(Bytes& datagram, std::size_t at, const RelayKey& key) {
    // The tag covers bytes [0, at) and overwrites the zeros at offset at, so the datagram must be
    // at least at plus the tag's size long.
    const RelayTag tag = ComputeDatagramTag(&key, datagram.data(), at);
    std::memcpy(datagram.data() + at, tag.data(), tag.size());
}

// The kind's fields into the message; false when one is out of its range.
bool ReadFields(const std::uint8_t* d, std::size_t length, RelayMessage& m) {
    switch (static_cast<RelayKind>(m.kind)) {
        case RelayKind::BindReply:
            // The datagram key sits at 16 and the tick rate at 64; the tick rate is accepted only
            // in 1..120.
            std::memcpy(m.datagram_key.data(), d + 16, kRelayKeyBytes);
            m.tick_rate = ReadU32(d + 64);
            return m.tick_rate >= 1 && m.tick_rate <= 120;
        case RelayKind::Acknowledge:
            m.sequence = ReadU32(d + 16);
            // A short acknowledgement carries only the sequence; the 32-byte form adds two floats
            // and a flag.
            if (length == kShortAcknowledgeBytes) return true;
            m.first_value = ReadFloat(d + 20);
            m.second_value = ReadFloat(d + 24);
            m.flag = ReadU32(d + 28) != 0;
            return InRange(m.first_value, 0.0f, 1.0f) && AtLeastZero(m.second_value);
        case RelayKind::RebindRequest:
            m.sequence = ReadU32(d + 16);
            return true;
        case RelayKind::SleepState:
            m.sequence = ReadU32(d + 16);
            m.vehicle_id = ReadU32(d + 20);
            m.generation = ReadU32(d + 24);
            m.first_value = ReadFloat(d + 28);
            m.second_value = ReadFloat(d + 32);
            // Only the low bit of byte 36 is the flag.
            m.flag = (d[36] & 1) != 0;
            return InRange(m.first_value, 0.0f, 1.0f) && AtLeastZero(m.second_value);
        case RelayKind::InputTuning:
        case RelayKind::InputTuningEnergy:
        case RelayKind::InputTuningGravity: {
            for (std::size_t i = 0; i < 4; ++i) m.input[i] = ReadFloat(d + 16 + 4 * i);
            m.fifth_value = ReadFloat(d + 32);
            m.sixth_value = ReadFloat(d + 36);
            m.jump_impulse = ReadFloat(d + 40);
            m.jump_acceleration = ReadFloat(d + 44);
            // Each variant's fields end right at its tag. The base kind's fields end at 48; the
            // energy variant adds a cost at 48 (tag at 52), and the gravity variant also adds a
            // lift percent at 52 (tag at 56).
            bool valid = InRange(m.input[0], 0.1f, 5.0f) && InRange(m.input[1], 0.1f, 5.0f) &&
                         InRange(m.input[2], 0.1f, 5.0f) && InRange(m.input[3], 0.0f, 95.0f) &&
                         InRange(m.fifth_value, 1.0f, 500.0f) && InRange(m.sixth_value, 1.0f, 500.0f) &&
                         InRange(m.jump_impulse, 1.0f, 1000.0f) && InRange(m.jump_acceleration, 0.0f, 1000.0f);
            if (m.kind != static_cast<std::uint8_t>(RelayKind::InputTuning)) {
                m.jump_energy_cost = ReadFloat(d + 48);
                valid = valid && InRange(m.jump_energy_cost, 0.0f, 100.0f);
            }
            if (m.kind == static_cast<std::uint8_t>(RelayKind::InputTuningGravity)) {
                m.lift_gravity_percent = ReadFloat(d + 52);
                valid = valid && InRange(m.lift_gravity_percent, 10.0f, 300.0f);
            }
            return valid;
        }
        case RelayKind::BomberTuning:
        case RelayKind::BomberTuningFull: {
            static constexpr float kLowest[8] = {1, 1, 1, 1, 0, 0, 0, 0};
            static constexpr float kHighest[8] = {500, 500, 500, 5000, 2000, 2000, 500, 500};
            // The full form reads eight values and the short form the first four. Reading stops at
            // the first value outside its bounds, so later values are left unread.
            const std::size_t count = m.kind == static_cast<std::uint8_t>(RelayKind::BomberTuningFull) ? 8 : 4;
            for (std::size_t i = 0; i < count; ++i) {
                m.bomber[i] = ReadFloat(d + 16 + 4 * i);
                if (!InRange(m.bomber[i], kLowest[i], kHighest[i])) return false;
            }
            return true;
        }
        case RelayKind::HorizontalCoast:
            m.horizontal_coast = {ReadFloat(d + 16), ReadFloat(d + 20)};
            return InRange(m.horizontal_coast[0], 0.5f, 20.0f) && InRange(m.horizontal_coast[1], 0.5f, 20.0f);
        case RelayKind::HorizontalSmoothing:
            m.horizontal_smoothing = ReadFloat(d + 16);
            return InRange(m.horizontal_smoothing, 0.0f, 95.0f);
        case RelayKind::BomberAvailability:
            m.bomber_available = d[16] == 1;
            // The byte must be exactly 0 or 1; a value of 2 leaves bomber_available false and
            // fails.
            return d[16] <= 1;
        case RelayKind::MissileFuelCosts:
            for (std::size_t i = 0; i < 3; ++i) {
                m.missile_fuel_costs[i] = ReadFloat(d + 16 + 4 * i);
                if (!InRange(m.missile_fuel_costs[i], 0.0f, 100.0f)) return false;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

RelayTag ComputeDatagramTag(const RelayKey* key, const std::uint8_t* bytes, std::size_t length) {
    crypto::Sha256Digest digest{};
    try {
        const crypto::ByteView data(bytes, length);
        // With no key, the tag is a plain SHA-256 of the bytes.
        digest = key != nullptr ? crypto::HmacSha256(*key, data) : crypto::Sha256(data);
    } catch (const crypto::CryptoError&) {
        // Any crypto error becomes this one runtime_error message.
        ThrowCryptoFailure();
    }
    RelayTag tag{};
    // The digest is truncated to the tag's length by keeping its first bytes.
    std::memcpy(tag.data(), digest.data(), tag.size());
    return tag;
}

Bytes BuildDatagram(RelayKind kind, std::size_t size) {
    Bytes datagram(size, 0);
    std::memcpy(datagram.data(), kMagic, sizeof kMagic);
    // The version is written low byte first, matching the parser's bytes[4] | bytes[5] << 8. Byte
    // 7 stays 0, which the parser requires.
    datagram[4] = static_cast<std::uint8_t>(kRelayVersion & 0xFF);
    datagram[5] = static_cast<std::uint8_t>(kRelayVersion >> 8);
    datagram[6] = static_cast<std::uint8_t>(kind);
    return datagram;
}

Bytes BuildHello(const RelayNonce& nonce, const RelayKey& helloKey, const std::array<std::uint8_t, 32>& field) {
    Bytes hello = BuildDatagram(RelayKind::Hello, kHelloBytes);
    // The layout is nonce at 8, hello key at 24, the 32-byte field at 56 and the readiness code at
    // 88; Hello carries no tag.
    std::memcpy(hello.data() + 8, nonce.data(), nonce.size());
    std::memcpy(hello.data() + 24, helloKey.data(), helloKey.size());
    std::memcpy(hello.data() + 56, field.data(), field.size());
    WriteU32(hello.data() + 88, kRelayReadinessCode);
    return hello;
}

Bytes BuildKeepAlive(std::uint64_t sessionId, const RelayKey& datagramKey) {
    Bytes datagram = BuildDatagram(RelayKind::KeepAlive, kKeepAliveBytes);
    WriteU64(datagram.data() + kSessionIdOffset, sessionId);
    // The tag covers the first 16 bytes (header and session id) and is written at 16.
    Tag(datagram, 16, datagramKey);
    return datagram;
}

Bytes BuildVehicleSample(const ModVehicleState& vehicle, std::uint64_t sessionId, std::uint32_t sequence,
                         std::uint32_t msSinceBound, std::uint32_t status, const RelayKey& datagramKey) {
    // The groups go from offset 24 upward, 12 bytes each, in this order: position, velocity,
    // orientation, forward, ending at 72.
    const float* groups[4] = {vehicle.position, vehicle.velocity, vehicle.orientation, vehicle.forward};
    // The bounds are symmetric: ±1,000,000 for position and orientation, ±100,000 for velocity and
    // ±1.01 for the forward vector.
    const float limits[4] = {kPositionLimit, kVelocityLimit, kPositionLimit, kForwardLimit};
    Bytes datagram = BuildDatagram(RelayKind::VehicleSample, kVehicleSampleBytes);
    WriteU64(datagram.data() + kSessionIdOffset, sessionId);
    WriteU32(datagram.data() + 16, sequence);
    WriteU32(datagram.data() + 20, msSinceBound);
    for (std::size_t group = 0; group < 4; ++group) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const float value = groups[group][axis];
            // Any non-finite or out-of-range axis aborts the whole sample, and no datagram is
            // returned.
            if (!InRange(value, -limits[group], limits[group])) {
                throw std::runtime_error("Invalid local vehicle relay sample");
            }
            WriteFloat(datagram.data() + 24 + 12 * group + 4 * axis, value);
        }
    }
    // Status goes at 72, bytes 76..79 stay zero, and the tag covers the first 80 bytes.
    WriteU32(datagram.data() + 72, status);
    Tag(datagram, 80, datagramKey);
    return datagram;
}

RelayMessage ParseRelayDatagram(const std::uint8_t* bytes, std::size_t length, const RelayKey* datagramKey) {
    RelayMessage message;
    // Each early return hands back the message with only the fields set so far; valid is assigned
    // only at the end.
    if (bytes == nullptr || length < kRelayHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        (bytes[4] | bytes[5] << 8) != kRelayVersion || bytes[7] != 0) {
        return message;
    }
    message.kind = bytes[6];
    const KindLayout layout = LayoutOf(message.kind);
    const bool longAcknowledge =
        message.kind == static_cast<std::uint8_t>(RelayKind::Acknowledge) && length == kLongAcknowledgeBytes;
    // The length must match the kind exactly; only Acknowledge has a second size (32 as well as
    // 20).
    if (layout.size == 0 || (length != layout.size && !longAcknowledge)) return message;
    if (layout.tag != 0) {
        // A tagged kind can never be accepted without a datagram key.
        if (datagramKey == nullptr) return message;
        const RelayTag tag = ComputeDatagramTag(datagramKey, bytes, layout.tag);
        // The computed tag is compared in constant time against the bytes at the layout's tag
        // offset.
        if (!crypto::ConstantTimeEqual(tag, crypto::ByteView(bytes + layout.tag, kRelayTagBytes))) return message;
    }
    message.session_id = ReadU64(bytes + kSessionIdOffset);
    // A zero session id rejects the datagram even when its tag is correct.
    if (message.session_id == 0) return message;
    // The fields read before a failed range check remain set in the message.
    message.valid = ReadFields(bytes, length, message);
    return message;
}

RelayKey DecodeHelloKey(const char* text) {
    // The text must be exactly twice the key's byte count in hex digits, with no separators.
    if (text == nullptr || std::strlen(text) != 2 * kRelayKeyBytes) {
        throw std::runtime_error("relay requires a 64-digit HELLO key");
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error("Invalid HELLO key encoding");
    };
    RelayKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // High nibble first: "0aF3..." gives the bytes 0x0A and 0xF3. Either case is accepted, and
        // any other character throws.
        key[i] = static_cast<std::uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
    }
    return key;
}

RelayNonce NewNonce() {
    RelayNonce nonce{};
    try {
        // The nonce is filled from the crypto library's random source; a failure becomes the same
        // runtime_error as a tag failure.
        crypto::RandomBytes(nonce);
    } catch (const crypto::CryptoError&) {
        ThrowCryptoFailure();
    }
    return nonce;
}

}  // namespace quarrix::client::relay
