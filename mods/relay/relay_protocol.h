#pragma once
// The relay's datagrams: the relay provider and the game server's relay
// exchange small fixed-size UDP datagrams, little-endian, floats as IEEE
// singles. Every datagram starts with the same header:
//
//   0        4          6      7          8
//   | "QVMR" | version 2 | kind | reserved 0 |
//
// The client opens a relay session with HELLO (the HELLO key the server gave
// over the game connection); the bind reply carries the relay session id and
// the datagram key; from then on both sides tag what needs it with the first
// 16 bytes of HMAC-SHA256 over the bytes before the tag, keyed with the
// datagram key. The tag always ends the datagram.
//
//   kind                      dir.   bytes  tag at
//   1  Hello                  c->r    92     -    nonce 8, HELLO key 24, field 56, readiness code 88
//   2  BindReply              r->c    68     -    session 8, datagram key 16, (48..63), tick rate 64
//   3  VehicleSample          c->r    96    80    session 8, sequence 16, ms since bound 20,
//                                                 position 24, velocity 36, orientation 48,
//                                                 forward 60, status 72, reserved 76
//   4  Acknowledge            r->c  20/32    -    session 8, sequence 16 [, float 20, float 24, flag 28]
//   5  RebindRequest          r->c    20     -    session 8, sequence 16
//   6  SleepState             r->c    40     -    session 8, sequence 16, vehicle 20, generation 24,
//                                                 float 28, float 32, flags 36 (bit 0 sleeping)
//   9  KeepAlive              c->r    32    16    session 8
//   12..14 InputTuning(..)    r->c 64/68/72 48/52/56  session 8, four input values 16, fifth 32,
//                                                 sixth 36, jump impulse 40 and acceleration 44,
//                                                 [energy cost 48, [lift gravity 52]]
//   15, 16 BomberTuning(Full) r->c 48/64 32/48    session 8, speed, height, radius, range 16
//                                                 [, acceleration, strafe, thrust, drag 32]
//   17 HorizontalCoast        r->c    40    24    session 8, tank 16, scout 20
//   18 HorizontalSmoothing    r->c    36    20    session 8, value 16
//   19 BomberAvailability     r->c    33    17    session 8, byte 16
//   20 MissileFuelCosts       r->c    44    28    session 8, three costs 16

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mods/mod_api.h"

namespace quarrix::client::relay {

enum class RelayKind : std::uint8_t {
    Hello = 1,
    BindReply = 2,
    VehicleSample = 3,
    Acknowledge = 4,
    RebindRequest = 5,
    SleepState = 6,
    KeepAlive = 9,
    InputTuning = 12,
    InputTuningEnergy = 13,
    InputTuningGravity = 14,
    BomberTuning = 15,
    BomberTuningFull = 16,
    HorizontalCoast = 17,
    HorizontalSmoothing = 18,
    BomberAvailability = 19,
    MissileFuelCosts = 20,
};

inline constexpr std::size_t kRelayHeaderBytes = 8;
inline constexpr std::size_t kRelayKeyBytes = 32;
inline constexpr std::size_t kRelayNonceBytes = 16;
inline constexpr std::size_t kRelayTagBytes = 16;
inline constexpr std::size_t kHelloBytes = 92;
inline constexpr std::size_t kKeepAliveBytes = 32;
inline constexpr std::size_t kVehicleSampleBytes = 96;
inline constexpr std::uint16_t kRelayVersion = 2;

using RelayKey = std::array<std::uint8_t, kRelayKeyBytes>;
using RelayNonce = std::array<std::uint8_t, kRelayNonceBytes>;
using RelayTag = std::array<std::uint8_t, kRelayTagBytes>;
using Bytes = std::vector<std::uint8_t>;

// A received datagram as parsed: every field any kind carries, preset to its
// default and overwritten by the kind that carries it.
struct RelayMessage {
    bool valid = false;
    std::uint8_t kind = 0;
    std::uint64_t session_id = 0;
    std::uint32_t sequence = 0;
    std::uint32_t vehicle_id = 0;
    std::uint32_t generation = 0;
    std::uint32_t tick_rate = 0;
    // The long acknowledgement's and the sleep state's two floats and flag
    // (for the sleep state: the sleeping bit).
    float first_value = 0.0f;
    float second_value = 0.0f;
    bool flag = false;
    bool bomber_available = false;
    std::array<float, 3> missile_fuel_costs{2.0f, 2.0f, 2.0f};
    RelayKey datagram_key{};
    std::array<float, 4> input{1.0f, 1.0f, 1.0f, 0.0f};
    float fifth_value = 80.0f;
    float sixth_value = 85.0f;
    float jump_impulse = 100.0f;
    float jump_acceleration = 0.0f;
    float jump_energy_cost = 3.0f;  // percent
    float lift_gravity_percent = 100.0f;
    float horizontal_smoothing = 0.0f;
    std::array<float, 2> horizontal_coast{2.5f, 4.0f};  // tank, scout
    std::array<float, 8> bomber{80.0f, 75.0f, 50.0f, 1000.0f, 85.0f, 69.7f, 100.0f, 100.0f};
};

// The first half of HMAC-SHA256 of the bytes under the key, or of plain
// SHA-256 without one. Throws std::runtime_error "Windows cryptography
// operation failed" when the platform fails.
RelayTag ComputeDatagramTag(const RelayKey* key, const std::uint8_t* bytes, std::size_t length);

// A zero-filled datagram of the size with its header.
Bytes BuildDatagram(RelayKind kind, std::size_t size);
// The 92-byte HELLO with the readiness code of this build.
Bytes BuildHello(const RelayNonce& nonce, const RelayKey& helloKey, const std::array<std::uint8_t, 32>& field);
Bytes BuildKeepAlive(std::uint64_t sessionId, const RelayKey& datagramKey);
// The own vehicle's position, velocity, orientation and forward direction:
// each finite, position and orientation within ±1,000,000, velocity within
// ±100,000 and forward within ±1.01, else std::runtime_error "Invalid local
// vehicle relay sample".
Bytes BuildVehicleSample(const ModVehicleState& vehicle, std::uint64_t sessionId, std::uint32_t sequence,
                         std::uint32_t msSinceBound, std::uint32_t status, const RelayKey& datagramKey);

// Never throws for bad bytes: an invalid message (valid false) for a short or
// foreign header, a kind the client does not receive or of the wrong size, a
// tag that is missing its key or does not match (compared in constant time),
// a session id of 0 or any value out of its range.
RelayMessage ParseRelayDatagram(const std::uint8_t* bytes, std::size_t length, const RelayKey* datagramKey);

// 64 hexadecimal digits (either case) to the 32-byte HELLO key; throws
// std::runtime_error "relay requires a 64-digit HELLO key" for another length
// (or none) and "Invalid HELLO key encoding" for any other character.
RelayKey DecodeHelloKey(const char* text);

// 16 bytes of the system's preferred random generator.
RelayNonce NewNonce();

}  // namespace quarrix::client::relay
