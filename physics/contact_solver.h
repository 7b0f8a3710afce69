#pragma once
// The contact solver: at an impact, impulses change velocities and spins
// until the bodies separate at a small target speed. Each contact gives two
// slots, one along its normal and one along its alternate normal; a
// resolution walks the slots from a start that rotates with every call and
// stops at the first slot that applied an impulse. Callers run pass 0 and,
// when it applies nothing, pass 1, whose targets are the speeds pass 0 left
// plus 0.1, so an impact always ends with the bodies separating.

#include <cstdint>
#include <vector>

#include "physics/body_state.h"
#include "physics/narrow_phase.h"
#include "physics/world.h"

namespace quarrix::physics {

// Applies the impulses of one contact slot between A and B (none for the
// terrain; an immovable B takes no impulses) and writes the figures into the
// prepared contact event. Returns whether a normal impulse was applied;
// slot_speed receives the relative normal speed left at the slot.
bool SolveContact(BodyState& a, const Vec3& point, const Vec3& normal, float friction, Event& event, int pass,
                  double previous_speed, double& slot_speed, BodyState* b, bool b_immovable);

// One impact's contacts and what they are resolved against.
struct ImpactResolution {
    std::vector<ContactPoint> contacts;
    std::vector<double> slot_speeds;       // two per contact, 0 at the start of the impact
    BodyState* a = nullptr;                // the impacting body
    BodyState* b = nullptr;                // the other body; none for the terrain
    bool b_immovable = false;              // a static body or obstacle
    float friction = 1.0f;                 // B's friction, 1.0 against the terrain
    bool stacking = false;                 // the impact pass: stacking contacts solve the upper body alone
    Event* event = nullptr;                // the contact event being prepared
    std::vector<Event>* detail = nullptr;  // receives one event 14 per slot solved, when given
};

// Walks the slots from the rotation counter's value (which it advances).
bool ResolveContacts(int pass, ImpactResolution& impact, std::uint64_t& rotation_counter);

}  // namespace quarrix::physics
