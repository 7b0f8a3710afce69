#pragma once
// The four support jets a hovering vehicle rests on, one at each corner of
// its hull, and the built-in sets of the two tank and two scout models.

#include <array>

#include "physics/vector_math.h"

namespace quarrix::physics {

struct SupportJet {
    Vec3 position;                      // body frame: x forward, y to the side, z up
    Vec3 direction{0.0f, 0.0f, -1.0f};  // thrust direction, body frame
    // Carried with the row and copied into the body; no step behaviour reads
    // it. The mods' form calls it the "enabled" flag (a 32-bit 0 or 1).
    bool flag = false;

    friend bool operator==(const SupportJet&, const SupportJet&) = default;
};

// Rows in the order (+x, -y), (+x, +y), (-x, -y), (-x, +y).
using SupportJetSet = std::array<SupportJet, 4>;

SupportJetSet SupportJetsTank1();   // model "tank_1" (team 2)
SupportJetSet SupportJetsTank2();   // model "tank_2" (team 1 and others)
SupportJetSet SupportJetsScout1();  // model "scout_1" (team 2)
SupportJetSet SupportJetsScout2();  // model "scout_2" (team 1 and others)

}  // namespace quarrix::physics
