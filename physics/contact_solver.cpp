/*
 * Settles contacts with impulses, one contact slot at a time. ResolveContacts gives each contact
 * two slots, one per normal, and starts at an offset that rotation_counter moves on each call. It
 * hands each slot to SolveContact until one applies an impulse. SolveContact picks a target normal
 * speed from the pass and the body kinds and kicks the bodies apart in growing steps until that
 * speed is reached. It adds friction when neither body is moving and ends with a bounce. The speed
 * a slot ends at is kept in slot_speeds and raises its target on later passes.
 */
#include "physics/contact_solver.h"

#include "physics/pair_contacts.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quarrix::physics {
namespace {

constexpr int kMaxIterations = 101;
constexpr std::uint32_t kFirstUnitKindNotAVehicle = 5;

// The unit kind read as unsigned: kinds below 5 are vehicles.
bool IsVehicleKind(const BodyState& s) {
    return static_cast<std::uint32_t>(s.unit_kind) < kFirstUnitKindNotAVehicle;
}

// A body of one contact solve at one point: its position and angles stay
// put while impulses change its velocity and spin, so the inverse rotation by
// the angles and the lever of the normal impulse are formed once, at first
// use.
class Kicked {
public:
    // Keeps references to the body, point and normal, so all three must outlive the object.
    Kicked(BodyState& s, const Vec3& point, const Vec3& normal) : s_(s), point_(point), normal_(normal) {}
    BodyState& State() { return s_; }
    const InverseEulerRotation& Turn() {
        if (!turn_) turn_.emplace(s_.euler);
        return *turn_;
    }
    const BodyState::Lever& NormalLever() {
        if (!normal_lever_) normal_lever_ = s_.LeverAt(point_, normal_);
        return *normal_lever_;
    }

private:
    BodyState& s_;
    const Vec3& point_;
    const Vec3& normal_;
    std::optional<InverseEulerRotation> turn_;
    std::optional<BodyState::Lever> normal_lever_;
};

// Applies an impulse: the body's accumulators are cleared, then its velocity
// and spin take the changes.
void Kick(Kicked& body, const BodyState::Lever& at, double magnitude) {
    BodyState& s = body.State();
    Vec3 velocity_change, spin_change;
    s.ApplyImpulse(at, magnitude, body.Turn(), velocity_change, spin_change);
    s.acceleration = {};
    s.angular_acceleration = {};
    s.velocity += velocity_change;
    s.spin += spin_change;
}

void KickAlongNormal(Kicked& body, double magnitude) {
    Kick(body, body.NormalLever(), magnitude);
}

Vec3 RelativeVelocity(const BodyState& a, const BodyState* b, const Vec3& point) {
    const Vec3 va = VelocityAtPoint(a, point);
    return b != nullptr ? va - VelocityAtPoint(*b, point) : va;
}

}  // namespace

bool SolveContact(BodyState& a, const Vec3& point, const Vec3& normal, float friction, Event& event, int pass,
                  double previous_speed, double& slot_speed, BodyState* b, bool b_immovable) {
    // An immovable b still adds its velocity to the relative speed. It takes no impulse and adds
    // nothing to the effective mass.
    BodyState* movable_b = b_immovable ? nullptr : b;
    double target = 0.0;
    // Later passes aim just above the speed this slot ended at before, so 0.2 becomes 0.3. Sleep
    // tolerances are set only on pass 0.
    if (pass != 0) {
        target = previous_speed + 0.1;
    } else if (b != nullptr) {
        if (!IsVehicleKind(a) && !IsVehicleKind(*b)) {
            target = 0.01;
        } else {
            target = a.moving || b->moving ? 0.001 : 0.005;
        }
        a.sleep_tolerance = b->sleep_tolerance = 3.0 * target;
    } else {
        if (!IsVehicleKind(a)) {
            // Farther points aim higher: at 10 units from the position the target is 0.3. At 50
            // units it would be 1.5, held to 0.5; at 0.1 units it would be 0.003, raised to 0.01.
            target = std::clamp(0.03 * Length(point - a.position), 0.01, 0.5);
        } else {
            target = a.moving ? 0.001 : 0.005;
        }
        a.sleep_tolerance = 3.0 * target;
    }
    auto normal_speed = [&] { return static_cast<double>(Dot(RelativeVelocity(a, b, point), normal)); };
    // The relative velocity at the point, and its speed along the normal.
    Vec3 v = RelativeVelocity(a, b, point);
    double speed = static_cast<double>(Dot(v, normal));
    const double speed_before = speed;
    double normal_impulse = 0.0;
    double friction_impulse = 0.0;
    const bool driven = a.moving || (b != nullptr && b->moving);
    Kicked kicked_a(a, point, normal);
    std::optional<Kicked> kicked_b;
    if (movable_b != nullptr) kicked_b.emplace(*movable_b, point, normal);
    if (speed < target) {
        double minimum = 0.005;
        // Impulses change velocities and spins only: the positions, masses
        // and angles the effective mass along the normal depends on stay put.
        double k = a.InverseEffectiveMass(kicked_a.NormalLever());
        if (kicked_b) k += movable_b->InverseEffectiveMass(kicked_b->NormalLever());
        // Early steps are small. With 1.005 missing, step 1 gives 1.005/500 ≈ 0.002, which is
        // raised to the minimum of 0.005. The share grows with i, and the minimum grows by 0.0001
        // per step.
        for (int i = 1;; ++i) {
            double missing = target - speed;
            if (missing > minimum) missing = i * missing / 500.0;
            // A zero, negative or NaN effective mass ends the loop with no kick.
            if (!(k > 0.0)) break;
            const double impulse = std::max(missing, minimum) / k;
            KickAlongNormal(kicked_a, impulse);
            if (kicked_b) KickAlongNormal(*kicked_b, -impulse);
            normal_impulse += impulse;
            if (!driven) {
                // v is the velocity measured before this step's normal kick; it is refreshed only
                // at the end of the step.
                const Vec3 tangent = v - normal * Dot(v, normal);
                const float length = Length(tangent);
                if (length >= 0.001f) {
                    const Vec3 direction{tangent.x / length, tangent.y / length, tangent.z / length};
                    const BodyState::Lever lever_a = a.LeverAt(point, direction);
                    std::optional<BodyState::Lever> lever_b;
                    if (movable_b != nullptr) lever_b = movable_b->LeverAt(point, direction);
                    double kt = a.InverseEffectiveMass(lever_a);
                    if (lever_b) kt += movable_b->InverseEffectiveMass(*lever_b);
                    if (kt > 0.0) {
                        // Uses the lesser of a's own friction and the contact friction, the latter
                        // floored at 0: 0.5 and 0.8 give 0.5.
                        const float coefficient = std::min(a.mass_properties.friction, std::max(friction, 0.0f));
                        const double slide = -coefficient * static_cast<double>(Dot(v, direction)) / kt;
                        Kick(kicked_a, lever_a, slide);
                        if (kicked_b) Kick(*kicked_b, *lever_b, -slide);
                        friction_impulse += std::fabs(slide);
                    }
                }
            }
            // The cap is checked before the speed is measured again, so the result of the last
            // step is not tested.
            if (i >= kMaxIterations) break;
            v = RelativeVelocity(a, b, point);
            speed = static_cast<double>(Dot(v, normal));
            if (speed >= target) break;
            minimum += 0.0001;
        }
    }
    // The bounce is a share of the total normal impulse: 0.3 when either body of a pair is a
    // moving vehicle, 0.2 for a moving vehicle against the world, else 0.1. For example, an
    // impulse of 2 in a moving pair adds 0.6. The bounce is not counted in normal_impulse.
    if (normal_impulse > 0.0001) {
        double bounce = 0.1;
        if (b != nullptr) {
            if ((IsVehicleKind(a) && a.moving) || (IsVehicleKind(*b) && b->moving)) bounce = 0.3;
        } else if (IsVehicleKind(a) && a.moving) {
            bounce = 0.2;
        }
        KickAlongNormal(kicked_a, normal_impulse * bounce);
        if (kicked_b) KickAlongNormal(*kicked_b, -normal_impulse * bounce);
    }
    // a's accumulators are cleared even when no kick happened, while b's are cleared only by
    // kicks.
    a.acceleration = {};
    a.angular_acceleration = {};
    const double speed_after = normal_speed();
    event.value_vector = {static_cast<float>(speed_before), static_cast<float>(friction_impulse),
                          static_cast<float>(speed_after)};
    event.scalar1 = normal_impulse;
    slot_speed = speed_after;
    return normal_impulse > 0.0;
}

// With 3 contacts there are 6 slots, and counter 8 starts at slot 2, visiting 2,3,4,5,0,1. The
// counter advances even when there are no contacts.
bool ResolveContacts(int pass, ImpactResolution& impact, std::uint64_t& rotation_counter) {
    const std::uint64_t start = rotation_counter++;
    const std::size_t slots = 2 * impact.contacts.size();
    if (slots == 0) return false;
    // resize keeps earlier speeds by slot and zeroes only the new slots.
    impact.slot_speeds.resize(slots, 0.0);
    for (std::size_t k = 0; k < slots; ++k) {
        const std::size_t slot = (static_cast<std::size_t>(start % slots) + k) % slots;
        const ContactPoint& contact = impact.contacts[slot / 2];
        Vec3 normal = slot % 2 == 1 ? contact.normal_alt : contact.normal;
        BodyState* a = impact.a;
        BodyState* b = impact.b;
        bool immovable = impact.b_immovable;
        float friction = impact.friction;
        if (impact.stacking && b != nullptr && contact.feature_first == kStackingFeature) {
            // A stacking contact is solved once, on its even slot.
            if (slot % 2 == 1) continue;
            // The upper tank alone is solved, against the lower one held
            // still. The normal points toward the record's first body; it is
            // turned when the upper tank is the second one, so the upper tank
            // is always pushed away from the lower.
            if (b->position.z > a->position.z) {
                std::swap(a, b);
                normal = Negate(normal);
            }
            immovable = true;
            // After any swap, b is the lower tank, and its friction is used.
            friction = b->mass_properties.friction;
        }
        double speed = 0.0;
        const bool applied = SolveContact(*a, contact.point, normal, friction, *impact.event, pass,
                                          impact.slot_speeds[slot], speed, b, immovable);
        impact.slot_speeds[slot] = speed;
        if (impact.detail != nullptr) {
            Event detail = *impact.event;
            detail.type = event_type::kSolverDetail;
            impact.detail->push_back(detail);
        }
        // At most one slot applies an impulse per call; the remaining slots are not visited until
        // the next call.
        if (applied) return true;
    }
    return false;
}

}  // namespace quarrix::physics
