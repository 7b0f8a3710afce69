#pragma once
// Reads the physics session message (opcode 86): the fixed tick and the
// physics the server runs, which the client must run identically.
//
//   opcode 86 (8) | "QPC1" or "QPC2" (32) | tick_ms (32, 1..550) |
//   physics version (string) | parameter-set id (string) |
//   Tank parameters | Scout parameters |
//   16 support jets: position, direction (3 floats each), flag (boolean byte) |
//   initial jet: Tank, Scout (floats) | "QPC2" only: maximum visibility (float)
//
// A parameter block: the 17 doubles and 6 floats of the tuning, the fast and
// slow feedback tables (five floats, use_damper, curves raw, cor, err, prm),
// the curves jet_speed, jet_height, jet_height_consider, jet_abate, speed_roll,
// the ten jet values (floats) and degen_on_slope. damping_scale, zoom_gain and
// always_zoomed are not sent and keep their starting values.
//
// Value forms: a float is its IEEE-754 single bit pattern (32); a double two
// 32-bit halves, high half first; a boolean byte is 0 or 1; a curve is a
// 16-bit count (2..128) and that many floats. Floats and doubles must be
// finite with a magnitude of at most 1e12.
//
// Every violation throws DecodeError with the physics texts of codec_error.h.

#include <array>
#include <cstdint>
#include <span>

#include "net/protocol/bit_reader.h"
#include "net/protocol/state_messages.h"
#include "physics/support_jets.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::server::protocol {

inline constexpr std::uint8_t kPhysicsSessionOpcode = 86;

// The whole packet, opcode byte first, tail check included. Fields not on the
// wire keep the record's starting values.
PhysicsSessionRecord ReadPhysicsSessionRecord(std::span<const std::uint8_t> packet);

// The parts, each overwriting what the wire carries and checking its limits.
void ReadVehicleParameters(BitReader& reader, physics::VehicleParameters& parameters);
void ReadFeedbackTable(BitReader& reader, physics::FeedbackTable& table);
void ReadSupportJets(BitReader& reader, std::array<physics::SupportJet, 16>& jets);
// The curve ends up with exactly the count read.
void ReadPhysicsCurve(BitReader& reader, physics::Curve& curve);
float ReadPhysicsFloat(BitReader& reader);
double ReadPhysicsDouble(BitReader& reader);
bool ReadPhysicsBoolean(BitReader& reader);

}  // namespace quarrix::server::protocol
