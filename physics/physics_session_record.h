#pragma once
// The content of the server's physics session message: the fixed tick, the
// Tank and Scout parameter sets, the sixteen support-jet rows and the initial
// jet levels. The game session keeps the latest one and builds its
// prediction world from a copy; the mod host fills the same record.

#include <array>
#include <cstdint>

#include "physics/support_jets.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::client::net {

struct PhysicsSessionRecord {
    std::uint32_t tick_ms = 40;  // fixed physics tick; a received value lies in 1..550
    physics::VehicleDefaults defaults;
    // Four rows each for the Tank of team 1, the Tank of team 2, the Scout of
    // team 1 and the Scout of team 2.
    std::array<physics::SupportJet, 16> support_jets{};
    // Jet level of a newly added body: [0] for the Tank set, [1] for the Scout set.
    std::array<float, 2> initial_jet{0.8f, 0.8f};
    float maximum_visibility = 0.0f;  // 0 when the server gives none, else 100..1000000

    friend bool operator==(const PhysicsSessionRecord&, const PhysicsSessionRecord&) = default;
};

}  // namespace quarrix::client::net
