/*
 * Vehicle helpers for the relay mod. UpdateInputState turns one frame of control values into
 * press-edge timers, a jump trigger and a wake flag, and keeps what it needs across frames in
 * RelayInputState, so it expects one call per frame with a non-decreasing now. JumpDirection
 * builds a jump vector from the vehicle's angles and forward vector. ClampToMapBounds keeps x and
 * y inside the map through ClampAxis, which also bounces the velocity. OwnerPolicyFromUpdate
 * copies the fields an owner update marks into a ModOwnerPolicy.
 */
#include <algorithm>
#include <cmath>

#include "mods/relay/relay_common.h"
#include "mods/relay/relay_sync.h"

namespace quarrix::client::relay {
namespace {

constexpr std::uint64_t kJumpCooldownMs = 4000;
constexpr std::uint64_t kJumpShownMs = 500;
constexpr std::uint64_t kButton8ShownMs = 120;
constexpr std::uint64_t kButton12ShownMs = 250;
constexpr std::uint64_t kWakeSteeringMs = 250;
constexpr float kWakeJetChange = 0.05f;
constexpr float kBounceShare = 0.65f;
constexpr float kLowestBounce = 75.0f;
constexpr float kHighestBounce = 120.0f;

// One coordinate against 0..limit: the outward sign at an edge turns the
// velocity back in.
bool ClampAxis(float& coordinate, float& velocity, float limit) {
    const float clamped = std::clamp(coordinate, 0.0f, limit);
    float outward = 0.0f;
    if (clamped == 0.0f) outward = -1.0f;
    if (clamped == limit) outward = 1.0f;
    bool changed = clamped != coordinate;
    coordinate = clamped;
    if (outward != 0.0f) {
        // u is the speed toward the edge. The new velocity points inward at no less than 0.65·u,
        // clamped to 75..120. At the limit with velocity 200: 0.65·200=130, clamped to 120,
        // min(-120,200) gives -120. A coordinate resting on the edge with inward velocity -10 gets
        // min(-75,-10), so -75.
        const float u = outward * velocity;
        const float bounced =
            outward * std::min(-std::clamp(kBounceShare * std::max(u, 0.0f), kLowestBounce, kHighestBounce), u);
        changed = changed || bounced != velocity;
        velocity = bounced;
    }
    return changed;
}

}  // namespace

bool UpdateInputState(RelayInputState& state, const float* values, std::uint64_t now, bool locked, bool jumpAllowed,
                      float energy, float costPercent) {
    // Only forward needs a positive value; the other controls count as pressed when they are
    // nonzero either way.
    state.forwardHeld = values[kForwardSlot] > 0.0f;
    const bool button8 = values[kButton8Slot] != 0.0f;
    const bool jump = values[kJumpSlot] != 0.0f;
    const bool button12 = values[kButton12Slot] != 0.0f;
    // The shown-until timers start only on the frame a button goes from released to pressed.
    if (button8 && !state.button8Held) state.button8Until = now + kButton8ShownMs;
    if (button12 && !state.button12Held) state.button12Until = now + kButton12ShownMs;
    // A jump needs a fresh press, permission, energy above cost/100 plus 0.001 (a cost of 25 needs
    // at least 0.251) and, after the first jump, 4000 ms since the last one.
    const bool triggered = jumpAllowed && energy >= costPercent / 100.0f + 0.001f && jump && !state.jumpHeld &&
                           (!state.jumpedBefore || now - state.lastJump >= kJumpCooldownMs);
    if (triggered) {
        state.lastJump = now;
        state.jumpedBefore = true;
        state.jumpUntil = now + kJumpShownMs;
        state.wake = true;
    }
    state.button8Held = button8;
    state.jumpHeld = jump;
    state.button12Held = button12;
    // The jet value when the lock begins is the baseline; while locked, only a change of more than
    // 0.05 from it counts as movement.
    if (locked && !state.wasLocked) state.lockJet = values[kJetSlot];
    state.wasLocked = locked;
    const bool moving = values[1] != 0.0f || values[2] != 0.0f || values[3] != 0.0f || jump ||
                        (locked && std::fabs(values[kJetSlot] - state.lockJet) > kWakeJetChange);
    // Unlocked: idling clears wake and the settle state, and movement leaves wake as it is.
    if (!locked) {
        if (!moving) {
            state.wake = false;
            state.settled = false;
            state.moveSince = 0;
        }
    } else if (!state.wake) {
        // Locked and not yet woken: slots 2 and 3 wake at once. Other movement wakes only once the
        // controls have first gone idle (settled) and the movement then lasts 250 ms. For example,
        // a move starting at 1000 wakes at 1250.
        if (values[2] != 0.0f || values[3] != 0.0f) {
            state.wake = true;
        } else if (moving) {
            if (state.settled) {
                if (state.moveSince == 0) state.moveSince = now;
                if (now - state.moveSince >= kWakeSteeringMs) state.wake = true;
            }
        } else {
            state.settled = true;
            state.moveSince = 0;
        }
    }
    return triggered;
}

std::array<float, 3> JumpDirection(const float (&orientation)[3], const float (&forward)[3], float magnitude) {
    const double x = orientation[0], y = orientation[1], z = orientation[2];
    // The body's up axis, the third column of the rotation Rz(z)·Ry(y)·Rx(x) built from the three
    // angles.
    const double up[3] = {std::cos(z) * std::sin(y) * std::cos(x) + std::sin(z) * std::sin(x),
                          std::sin(z) * std::sin(y) * std::cos(x) - std::cos(z) * std::sin(x),
                          std::cos(y) * std::cos(x)};
    // The more the forward vector points down, the more the jump leans along the heading, up to a
    // weight of 0.75. When forward is nearly vertical, the heading falls back to the yaw angle z.
    const double k = 0.75 * std::clamp(-static_cast<double>(forward[2]), 0.0, 1.0);
    const double flat = std::hypot(static_cast<double>(forward[0]), static_cast<double>(forward[1]));
    const double heading[2] = {flat > 0.0001 ? forward[0] / flat : std::cos(z),
                               flat > 0.0001 ? forward[1] / flat : std::sin(z)};
    const double d[3] = {up[0] + k * heading[0], up[1] + k * heading[1], up[2]};
    // For a level vehicle with forward (0.6,0,-0.8): k=0.6 and d=(0.6,0,1), length ≈1.166, which
    // gives about (0.51,0,0.86)·magnitude.
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {static_cast<float>(magnitude * d[0] / length), static_cast<float>(magnitude * d[1] / length),
            static_cast<float>(magnitude * d[2] / length)};
}

bool ClampToMapBounds(float (&position)[3], float (&velocity)[3], float extentX, float extentY) {
    // Non-finite or non-positive extents leave position and velocity untouched and report no
    // change. z is never clamped.
    if (!std::isfinite(extentX) || !std::isfinite(extentY) || extentX <= 0.0f || extentY <= 0.0f) return false;
    // Both axes are evaluated before the results are combined, so y is clamped even when x
    // changed.
    const bool x = ClampAxis(position[0], velocity[0], extentX);
    const bool y = ClampAxis(position[1], velocity[1], extentY);
    return x || y;
}

ModOwnerPolicy OwnerPolicyFromUpdate(const ModOwnerUpdate& update) {
    const ModVehicleState& vehicle = update.vehicle;
    ModOwnerPolicy policy{};
    // The policy records its own struct size.
    policy.size = sizeof policy;
    policy.sessionToken = vehicle.sessionToken;
    policy.worldEvents = vehicle.worldEvents;
    policy.vehicleEvents = vehicle.vehicleEvents;
    policy.vehicleId = vehicle.vehicleId;
    const std::uint32_t mask = update.fieldMask;
    if ((mask & 2) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_POSITION;
        CopyVector(policy.position, vehicle.position);
    }
    if ((mask & 4) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_VELOCITY;
        CopyVector(policy.velocity, vehicle.velocity);
    }
    if ((mask & 8) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_ORIENTATION;
        CopyVector(policy.orientation, vehicle.orientation);
    }
    if ((mask & 16) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_SPIN;
        CopyVector(policy.spin, vehicle.spin);
    }
    // Position or orientation in the mask also requests a reset.
    if ((mask & (2 | 8)) != 0) policy.policyFlags |= QUARRIX_POLICY_RESET;
    // Health prefers the vehicle's value under mask bit 32 over the policy value. Energy takes the
    // opposite order: the policy value under a nonzero flag wins over mask bit 128.
    if ((mask & 32) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_HEALTH;
        policy.health = vehicle.health;
    } else if (update.flag != 0) {
        policy.policyFlags |= QUARRIX_POLICY_HEALTH;
        policy.health = update.policyHealth;
    }
    if (update.flag != 0) {
        policy.policyFlags |= QUARRIX_POLICY_ENERGY;
        policy.energy = update.policyEnergy;
    } else if ((mask & 128) != 0) {
        policy.policyFlags |= QUARRIX_POLICY_ENERGY;
        policy.energy = vehicle.energy;
    }
    return policy;
}

}  // namespace quarrix::client::relay
