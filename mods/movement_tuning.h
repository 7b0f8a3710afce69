#pragma once
// What a session provider may impose on the session's movement physics and
// on the local vehicle, in the interface's records (ModMovementTuning,
// ModOwnerPolicy) and in the session's own (the physics session record, the
// owner policy). Nothing here touches the session: each call checks a whole
// record first and only then fills its result, so a refused record changes
// nothing.

#include <cstdint>
#include <filesystem>

#include "mods/mod_api.h"
#include "net/protocol/server_messages.h"
#include "physics/vector_math.h"
#include "session/prediction.h"

namespace quarrix::client {

// The host's movement baseline: 40 ms steps, the Tank and Scout sets of the
// data folder's movement tables (built-in values with the Tank's tables
// read from the files), the built-in support jets of tank_2, tank_1, scout_2
// and scout_1, jet levels 0.8 and 0.8 and no visibility limit. Throws what
// reading the tables throws.
net::PhysicsSessionRecord BuildMovementBaseline(const std::filesystem::path& dataFolder);

// The baseline in the interface's form.
void FillMovementDefaults(const net::PhysicsSessionRecord& baseline, ModMovementTuning& out);

// The baseline with the provider's tuning; `tuning` has its size checked.
// Answers 1 for a step outside 1..100, a support-jet row with a non-finite
// value or a flag other than 0 and 1, or a jet factor outside 0..1; throws
// std::invalid_argument "Invalid movement tuning: <name>" for the first
// scalar (Tank, then Scout, in record order) that is not finite or outside
// 0..100,000,000, and "Fuel, density and speed must be positive" when a
// vehicle's maximum_fuel, density or maximum_velocity is 0. `out` is written
// only when the answer is 0.
std::int32_t ConfigureMovementRecord(const net::PhysicsSessionRecord& baseline, const ModMovementTuning& tuning,
                                     net::PhysicsSessionRecord& out);

// The session's form of a provider's owner policy; `policy` has its size,
// token and counts checked. `bodyVelocity` is the predicted body's velocity
// (added for QUARRIX_POLICY_ADD_VELOCITY). Answers 1 for flags above 1023,
// velocity given both ways, a reset without a position or orientation, and
// a flagged field that is not finite or outside its range; `out` is written
// only when the answer is 0.
std::int32_t OwnerPolicyFromRecord(const ModOwnerPolicy& policy, const physics::Vec3& bodyVelocity, OwnerPolicy& out);

}  // namespace quarrix::client
