/*
 * Translates between the mod interface's movement records and the session's physics records,
 * validating what a provider supplies. BuildMovementBaseline assembles the host's defaults and
 * FillMovementDefaults exposes them in interface form. ConfigureMovementRecord takes a provider's
 * edited copy back and range-checks it before it replaces a copy of the baseline.
 * OwnerPolicyFromRecord does the same for a per-vehicle policy, turning flagged fields into a pose
 * update. Tuning blocks move between the two forms by raw memcpy, which the static_asserts tie to
 * identical layouts.
 */
#include "mods/movement_tuning.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "data/movement_tables.h"
#include "physics/support_jets.h"

namespace quarrix::client {
namespace {

// The interface's tuning block is the physics one, byte for byte.
#define QUARRIX_SAME_FIELD(name)                                                              \
    static_assert(offsetof(ModVehicleTuning, name) == offsetof(physics::VehicleTuning, name), \
                  "ModVehicleTuning"                                                          \
                  "." #name)
// Each assertion pins one field's offset across the two tuning structs. Together with the size
// check after them, this makes the memcpy calls in CheckedTuning and FillMovementDefaults copy
// field for field.
QUARRIX_SAME_FIELD(turn_adjust);
QUARRIX_SAME_FIELD(maximum_velocity);
QUARRIX_SAME_FIELD(gravity);
QUARRIX_SAME_FIELD(maximum_fuel);
QUARRIX_SAME_FIELD(fuel_regeneration);
QUARRIX_SAME_FIELD(density);
QUARRIX_SAME_FIELD(acceleration_limit);
#undef QUARRIX_SAME_FIELD
static_assert(sizeof(ModVehicleTuning) == sizeof(physics::VehicleTuning));

constexpr std::uint32_t kBaselineStepMs = 40;
constexpr float kBaselineJetLevel = 0.8f;
constexpr std::uint32_t kLowestStepMs = 1;
constexpr std::uint32_t kHighestStepMs = 100;
// This is the upper bound for every scalar of a tuning block, doubles and floats alike; the lower
// bound is 0.
constexpr double kHighestTuningValue = 100000000.0;
// The policy has ten flag bits, so any value above 1023 sets a bit the policy does not define.
constexpr std::uint32_t kHighestPolicyFlags = 1023;

// Indexed like TuningValues, so a failed check at index i names its field: 17 doubles
// (turn_adjust..fuel_regeneration), then 6 floats (density..acceleration_limit).
constexpr const char* kTuningNames[] = {"turn_adjust",       "move_adjust",
                                        "backward_adjust",   "strafe_adjust",
                                        "maximum_velocity",  "low_fuel_level",
                                        "maximum_altitude",  "speed_height_pickup",
                                        "gravity_percent",   "gravity",
                                        "minimum_jet",       "jet_response",
                                        "maximum_fuel",      "jump_velocity",
                                        "jump_acceleration", "jump_fuel_cost",
                                        "fuel_regeneration", "density",
                                        "friction",          "linear_drag",
                                        "angular_drag",      "active_jet_friction",
                                        "acceleration_limit"};
constexpr std::size_t kDoubleCount = 17;

// The 23 values of a tuning block in record order, widened to double.
std::array<double, 23> TuningValues(const ModVehicleTuning& tuning) {
    std::array<double, 23> values{};
    // Copies the 17 leading doubles in one block, then widens the six floats that start at density
    // as one contiguous run. This relies on the record placing the doubles first and the floats
    // from density on.
    std::memcpy(values.data(), &tuning, kDoubleCount * sizeof(double));
    const float* floats = &tuning.density;
    for (std::size_t i = kDoubleCount; i < values.size(); ++i) values[i] = floats[i - kDoubleCount];
    return values;
}

physics::VehicleTuning CheckedTuning(const ModVehicleTuning& tuning) {
    const std::array<double, 23> values = TuningValues(tuning);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // isfinite also rejects NaN. For example, a gravity of -9.8 fails at index 9 and throws
        // "Invalid movement tuning: gravity".
        if (!std::isfinite(values[i]) || values[i] < 0.0 || values[i] > kHighestTuningValue) {
            throw std::invalid_argument(std::string("Invalid movement tuning: ") + kTuningNames[i]);
        }
    }
    // The loop above already allows 0, so this step refuses exactly a zero maximum_fuel, density
    // or maximum_velocity.
    if (!(tuning.maximum_fuel > 0.0) || !(tuning.density > 0.0f) || !(tuning.maximum_velocity > 0.0)) {
        throw std::invalid_argument("Fuel, density and speed must be positive");
    }
    physics::VehicleTuning result;
    // Reached only after every value has passed; the static_asserts make this byte copy land field
    // for field.
    std::memcpy(static_cast<void*>(&result), &tuning, sizeof result);
    return result;
}

bool AllFinite(const float (&values)[3]) {
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

bool InUnitRange(float value) {
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

physics::Vec3 FromFloats(const float (&values)[3]) {
    return {values[0], values[1], values[2]};
}

void StoreFloats(const physics::Vec3& value, float (&out)[3]) {
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}

}  // namespace

net::PhysicsSessionRecord BuildMovementBaseline(const std::filesystem::path& dataFolder) {
    net::PhysicsSessionRecord baseline;
    baseline.tick_ms = kBaselineStepMs;
    baseline.defaults = LoadLegacyMovementTables(dataFolder);
    const physics::SupportJetSet groups[4] = {physics::SupportJetsTank2(), physics::SupportJetsTank1(),
                                              physics::SupportJetsScout2(), physics::SupportJetsScout1()};
    for (std::size_t group = 0; group < 4; ++group) {
        // Flattens the four sets of four rows in the order tank_2, tank_1, scout_2, scout_1; for
        // example, row 2 of scout_1 lands at index 3*4+2 = 14.
        for (std::size_t row = 0; row < 4; ++row) baseline.support_jets[group * 4 + row] = groups[group][row];
    }
    baseline.initial_jet = {kBaselineJetLevel, kBaselineJetLevel};
    baseline.maximum_visibility = 0.0f;
    return baseline;
}

void FillMovementDefaults(const net::PhysicsSessionRecord& baseline, ModMovementTuning& out) {
    // Resetting first zeroes every field not set below.
    out = ModMovementTuning{};
    // size carries this struct's own size, for the interface's size check.
    out.size = sizeof(ModMovementTuning);
    out.stepMs = baseline.tick_ms;
    std::memcpy(&out.tank, &baseline.defaults.tank.tuning, sizeof out.tank);
    std::memcpy(&out.scout, &baseline.defaults.scout.tuning, sizeof out.scout);
    for (std::size_t i = 0; i < baseline.support_jets.size(); ++i) {
        const physics::SupportJet& jet = baseline.support_jets[i];
        StoreFloats(jet.position, out.jets[i].position);
        StoreFloats(jet.direction, out.jets[i].direction);
        // Stored as 0 or 1, the only values ConfigureMovementRecord accepts back.
        out.jets[i].enabled = jet.flag ? 1 : 0;
    }
    out.factorA = baseline.initial_jet[0];
    out.factorB = baseline.initial_jet[1];
}

std::int32_t ConfigureMovementRecord(const net::PhysicsSessionRecord& baseline, const ModMovementTuning& tuning,
                                     net::PhysicsSessionRecord& out) {
    // Checked before anything else, so a bad step returns 1 without the tuning blocks being
    // examined.
    if (tuning.stepMs < kLowestStepMs || tuning.stepMs > kHighestStepMs) return QUARRIX_MOD_INVALID;
    // All edits go to this copy, so a return of 1 or a throw from CheckedTuning leaves out
    // untouched.
    net::PhysicsSessionRecord record = baseline;
    record.tick_ms = tuning.stepMs;
    // The Tank is checked before the Scout, so when both are bad the error names the Tank's field.
    record.defaults.tank.tuning = CheckedTuning(tuning.tank);
    record.defaults.scout.tuning = CheckedTuning(tuning.scout);
    for (std::size_t i = 0; i < record.support_jets.size(); ++i) {
        const ModSupportJet& jet = tuning.jets[i];
        // A row with any non-finite coordinate, or an enabled value other than 0 or 1, refuses the
        // whole record; the coordinates themselves have no range limit.
        if (!AllFinite(jet.position) || !AllFinite(jet.direction) || jet.enabled > 1) return QUARRIX_MOD_INVALID;
        record.support_jets[i] = {FromFloats(jet.position), FromFloats(jet.direction), jet.enabled == 1};
    }
    // Both factors are checked after the jet rows and must lie in 0..1 inclusive.
    if (!InUnitRange(tuning.factorA) || !InUnitRange(tuning.factorB)) return QUARRIX_MOD_INVALID;
    record.initial_jet = {tuning.factorA, tuning.factorB};
    // out is assigned once, after every check has passed.
    out = std::move(record);
    return QUARRIX_MOD_OK;
}

std::int32_t OwnerPolicyFromRecord(const ModOwnerPolicy& policy, const physics::Vec3& bodyVelocity, OwnerPolicy& out) {
    const std::uint32_t flags = policy.policyFlags;
    const bool absoluteVelocity = (flags & QUARRIX_POLICY_VELOCITY) != 0;
    const bool addedVelocity = (flags & QUARRIX_POLICY_ADD_VELOCITY) != 0;
    // Velocity may be given as absolute or as added, but not both; flags with both velocity bits
    // set return 1 even when the values are finite.
    if (flags > kHighestPolicyFlags || (absoluteVelocity && addedVelocity)) return QUARRIX_MOD_INVALID;
    if ((flags & QUARRIX_POLICY_RESET) != 0 && (flags & (QUARRIX_POLICY_POSITION | QUARRIX_POLICY_ORIENTATION)) == 0) {
        return QUARRIX_MOD_INVALID;
    }
    // Each clause validates a field only when its flag is set. Unflagged fields may hold anything,
    // including NaN, because they are never read.
    const bool valid = ((flags & QUARRIX_POLICY_POSITION) == 0 || AllFinite(policy.position)) &&
                       ((!absoluteVelocity && !addedVelocity) || AllFinite(policy.velocity)) &&
                       ((flags & QUARRIX_POLICY_ORIENTATION) == 0 || AllFinite(policy.orientation)) &&
                       ((flags & QUARRIX_POLICY_SPIN) == 0 || AllFinite(policy.spin)) &&
                       ((flags & QUARRIX_POLICY_ENERGY) == 0 || InUnitRange(policy.energy)) &&
                       ((flags & QUARRIX_POLICY_HEALTH) == 0 || InUnitRange(policy.health)) &&
                       ((flags & QUARRIX_POLICY_ASLEEP) == 0 || policy.asleep <= 1) &&
                       ((flags & QUARRIX_POLICY_DOCKED) == 0 || policy.docked <= 1);
    if (!valid) return QUARRIX_MOD_INVALID;

    // Fields whose flags are clear stay as OwnerPolicy's default-constructed values.
    OwnerPolicy result;
    physics::BodyStateUpdate& pose = result.pose;
    if ((flags & QUARRIX_POLICY_POSITION) != 0) {
        pose.position = FromFloats(policy.position);
        pose.has_position = true;
    }
    if (absoluteVelocity || addedVelocity) {
        const physics::Vec3 velocity = FromFloats(policy.velocity);
        // Added velocity is relative to the predicted body: a policy value of (0, 0, 5) with a
        // body velocity of (10, 0, -2) gives (10, 0, 3).
        pose.velocity = addedVelocity ? velocity + bodyVelocity : velocity;
        pose.has_velocity = true;
    }
    if ((flags & QUARRIX_POLICY_ORIENTATION) != 0) {
        // Orientation arrives as Euler angles and is stored as the matrix EulerToMatrix builds.
        pose.orientation = physics::EulerToMatrix(FromFloats(policy.orientation));
        pose.has_orientation = true;
    }
    if ((flags & QUARRIX_POLICY_SPIN) != 0) {
        pose.spin = FromFloats(policy.spin);
        pose.has_spin = true;
    }
    if ((flags & QUARRIX_POLICY_ENERGY) != 0) result.energy = policy.energy;
    if ((flags & QUARRIX_POLICY_HEALTH) != 0) result.health = policy.health;
    if ((flags & QUARRIX_POLICY_ASLEEP) != 0) result.sleep = policy.asleep == 1;
    if ((flags & QUARRIX_POLICY_DOCKED) != 0) {
        result.docked = policy.docked == 1;
        // dockTarget is carried over only together with the docked flag, reinterpreted as a signed
        // 32-bit value.
        result.dock_target = static_cast<std::int32_t>(policy.dockTarget);
    }
    // Reset is the only flag that sets forced_pose, and it was required above to come with a
    // position or orientation.
    result.forced_pose = (flags & QUARRIX_POLICY_RESET) != 0;
    out = std::move(result);
    return QUARRIX_MOD_OK;
}

}  // namespace quarrix::client
