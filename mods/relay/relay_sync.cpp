// The relay provider and the own vehicle: the relay's sleep states and
// tuning, the action filter with the jump, the per-frame tick with the body
// lock, lift, map bounds, samples and the entity list, the server's owner
// updates, input, the two entity filters and the outgoing requests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/protected_text.h"
#include "mods/relay/relay_common.h"
#include "mods/relay/relay_provider.h"
#include "session/sequence.h"

namespace quarrix::client::relay {
namespace {

constexpr std::uint32_t kVisibilityTraceText = 510;
constexpr std::uint32_t kTank = 0;
constexpr std::uint32_t kScout = 1;
constexpr std::uint32_t kBomber = 3;
constexpr std::uint32_t kRevealingKind = 25;
constexpr std::uint32_t kDarklight = 35;
constexpr std::uint32_t kPresentFlag = 0x2;
constexpr std::uint8_t kTargetRequest = 38;
constexpr std::uint32_t kTargetRequestBytes = 6;
constexpr std::size_t kMaxEntities = 32768;
// The lift lasts this many ms divided by the tick rate: at tick_rate_ 20 that is 10000 / 20 = 500
// ms after the jump.
constexpr double kLiftMsPerTickRate = 10000.0;
constexpr double kLiftGravityTraceDepth = 19.0;
// This caps one lift-gravity step at 0.1 s, so a long stall between ticks adds no more than 0.1 s
// worth of velocity.
constexpr double kMaxLiftGravityStep = 0.1;  // s
// The distances are kept squared so they compare directly with DistanceSquared without a square
// root; here the radius is 210 units.
constexpr double kConcealSquared = 210.0 * 210.0;
constexpr double kCloseTargetSquared = 100.0 * 100.0;
constexpr double kAlwaysVisibleSquared = 200.0 * 200.0;
constexpr double kNeverVisibleSquared = 600.0 * 600.0;
// The target id fills the low 26 bits of the sample's status word, below the flag bits 26..31.
constexpr std::uint32_t kTargetIdBits = 0x03FFFFFF;

std::string Flag(bool value) {
    return value ? "1" : "0";
}

bool IsVehicle(std::uint32_t kind) {
    return kind == kTank || kind == kScout || kind == kBomber;
}

// Vehicles plus kinds 25 to 36 inclusive, a range that takes in kRevealingKind (25) and kDarklight
// (35).
bool IsConcealable(std::uint32_t kind) {
    return IsVehicle(kind) || (kind >= 25 && kind <= 36);
}

// The arithmetic is done in double so squaring large float coordinates keeps precision; a NaN or
// infinite coordinate carries through to the result.
double DistanceSquared(const float (&a)[3], const float (&b)[3]) {
    const double dx = double{a[0]} - b[0], dy = double{a[1]} - b[1], dz = double{a[2]} - b[2];
    return dx * dx + dy * dy + dz * dz;
}

std::string Real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

// A sleep message is accepted only for the own vehicle, and only if it is not older than this
// bind's first sample, not from an older generation, and newer than the last accepted sleep
// sequence.
void RelayProvider::ApplySleepState(const RelayMessage& message, const ModVehicleState& vehicle) {
    if (vehicle.vehicleId == 0 || message.vehicle_id != vehicle.vehicleId) return;
    if (IsSequenceNewer(sequence_at_bind_, message.sequence)) return;  // older than this bind's first sample
    // An equal generation passes; a different one must be newer. For example, with last generation
    // 4, generation 3 is dropped and 5 passes, but even 5 still has to clear the sequence check
    // below.
    if (generation_known_ && message.generation != last_generation_ &&
        !IsSequenceNewer(message.generation, last_generation_)) {
        return;
    }
    if (sleep_sequence_known_ && !IsSequenceNewer(message.sequence, last_sleep_sequence_)) return;
    // Only a change of state is counted and logged, but every accepted message updates the stored
    // generation and sequence, so later older messages are dropped.
    if (message.flag != relay_sleep_) {
        ++counters_.sleep_changes;
        if (diagnostics_) {
            Log(0, "Diagnostic relay_sleep sequence=" + std::to_string(message.sequence) +
                       " generation=" + std::to_string(message.generation) + " sleeping=" + Flag(message.flag) +
                       " docked=" + Flag(docked_) + " wake=" + Flag(input_.wake));
        }
    }
    last_generation_ = message.generation;
    last_sleep_sequence_ = message.sequence;
    generation_known_ = true;
    sleep_sequence_known_ = true;
    relay_sleep_ = message.flag;
}

void RelayProvider::ApplyServerTuning(const RelayMessage& message) {
    switch (static_cast<RelayKind>(message.kind)) {
        case RelayKind::InputTuningEnergy:
        case RelayKind::InputTuningGravity: {
            // The jump values are logged only on the first tuning or when impulse or acceleration
            // change, so a repeated identical tuning does not flood the log.
            if (!tuning_.received || tuning_.jump_impulse != message.jump_impulse ||
                tuning_.jump_acceleration != message.jump_acceleration) {
                char line[128];
                std::snprintf(line, sizeof line, "Applied server jump impulse=%f acceleration=%f",
                              static_cast<double>(message.jump_impulse),
                              static_cast<double>(message.jump_acceleration));
                Log(0, line);
            }
            // The host call comes first: if it fails, Check throws and tuning_ keeps its previous
            // values.
            Check(api_->ConfigureServerInput(Context(), Token(), message.input.data()), "Configure server input");
            tuning_.input = message.input;
            tuning_.fifth_value = message.fifth_value;
            tuning_.sixth_value = message.sixth_value;
            tuning_.jump_impulse = message.jump_impulse;
            tuning_.jump_acceleration = message.jump_acceleration;
            tuning_.jump_energy_cost = message.jump_energy_cost;
            tuning_.lift_gravity_percent = message.lift_gravity_percent;
            tuning_.received = true;
            break;
        }
        // These kinds are only forwarded to the host and not stored; any other kind is ignored.
        case RelayKind::BomberTuning:
        case RelayKind::BomberTuningFull:
            Check(api_->ConfigureBomberTuning(Context(), Token(), message.bomber.data()), "Configure Bomber tuning");
            break;
        case RelayKind::HorizontalCoast:
            Check(api_->ConfigureHorizontalCoast(Context(), Token(), message.horizontal_coast[0],
                                                 message.horizontal_coast[1]),
                  "Configure horizontal coast");
            break;
        case RelayKind::HorizontalSmoothing:
            Check(api_->ConfigureHorizontalSmoothing(Context(), Token(), message.horizontal_smoothing),
                  "Configure horizontal smoothing");
            break;
        case RelayKind::BomberAvailability:
            Check(api_->ConfigureBomberAvailability(Context(), Token(), message.bomber_available ? 1 : 0),
                  "Configure Bomber availability");
            break;
        case RelayKind::MissileFuelCosts:
            Check(api_->ConfigureMissileFuelCosts(Context(), Token(), message.missile_fuel_costs[0],
                                                  message.missile_fuel_costs[1], message.missile_fuel_costs[2]),
                  "Configure missile fuel costs");
            break;
        default:
            break;
    }
}

// The lock holds while the relay says asleep or the server has the vehicle docked, unless the
// player woke it, and only while health is above zero.
bool RelayProvider::IsLocked(const ModVehicleState& vehicle) const {
    return (relay_sleep_ || docked_) && !input_.wake && vehicle.health > 0.0f;
}

void RelayProvider::FilterActions(const ModSessionInfo& session, float* actions) {
    // The snapshot is stored first so Now() and ReadVehicle reflect this frame.
    snapshot_ = session;
    const ModVehicleState vehicle = ReadVehicle();
    if (vehicle.vehicleId == 0) return;
    const float requestedJet = actions[kJetSlot];
    const std::uint64_t now = Now();
    const bool alive = vehicle.health > 0.0f;
    // A jump is possible only for a tank, and only after tuning has arrived, since the energy cost
    // and impulse come from it.
    const bool jump =
        UpdateInputState(input_, actions, now, relay_sleep_ || docked_, vehicle.unitKind == kTank && tuning_.received,
                         vehicle.energy, tuning_.jump_energy_cost);
    if (jump && alive) {
        ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
        // The jump clears sleep and adds the impulse along JumpDirection; it then starts both the
        // timed lift and the lift gravity, which OnTick carries on.
        policy.policyFlags = QUARRIX_POLICY_ASLEEP | QUARRIX_POLICY_ADD_VELOCITY;
        policy.asleep = 0;
        CopyVector(policy.velocity, JumpDirection(vehicle.orientation, vehicle.forward, tuning_.jump_impulse));
        ApplyPolicy(policy);
        lift_.gravityActive = true;
        lift_.gravityLast = now;
        lift_.last = now;
        lift_.end = now + static_cast<std::uint64_t>(kLiftMsPerTickRate / tick_rate_);
    }
    // The jump slot is zeroed on every frame with a vehicle, so the host never acts on the jump
    // control itself.
    actions[kJumpSlot] = 0.0f;
    const bool locked = IsLocked(vehicle);
    // This tracks lock transitions separately from body_locked_, which OnTick owns, so each change
    // is counted and logged once.
    if (locked != reported_lock_) {
        ++counters_.lock_changes;
        if (diagnostics_) {
            Log(0, "Diagnostic body_lock active=" + Flag(locked) + " requested_jet=" + Real(requestedJet) +
                       " published_jet=" + Real(actions[kJetSlot]) + " docked=" + Flag(docked_) +
                       " relay_sleep=" + Flag(relay_sleep_) + " wake=" + Flag(input_.wake) +
                       " entity=" + std::to_string(vehicle.vehicleId));
        }
        reported_lock_ = locked;
    }
}

void RelayProvider::OnTick(const ModSessionInfo& session) {
    snapshot_ = session;
    // Nothing runs before the HELLO key is read or after the provider has failed.
    if (!hello_key_read_ || failed_) return;
    ModVehicleState vehicle = ReadVehicle();
    if (vehicle.vehicleId == 0) return;
    const std::uint64_t now = Now();
    const bool alive = vehicle.health > 0.0f;
    const bool tank = vehicle.unitKind == kTank;

    // Body lock while the relay says the vehicle sleeps or the server has it docked.
    const bool locked = IsLocked(vehicle);
    // The policy is applied while locked, on the first tick after unlocking (body_locked_ is still
    // true) to clear asleep, and while woken.
    if (locked || body_locked_ || input_.wake) {
        ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
        if (locked) {
            policy.policyFlags = QUARRIX_POLICY_VELOCITY | QUARRIX_POLICY_SPIN | QUARRIX_POLICY_ASLEEP;
            policy.asleep = 1;
        } else {
            policy.policyFlags = QUARRIX_POLICY_ASLEEP;
            policy.asleep = 0;
        }
        // Waking a docked vehicle undocks it, with dockTarget set to all ones.
        if (input_.wake && vehicle.docked != 0) {
            policy.policyFlags |= QUARRIX_POLICY_DOCKED;
            policy.docked = 0;
            policy.dockTarget = 0xFFFFFFFFu;
        }
        ApplyPolicy(policy);
        body_locked_ = locked;
        // The vehicle is re-read after each applied policy so the following steps see its effect.
        vehicle = ReadVehicle();
    }

    // The jump's lift.
    if (lift_.end != 0) {
        if (!alive || !tank || locked) {
            lift_.end = 0;
        } else {
            // Acceleration is integrated over the elapsed ms, capped at lift_.end. For example,
            // last 1000, now 1040 and acceleration 50 give 40 * 50 / 1000 = 2.0.
            const std::uint64_t until = std::min(lift_.end, now);
            if (lift_.last < until) {
                ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
                policy.policyFlags = QUARRIX_POLICY_ADD_VELOCITY;
                const float magnitude =
                    static_cast<float>(static_cast<double>(until - lift_.last) * tuning_.jump_acceleration / 1000.0);
                CopyVector(policy.velocity, JumpDirection(vehicle.orientation, vehicle.forward, magnitude));
                ApplyPolicy(policy);
                lift_.last = until;
                vehicle = ReadVehicle();
            }
            if (now >= lift_.end) lift_.end = 0;
        }
    }

    // Lift gravity until the tank stands on something again.
    double dt = 0.0;
    // dt is the seconds since the previous tick, capped at 0.1. It stays 0 on the first tick
    // (gravityLast 0) or if time ran backwards.
    if (lift_.gravityLast != 0 && now >= lift_.gravityLast) {
        dt = std::min(static_cast<double>(now - lift_.gravityLast) / 1000.0, kMaxLiftGravityStep);
    }
    lift_.gravityLast = now;
    if (!alive || !tank || locked) lift_.gravityActive = false;
    if (lift_.gravityActive) {
        // The ground probe runs only while not rising: it traces 19 units straight down, and any
        // hit ends the lift gravity.
        if (vehicle.velocity[2] <= 0.0f) {
            const float below[3] = {vehicle.position[0], vehicle.position[1],
                                    static_cast<float>(vehicle.position[2] - kLiftGravityTraceDepth)};
            ModTraceResult trace{};
            trace.size = sizeof trace;
            Check(api_->JumpSupportTrace(Context(), vehicle.position, below,
                                         static_cast<std::int32_t>(vehicle.vehicleId), &trace),
                  "Jump support trace");
            if (trace.hit != 0) lift_.gravityActive = false;
        }
        const float percent = tuning_.lift_gravity_percent;
        // At 100 percent nothing is added.
        if (lift_.gravityActive && dt > 0.0 && percent != 100.0f) {
            ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
            policy.policyFlags = QUARRIX_POLICY_ADD_VELOCITY;
            // For example, percent 60 and dt 0.05 add (1 - 0.6) * 100 * 0.05 = 2.0 upward; a
            // percent above 100 makes the value negative.
            policy.velocity[2] = static_cast<float>((1.0 - percent / 100.0) * 100.0 * dt);
            ApplyPolicy(policy);
            vehicle = ReadVehicle();
        }
    }

    // Inside the map.
    if (alive && IsVehicle(vehicle.unitKind) && !locked) {
        float position[3] = {vehicle.position[0], vehicle.position[1], vehicle.position[2]};
        float velocity[3] = {vehicle.velocity[0], vehicle.velocity[1], vehicle.velocity[2]};
        if (ClampToMapBounds(position, velocity, vehicle.mapExtentX, vehicle.mapExtentZ)) {
            ModOwnerPolicy policy = OwnerPolicyFromVehicle(vehicle);
            policy.policyFlags = QUARRIX_POLICY_VELOCITY;
            std::copy(velocity, velocity + 3, policy.velocity);
            // The velocity is always replaced at an edge; the position, with a reset, only when x
            // or y actually moved.
            if (position[0] != vehicle.position[0] || position[1] != vehicle.position[1]) {
                policy.policyFlags |= QUARRIX_POLICY_POSITION | QUARRIX_POLICY_RESET;
                std::copy(position, position + 3, policy.position);
            }
            ApplyPolicy(policy);
            vehicle = ReadVehicle();
        }
    }

    // The sample.
    if (bound_ && session.connectionState == kConnectionReady && static_cast<double>(now) >= next_sample_ &&
        vehicle.health > 0.0f) {
        // The top bit is always set, bits 30..26 come from the controls, and the low bits carry a
        // target id in 1..0x03FFFFFF. For example, wake with target 7 gives 0x80000000 |
        // 0x10000000 | 7 = 0x90000007.
        std::uint32_t status = 0x80000000u;
        if (input_.button8Held || now < input_.button8Until) status |= 1u << 30;
        if (now < input_.jumpUntil) status |= 1u << 29;
        if (input_.wake) status |= 1u << 28;
        if (now < input_.button12Until) status |= 1u << 27;
        if (input_.forwardHeld) status |= 1u << 26;
        if (vehicle.targetId >= 1 && vehicle.targetId <= kTargetIdBits) status |= vehicle.targetId;
        const Bytes sample = BuildVehicleSample(vehicle, session_id_, sample_sequence_,
                                                static_cast<std::uint32_t>(now - bound_at_), status, datagram_key_);
        // If the send fails, the sequence and due time stay unchanged, so the next tick retries
        // the same sequence.
        if (SendRelay(sample)) {
            ++sample_sequence_;
            ++counters_.sent;
            // The due time is kept in double so fractional intervals don't drift: at send_hz_ 60
            // the next sample is due 16.67 ms later.
            next_sample_ = static_cast<double>(now) + 1000.0 / send_hz_;
        }
    }
    // The entity list is refreshed only on ticks that reach this point, that is with a vehicle.
    RefreshEntities();
}

void RelayProvider::RefreshEntities() {
    std::uint32_t count = 0;
    // The first call only counts the entities; BUFFER_TOO_SMALL is accepted here since no buffer
    // is given.
    const std::int32_t counted = api_->CopyEntities(Context(), nullptr, 0, &count);
    if (counted != QUARRIX_MOD_OK && counted != QUARRIX_MOD_BUFFER_TOO_SMALL) Check(counted, "Count entities");
    // A count above 32768 throws, which the guard turns into Fail.
    if (count > kMaxEntities) throw std::runtime_error("entity snapshot exceeds compatibility limit");
    entities_.resize(count);
    if (count != 0) Check(api_->CopyEntities(Context(), entities_.data(), count, &count), "Copy entities");
}

std::int32_t RelayProvider::OnOwnerUpdate(const ModOwnerUpdate& update) {
    ModOwnerPolicy policy = OwnerPolicyFromUpdate(update);
    const std::uint32_t flags = policy.policyFlags;
    // Any server velocity ends the jump's lift so it does not add to the server's motion.
    if ((flags & (QUARRIX_POLICY_VELOCITY | QUARRIX_POLICY_ADD_VELOCITY)) != 0) lift_.end = 0;
    const bool moving = (flags & (QUARRIX_POLICY_POSITION | QUARRIX_POLICY_VELOCITY | QUARRIX_POLICY_ORIENTATION |
                                  QUARRIX_POLICY_SPIN)) != 0;
    if (moving) ++counters_.owner_motion;
    if ((flags & QUARRIX_POLICY_RESET) != 0) ++counters_.forced_poses;
    const std::uint64_t now = Now();
    // The diagnostic is limited to one log per 100 ms of session time.
    if (diagnostics_ && moving && (!owner_diagnostic_logged_ || now - last_owner_diagnostic_ >= 100)) {
        const ModVehicleState before = ReadVehicle();
        Log(0, "Diagnostic owner_update sequence=" + std::to_string(update.sequence) +
                   " mask=" + std::to_string(update.fieldMask) + " flags=" + std::to_string(flags) +
                   " before_z=" + Real(before.position[2]) + " packet_z=" + Real(update.vehicle.position[2]) +
                   " before_vz=" + Real(before.velocity[2]) + " packet_vz=" + Real(update.vehicle.velocity[2]));
        last_owner_diagnostic_ = now;
        owner_diagnostic_logged_ = true;
    }
    // While docked and not woken, every update carries the dock to support_id_ so the server's
    // motion does not undock the vehicle.
    if (docked_ && !input_.wake) {
        policy.policyFlags |= QUARRIX_POLICY_DOCKED;
        policy.docked = 1;
        policy.dockTarget = static_cast<std::uint32_t>(support_id_);
    }
    if (policy.policyFlags != 0) ApplyPolicy(policy);
    return 1;
}

std::int32_t RelayProvider::OnInputEvent(const ModInputEvent& event) {
    constexpr std::uint32_t kFocusLost = 2;
    constexpr std::uint32_t kFocusGained = 5;
    // On focus loss, held controls and their timers are cleared so nothing stays held; wake, the
    // jump history and lockJet are kept.
    if (event.kind == kFocusLost || (event.kind == kFocusGained && event.down == 0)) {
        RelayInputState cleared;
        cleared.wake = input_.wake;
        cleared.lastJump = input_.lastJump;
        cleared.jumpedBefore = input_.jumpedBefore;
        cleared.lockJet = input_.lockJet;
        input_ = cleared;
    }
    return 0;
}

bool RelayProvider::IsConcealed(const ModEntityRecord& entity) const {
    // This is true for any live, present Darklight of the entity's team within 210 units; a
    // Darklight therefore conceals itself.
    return std::any_of(entities_.begin(), entities_.end(), [&](const ModEntityRecord& other) {
        return other.unitKind == kDarklight && other.team == entity.team && other.health > 0.0f &&
               (other.entityFlags & kPresentFlag) != 0 &&
               DistanceSquared(other.position, entity.position) <= kConcealSquared;
    });
}

std::int32_t RelayProvider::TargetFilter(const ModEntityRecord& entity) {
    const ModVehicleState own = ReadVehicle();
    // Answers 1 to let an entity through: with no own vehicle, for team 0 and for own team; enemy
    // vehicles within 100 units stay targetable even when concealed.
    if (own.vehicleId == 0 || entity.team == 0 || entity.team == own.team) return 1;
    if (IsVehicle(entity.unitKind) && DistanceSquared(own.position, entity.position) <= kCloseTargetSquared) return 1;
    return IsConcealable(entity.unitKind) && IsConcealed(entity) ? 0 : 1;
}

std::int32_t RelayProvider::VisibilityFilter(const ModEntityRecord& entity) {
    const ModVehicleState own = ReadVehicle();
    if (own.vehicleId == 0 || entity.team == 0 || entity.team == own.team) return 1;
    if (IsConcealable(entity.unitKind) && IsConcealed(entity)) return 0;
    if (entity.unitKind != kRevealingKind) return 1;
    const double distance = DistanceSquared(own.position, entity.position);
    // A non-finite distance hides the entity.
    if (!std::isfinite(distance)) return 0;
    if (distance <= kAlwaysVisibleSquared) return 1;
    // An entity within 200 units is visible and one beyond 600 is hidden. Between the two it is
    // visible if the trace from the own position hits nothing or hits the entity itself.
    if (distance > kNeverVisibleSquared) return 0;
    ModTraceResult trace{};
    trace.size = sizeof trace;
    const std::string step = ProtectedTextString(kVisibilityTraceText);
    Check(api_->JumpSupportTrace(Context(), own.position, entity.position, static_cast<std::int32_t>(own.vehicleId),
                                 &trace),
          step.c_str());
    return trace.hit == 0 || trace.bodyId == entity.entityId ? 1 : 0;
}

std::int32_t RelayProvider::FilterOutgoing(const std::uint8_t* data, std::uint32_t size) {
    // Answers 0 for anything but a target request; a target request answers 1 at exactly 6 bytes
    // and 2 at any other size.
    if (data == nullptr || size == 0 || data[0] != kTargetRequest) return 0;
    return size == kTargetRequestBytes ? 1 : 2;
}

}  // namespace quarrix::client::relay
