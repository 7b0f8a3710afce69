/*
 * Reads the physics session record, which versions QPC1 and QPC2 lay out as one fixed sequence of
 * fields. The order of the reads is the wire layout, so reordering an initializer list below
 * changes the format. Each float and double is checked finite and within ±1e12 as it is read.
 * Booleans, curve lengths, feedback scales, vehicle limits, tick duration and visibility have
 * their own checks, and every failure throws DecodeError through ThrowDecodeError.
 */
#include "net/protocol/physics_session_reader.h"

#include <bit>
#include <cmath>

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

namespace {

constexpr std::uint32_t kVersionQpc1 = 0x51504331;  // "QPC1"
constexpr std::uint32_t kVersionQpc2 = 0x51504332;  // "QPC2": adds the maximum visibility
constexpr std::uint32_t kMinTickMs = 1;
constexpr std::uint32_t kMaxTickMs = 550;
constexpr std::uint32_t kMinCurveSamples = 2;
constexpr std::uint32_t kMaxCurveSamples = 128;
constexpr double kMaxScalarMagnitude = 1e12;
constexpr float kMinVisibility = 100.0f;
constexpr float kMaxVisibility = 1000000.0f;

// For example, 1e13 fails, as do NaN and infinity, while -1e12 passes.
void CheckScalar(double value) {
    // Infinity and NaN fail both tests.
    if (!std::isfinite(value) || std::fabs(value) > kMaxScalarMagnitude) ThrowDecodeError(CodecText::PhysicsScalar);
}

void CheckVehicleLimits(const physics::VehicleParameters& parameters) {
    const physics::VehicleTuning& t = parameters.tuning;
    const bool valid = t.density > 0.0f && t.maximum_velocity > 0.0 && t.maximum_altitude > 0.0 &&
                       t.maximum_fuel > 0.0 && parameters.curves.max_xy_speed > 0.0f && t.gravity >= 0.0;
    if (!valid) ThrowDecodeError(CodecText::VehiclePhysicsLimits);
}

}  // namespace

// The 32 raw bits are taken as an IEEE float. A float NaN or infinity stays non-finite when
// widened to double, so CheckScalar still rejects it.
float ReadPhysicsFloat(BitReader& reader) {
    const float value = std::bit_cast<float>(reader.Read(32));
    CheckScalar(value);
    return value;
}

// The high word comes first. For example, words 0x3FF00000 and 0 give 1.0.
double ReadPhysicsDouble(BitReader& reader) {
    const std::uint64_t high = reader.Read(32);
    const std::uint64_t low = reader.Read(32);
    const double value = std::bit_cast<double>((high << 32) | low);
    CheckScalar(value);
    return value;
}

bool ReadPhysicsBoolean(BitReader& reader) {
    const std::uint8_t value = reader.ReadU8();
    // Only 0 and 1 are accepted; for example, a byte of 2 throws.
    if (value > 1) ThrowDecodeError(CodecText::PhysicsBoolean);
    return value == 1;
}

void ReadPhysicsCurve(BitReader& reader, physics::Curve& curve) {
    const std::uint32_t count = reader.ReadU16();
    // The count is checked before resize, so a length such as 65535 throws without allocating. 2
    // and 128 are accepted.
    if (count < kMinCurveSamples || count > kMaxCurveSamples) ThrowDecodeError(CodecText::PhysicsCurveLength);
    curve.resize(count);
    for (float& sample : curve) sample = ReadPhysicsFloat(reader);
}

void ReadFeedbackTable(BitReader& reader, physics::FeedbackTable& table) {
    // The order of this list is the wire order of the five scalars.
    for (float* value :
         {&table.abs_max_error, &table.mul_error, &table.abs_max_prime, &table.mul_prime, &table.abs_out}) {
        *value = ReadPhysicsFloat(reader);
    }
    table.use_damper = ReadPhysicsBoolean(reader);
    for (physics::Curve* curve : {&table.raw, &table.cor, &table.err, &table.prm}) ReadPhysicsCurve(reader, *curve);
    // Checked after the whole table has been read; both scales must be strictly positive.
    if (!(table.abs_max_error > 0.0f && table.abs_max_prime > 0.0f)) {
        ThrowDecodeError(CodecText::PhysicsFeedbackScale);
    }
}

void ReadVehicleParameters(BitReader& reader, physics::VehicleParameters& parameters) {
    physics::VehicleTuning& t = parameters.tuning;
    for (double* value :
         {&t.turn_adjust, &t.move_adjust, &t.backward_adjust, &t.strafe_adjust, &t.maximum_velocity, &t.low_fuel_level,
          &t.maximum_altitude, &t.speed_height_pickup, &t.gravity_percent, &t.gravity, &t.minimum_jet, &t.jet_response,
          &t.maximum_fuel, &t.jump_velocity, &t.jump_acceleration, &t.jump_fuel_cost, &t.fuel_regeneration}) {
        *value = ReadPhysicsDouble(reader);
    }
    for (float* value :
         {&t.density, &t.friction, &t.linear_drag, &t.angular_drag, &t.active_jet_friction, &t.acceleration_limit}) {
        *value = ReadPhysicsFloat(reader);
    }

    physics::MovementCurves& c = parameters.curves;
    ReadFeedbackTable(reader, c.fast);
    ReadFeedbackTable(reader, c.slow);
    for (physics::Curve* curve : {&c.jet_speed, &c.jet_height, &c.jet_height_consider, &c.jet_abate, &c.speed_roll}) {
        ReadPhysicsCurve(reader, *curve);
    }
    for (float* value : {&c.max_xy_speed, &c.jet_abate_max, &c.tilt_err_mag, &c.roll_err_mag, &c.tilt_max, &c.roll_max,
                         &c.roll_turn_fac, &c.roll_strafe_fac, &c.base_react, &c.slope_react}) {
        *value = ReadPhysicsFloat(reader);
    }
    c.degen_on_slope = ReadPhysicsBoolean(reader);
    // Checked once every field is in. Gravity may be zero; density, maximum velocity, altitude and
    // fuel, and max_xy_speed must be strictly positive.
    CheckVehicleLimits(parameters);
}

void ReadSupportJets(BitReader& reader, std::array<physics::SupportJet, 16>& jets) {
    // Each jet is six floats, position then direction, followed by its flag byte.
    for (physics::SupportJet& jet : jets) {
        for (float* value : {&jet.position.x, &jet.position.y, &jet.position.z, &jet.direction.x, &jet.direction.y,
                             &jet.direction.z}) {
            *value = ReadPhysicsFloat(reader);
        }
        jet.flag = ReadPhysicsBoolean(reader);
    }
}

PhysicsSessionRecord ReadPhysicsSessionRecord(std::span<const std::uint8_t> packet) {
    BitReader reader(packet);
    if (reader.ReadU8() != kPhysicsSessionOpcode) ThrowDecodeError(CodecText::PhysicsOpcode);
    const std::uint32_t version = reader.Read(32);
    // Both versions share the layout up to the maximum visibility, which only QPC2 appends.
    if (version != kVersionQpc1 && version != kVersionQpc2) ThrowDecodeError(CodecText::PhysicsVersion);

    PhysicsSessionRecord record;
    record.tick_ms = reader.Read(32);
    // The accepted range is 1 to 550 ms inclusive, so 0 and 551 throw.
    if (record.tick_ms < kMinTickMs || record.tick_ms > kMaxTickMs) {
        ThrowDecodeError(CodecText::PhysicsTickDuration);
    }
    record.defaults.physics_version = reader.ReadString();
    record.defaults.parameter_set_id = reader.ReadString();
    ReadVehicleParameters(reader, record.defaults.tank);
    ReadVehicleParameters(reader, record.defaults.scout);
    ReadSupportJets(reader, record.support_jets);
    // Reads one float per element of initial_jet.
    for (float& level : record.initial_jet) level = ReadPhysicsFloat(reader);
    if (version == kVersionQpc2) {
        const float visibility = ReadPhysicsFloat(reader);
        // 0 is accepted on its own, outside the range. For example, 0 and 500 pass, while 50
        // throws. A QPC1 record leaves maximum_visibility as constructed.
        if (visibility != 0.0f && !(visibility >= kMinVisibility && visibility <= kMaxVisibility)) {
            ThrowDecodeError(CodecText::MaximumVisibility);
        }
        record.maximum_visibility = visibility;
    }
    // Rejects bytes left after the last field.
    reader.ExpectEnd();
    return record;
}

}  // namespace quarrix::server::protocol
