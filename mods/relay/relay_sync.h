#pragma once
// The relay provider's handling of the own vehicle, as functions of their
// inputs: the edge state of the controls, the tank's jump direction, the map
// bounds and the owner policy made from a server update.

#include <array>
#include <cstddef>
#include <cstdint>

#include "mods/mod_api.h"

namespace quarrix::client::relay {

// Control slots the provider reads.
inline constexpr std::size_t kForwardSlot = 0;  // positive: status bit 26
inline constexpr std::size_t kJumpSlot = 4;     // consumed by the provider
inline constexpr std::size_t kJetSlot = 5;
inline constexpr std::size_t kButton8Slot = 8;
inline constexpr std::size_t kButton12Slot = 12;

struct RelayInputState {
    bool forwardHeld = false;
    bool button8Held = false;
    bool jumpHeld = false;
    bool button12Held = false;
    bool wake = false;     // the player woke the vehicle from a body lock
    bool settled = false;  // while locked, the controls were once all at rest
    std::uint64_t button8Until = 0;
    std::uint64_t jumpUntil = 0;
    std::uint64_t button12Until = 0;
    std::uint64_t moveSince = 0;  // 0: not steering while locked
    std::uint64_t lastJump = 0;
    bool jumpedBefore = false;
    bool wasLocked = false;
    float lockJet = 0.0f;  // the jet value when the lock began
};

// The tank's lift after a jump and the lift gravity.
struct LiftState {
    std::uint64_t end = 0;  // 0: no lift
    std::uint64_t last = 0;
    bool gravityActive = false;
    std::uint64_t gravityLast = 0;  // 0: none yet
};

// One frame of controls at `now`; true when it triggers a jump (a rising
// jump value with enough energy, at most one per 4000 ms).
bool UpdateInputState(RelayInputState& state, const float* values, std::uint64_t now, bool locked, bool jumpAllowed,
                      float energy, float costPercent);

// The jump's velocity: the vehicle's up axis tipped toward its heading when
// it points down, scaled to `magnitude`.
std::array<float, 3> JumpDirection(const float (&orientation)[3], const float (&forward)[3], float magnitude);

// Keeps x in 0..extentX and y in 0..extentY (nothing unless both are finite
// and above 0); at an edge the velocity points back inward at 65% of the
// outward speed, but 75 to 120. True when anything changed.
bool ClampToMapBounds(float (&position)[3], float (&velocity)[3], float extentX, float extentY);

// The owner policy of a server update of the own vehicle: position,
// velocity, orientation and spin as the mask gives them (a position or
// orientation makes it a forced pose), health and energy from the update or
// the session's policy values.
ModOwnerPolicy OwnerPolicyFromUpdate(const ModOwnerUpdate& update);

}  // namespace quarrix::client::relay
