/*
 * Builds the datagrams a test relay sends and parses the ones a client sends, using little-endian
 * field helpers and a truncated HMAC-SHA256 tag. Each builder starts from RelayDatagram, which
 * writes the header and session id into a zeroed buffer of the kind's fixed size. It then writes
 * its fields at fixed offsets, and tagged kinds call TagAt last so the tag covers every field.
 * Readers check the header with ClientKind and an exact size before taking fields out with the Get
 * helpers.
 */
#include "relay_datagrams.h"

#include <bit>
#include <cstring>

#include "base/crypto.h"

namespace quarrix::test::relay {
namespace {

constexpr std::size_t kTagBytes = 16;

}  // namespace

Bytes RelayDatagram(std::uint8_t kind, std::size_t size, std::uint64_t sessionId) {
    // The buffer is zero-filled, so any field a builder skips reads back as 0. For any kind but 1,
    // size must be at least 16 to hold the session id.
    Bytes bytes(size, 0);
    // Version 2 is stored as the little-endian pair 2, 0, and byte 7 stays 0; ClientKind demands
    // the same of incoming datagrams.
    const std::uint8_t header[8] = {'Q', 'V', 'M', 'R', 2, 0, kind, 0};
    std::memcpy(bytes.data(), header, sizeof header);
    if (kind != 1) {
        // The 64-bit id is split into halves: 0x0000000500000007 puts 7 in bytes 8 to 11 and 5 in
        // bytes 12 to 15, and GetU64 joins them again.
        PutU32(bytes, 8, static_cast<std::uint32_t>(sessionId));
        PutU32(bytes, 12, static_cast<std::uint32_t>(sessionId >> 32));
    }
    return bytes;
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    // The least significant byte comes first: 0x01020304 at offset 8 writes 04 03 02 01 into bytes
    // 8 to 11.
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutFloat(Bytes& bytes, std::size_t at, float value) {
    PutU32(bytes, at, std::bit_cast<std::uint32_t>(value));
}

std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

std::uint64_t GetU64(const Bytes& bytes, std::size_t at) {
    return GetU32(bytes, at) | static_cast<std::uint64_t>(GetU32(bytes, at + 4)) << 32;
}

float GetFloat(const Bytes& bytes, std::size_t at) {
    return std::bit_cast<float>(GetU32(bytes, at));
}

void TagAt(Bytes& bytes, std::size_t at, const Key& key) {
    // The MAC covers only bytes 0 to at-1, so every field must be written before this call, and
    // bytes.size() must be at least at + 16.
    const crypto::Sha256Digest digest = crypto::HmacSha256(key, crypto::ByteView(bytes.data(), at));
    std::memcpy(bytes.data() + at, digest.data(), kTagBytes);
}

bool HasValidTag(const Bytes& bytes, const Key& key) {
    if (bytes.size() < kTagBytes) return false;
    const std::size_t at = bytes.size() - kTagBytes;
    const crypto::Sha256Digest digest = crypto::HmacSha256(key, crypto::ByteView(bytes.data(), at));
    return std::memcmp(digest.data(), bytes.data() + at, kTagBytes) == 0;
}

Bytes BindReply(std::uint64_t sessionId, const Key& datagramKey, std::uint32_t tickRate) {
    Bytes bytes = RelayDatagram(2, 68, sessionId);
    // The key fills bytes 16 to 47, bytes 48 to 63 stay zero, and the tick rate ends the datagram
    // at 64; no tag is added.
    std::memcpy(bytes.data() + 16, datagramKey.data(), datagramKey.size());
    PutU32(bytes, 64, tickRate);
    return bytes;
}

Bytes Acknowledge(std::uint64_t sessionId, std::uint32_t sequence) {
    // Acknowledge and RebindRequest share this 20-byte layout and differ only in the kind byte.
    Bytes bytes = RelayDatagram(4, 20, sessionId);
    PutU32(bytes, 16, sequence);
    return bytes;
}

Bytes RebindRequest(std::uint64_t sessionId, std::uint32_t sequence) {
    Bytes bytes = RelayDatagram(5, 20, sessionId);
    PutU32(bytes, 16, sequence);
    return bytes;
}

Bytes SleepState(std::uint64_t sessionId, std::uint32_t sequence, std::uint32_t vehicleId, std::uint32_t generation,
                 bool sleeping) {
    Bytes bytes = RelayDatagram(6, 40, sessionId);
    PutU32(bytes, 16, sequence);
    PutU32(bytes, 20, vehicleId);
    PutU32(bytes, 24, generation);
    // These two floats are fixed whatever the arguments. The flag takes byte 36, and bytes 37 to
    // 39 stay zero.
    PutFloat(bytes, 28, 0.5f);
    PutFloat(bytes, 32, 1.0f);
    bytes[36] = sleeping ? 1 : 0;
    return bytes;
}

Bytes Tuning(std::uint8_t kind, std::uint64_t sessionId, std::initializer_list<float> values, const Key& key) {
    std::size_t size = 0;
    // Each size includes the 16-byte tag. An unknown kind gives an empty datagram with no tag.
    switch (kind) {
        case 12:
            size = 64;
            break;
        case 13:
            size = 68;
            break;
        case 14:
            size = 72;
            break;
        case 15:
            size = 48;
            break;
        case 16:
            size = 64;
            break;
        case 17:
            size = 40;
            break;
        case 18:
            size = 36;
            break;
        case 19:
            size = 33;
            break;
        case 20:
            size = 44;
            break;
        default:
            return {};
    }
    Bytes bytes = RelayDatagram(kind, size, sessionId);
    std::size_t at = 16;
    for (const float value : values) {
        if (kind == 19) {
            // Kind 19 is 33 bytes long, leaving one byte at 16 before its tag at 17, so its value
            // is truncated to a byte.
            bytes[at++] = static_cast<std::uint8_t>(value);
        } else {
            PutFloat(bytes, at, value);
            at += 4;
        }
    }
    // For kind 13, size 68 puts the tag at 52, directly after nine floats in bytes 16 to 51.
    TagAt(bytes, size - kTagBytes, key);
    return bytes;
}

Bytes DefaultJumpTuning(std::uint64_t sessionId, const Key& key, float acceleration) {
    return Tuning(13, sessionId, {1, 1, 1, 0, 80, 85, 100, acceleration, 3}, key);
}

std::optional<std::uint8_t> ClientKind(const Bytes& bytes) {
    // Byte 6 is the kind. A version other than 2 or a nonzero reserved byte is rejected the same
    // way as a wrong magic.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "QVMR", 4) != 0 || bytes[4] != 2 || bytes[5] != 0 ||
        bytes[7] != 0) {
        return std::nullopt;
    }
    return bytes[6];
}

std::optional<Hello> ReadHello(const Bytes& bytes) {
    // An empty optional compares unequal to 1, so a malformed header also returns none here.
    if (ClientKind(bytes) != 1 || bytes.size() != 92) return std::nullopt;
    Hello hello;
    std::memcpy(hello.nonce.data(), bytes.data() + 8, hello.nonce.size());
    std::memcpy(hello.hello_key.data(), bytes.data() + 24, hello.hello_key.size());
    hello.readiness_code = GetU32(bytes, 88);
    return hello;
}

std::optional<Sample> ReadSample(const Bytes& bytes) {
    if (ClientKind(bytes) != 3 || bytes.size() != 96) return std::nullopt;
    Sample sample;
    sample.session_id = GetU64(bytes, 8);
    sample.sequence = GetU32(bytes, 16);
    sample.ms_since_bound = GetU32(bytes, 20);
    // Four groups of three floats start at byte 24, 12 bytes per group: forward's third axis lies
    // at 24 + 36 + 8 = 68, just before status at 72.
    std::array<float, 3>* groups[4] = {&sample.position, &sample.velocity, &sample.orientation, &sample.forward};
    for (std::size_t group = 0; group < 4; ++group) {
        for (std::size_t axis = 0; axis < 3; ++axis)
            (*groups[group])[axis] = GetFloat(bytes, 24 + 12 * group + 4 * axis);
    }
    sample.status = GetU32(bytes, 72);
    return sample;
}

}  // namespace quarrix::test::relay
