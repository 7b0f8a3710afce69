#pragma once
// The relay's side of the relay datagrams, written from the protocol's layout
// for the tests and the test relay peer (independently of the client's own
// writer and parser): the datagrams a relay sends, and reading and checking
// what a client sends.
//
// Every datagram: "QVMR", version 2 (16 bits), kind, 0; integers and floats
// little-endian; the relay session id at 8; a tag, where the kind has one,
// is the first 16 bytes of HMAC-SHA256 under the datagram key over all bytes
// before it, and ends the datagram.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quarrix::test::relay {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 32>;

// Header and, for every kind but HELLO, the session id; zeros after them.
Bytes RelayDatagram(std::uint8_t kind, std::size_t size, std::uint64_t sessionId);
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value);
void PutFloat(Bytes& bytes, std::size_t at, float value);
std::uint32_t GetU32(const Bytes& bytes, std::size_t at);
std::uint64_t GetU64(const Bytes& bytes, std::size_t at);
float GetFloat(const Bytes& bytes, std::size_t at);
// Writes the tag over the bytes before `at`.
void TagAt(Bytes& bytes, std::size_t at, const Key& key);
// The tag at the end matches the bytes before it.
bool HasValidTag(const Bytes& bytes, const Key& key);

Bytes BindReply(std::uint64_t sessionId, const Key& datagramKey, std::uint32_t tickRate);
Bytes Acknowledge(std::uint64_t sessionId, std::uint32_t sequence);
Bytes RebindRequest(std::uint64_t sessionId, std::uint32_t sequence);
Bytes SleepState(std::uint64_t sessionId, std::uint32_t sequence, std::uint32_t vehicleId, std::uint32_t generation,
                 bool sleeping);
// Kinds 12 to 20 with their float values in order (kind 19: one value, 0 or
// 1, written as a byte), tagged under the key.
Bytes Tuning(std::uint8_t kind, std::uint64_t sessionId, std::initializer_list<float> values, const Key& key);
// The default kind-13 tuning: input 1, 1, 1, 0, 80, 85, jump impulse 100,
// acceleration `acceleration`, energy cost 3.
Bytes DefaultJumpTuning(std::uint64_t sessionId, const Key& key, float acceleration = 0.0f);

// What a client's datagrams hold.
struct Hello {
    std::array<std::uint8_t, 16> nonce{};
    Key hello_key{};
    std::uint32_t readiness_code = 0;
};
struct Sample {
    std::uint64_t session_id = 0;
    std::uint32_t sequence = 0;
    std::uint32_t ms_since_bound = 0;
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    std::array<float, 3> orientation{};
    std::array<float, 3> forward{};
    std::uint32_t status = 0;
};
// The kind of a well-formed client datagram (header, version, reserved), else none.
std::optional<std::uint8_t> ClientKind(const Bytes& bytes);
std::optional<Hello> ReadHello(const Bytes& bytes);
std::optional<Sample> ReadSample(const Bytes& bytes);

}  // namespace quarrix::test::relay
