// What a session provider hands the host for the movement physics and the
// own vehicle is untrusted: any bytes either come out as a checked record or
// are refused, and a refused record leaves the result exactly as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "mods/movement_tuning.h"

namespace {

using quarrix::client::net::PhysicsSessionRecord;

// Seven fields must be finite and within 0 to 100000000, and maximum_fuel, density and
// maximum_velocity must also be above zero; the negated comparisons make NaN fail as well.
void CheckTuning(const quarrix::physics::VehicleTuning& tuning) {
    const double values[] = {tuning.turn_adjust, tuning.gravity,  tuning.maximum_fuel,      tuning.fuel_regeneration,
                             tuning.density,     tuning.friction, tuning.acceleration_limit};
    for (const double value : values) {
        if (!std::isfinite(value) || value < 0.0 || value > 100000000.0) __builtin_trap();
    }
    if (!(tuning.maximum_fuel > 0.0) || !(tuning.density > 0.0f) || !(tuning.maximum_velocity > 0.0)) {
        __builtin_trap();
    }
}

void FuzzMovement(const std::uint8_t* data, std::size_t size) {
    ModMovementTuning tuning{};
    // A short input fills only the leading bytes, and the rest stays zero from the value
    // initialisation above.
    std::memcpy(&tuning, data, size < sizeof tuning ? size : sizeof tuning);
    static const PhysicsSessionRecord baseline;
    PhysicsSessionRecord out;
    // A tick of 555 lies outside the accepted 1..100, so the copy in before marks an untouched
    // record that any write by a refused call would change.
    out.tick_ms = 555;
    const PhysicsSessionRecord before = out;
    std::int32_t result = -1;
    try {
        result = quarrix::client::ConfigureMovementRecord(baseline, tuning, out);
    } catch (const std::invalid_argument&) {
        // Mapping the exception to 4 sends it through the same check as a refusal: out must still
        // equal before, and the result must be 1 or 4.
        result = 4;
    }
    if (result != 0) {
        if (!(out == before) || (result != 1 && result != 4)) __builtin_trap();
        return;
    }
    if (out.tick_ms != tuning.stepMs || out.tick_ms < 1 || out.tick_ms > 100) __builtin_trap();
    CheckTuning(out.defaults.tank.tuning);
    CheckTuning(out.defaults.scout.tuning);
    for (const float factor : out.initial_jet) {
        if (!(factor >= 0.0f && factor <= 1.0f)) __builtin_trap();
    }
}

void FuzzPolicy(const std::uint8_t* data, std::size_t size) {
    ModOwnerPolicy policy{};
    std::memcpy(&policy, data, size < sizeof policy ? size : sizeof policy);
    quarrix::client::OwnerPolicy out;
    // Sentinel values that a refusal, which must report 1, has to leave unchanged, along with the
    // empty health, the pose flags and forced_pose.
    out.energy = 0.125f;
    out.dock_target = 77;
    const std::int32_t result = quarrix::client::OwnerPolicyFromRecord(policy, {1.0f, 2.0f, 3.0f}, out);
    if (result != 0) {
        if (result != 1 || out.energy != 0.125f || out.health || out.dock_target != 77 || out.pose.has_position ||
            out.pose.has_velocity || out.forced_pose) {
            __builtin_trap();
        }
        return;
    }
    // An accepted policy may use only the low ten flag bits, so its value is at most 1023.
    if (policy.policyFlags > 1023) __builtin_trap();
    if (out.energy && !(*out.energy >= 0.0f && *out.energy <= 1.0f)) __builtin_trap();
    if (out.health && !(*out.health >= 0.0f && *out.health <= 1.0f)) __builtin_trap();
    if (out.forced_pose && !out.pose.has_position && !out.pose.has_orientation) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte's parity picks the record type, and the remaining bytes fill that record.
    if (data[0] % 2 == 0) {
        FuzzMovement(data + 1, size - 1);
    } else {
        FuzzPolicy(data + 1, size - 1);
    }
    return 0;
}
