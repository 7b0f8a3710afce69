// World::Step: one fixed tick of the whole world. The phases run in a fixed
// order, each over the bodies in ascending id order: validation, step begin,
// wake pass, collider snapshots, controls and forces, integration with
// collisions, contact bookkeeping, sleep pass, step end. Wake chains, the
// first support found, impact order and event order all depend on it.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "physics/ground_probe.h"
#include "physics/impact_pass.h"
#include "physics/pair_contacts.h"
#include "physics/sweep_memo.h"
#include "physics/terrain_contacts.h"
#include "physics/vehicle_forces.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

// A pose change of a supporting body smaller than this (squared, in world
// units or radians) leaves what rests on it asleep.
constexpr double kSupportMoved = 1e-8;
// Accumulators whose six components square-sum above this drive a body.
constexpr double kDriven = 0.001;
// The support probe looks this far below the body.
constexpr float kSupportProbeDepth = 0.15f;
// Seconds of rest (at a short step) before a quiet object falls asleep.
constexpr double kRestBeforeSleep = 0.48;

double SquaredDistance(const Vec3& a, const Vec3& b) {
    const double x = static_cast<double>(a.x) - b.x;
    const double y = static_cast<double>(a.y) - b.y;
    const double z = static_cast<double>(a.z) - b.z;
    return x * x + y * y + z * z;
}

double AccumulatorSquares(const BodyState& s) {
    double sum = 0.0;
    for (const Vec3* v : {&s.acceleration, &s.angular_acceleration}) {
        sum += static_cast<double>(v->x) * v->x + static_cast<double>(v->y) * v->y + static_cast<double>(v->z) * v->z;
    }
    return sum;
}

bool IsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool IsVehicle(const Body& body) {
    return body.vehicle_kind == kTankBody || body.vehicle_kind == kScoutBody;
}

void ClearAccumulators(BodyState& state) {
    state.acceleration = {};
    state.angular_acceleration = {};
}

// How much of the quiet tests a step of dt seconds counts: fully up to
// 40 ms, not at all beyond 200 ms, linearly in 1/dt between.
double QuietWeight(double dt) {
    if (dt < 0.04) return 1.0;
    if (dt > 0.2) return 0.0;
    return (1.0 / dt - 5.0) / 20.0;
}

// Whether an object moved and turned so little since the last step, and
// moves so slowly, that it may be resting.
bool IsQuiet(const BodyState& s, float bounding_radius, double w) {
    if (s.moving) return false;
    const double tol = s.sleep_tolerance;
    const Vec3 d = s.position - s.saved_position;
    const double shift = (static_cast<double>(std::fabs(d.x)) + std::fabs(d.y) + std::fabs(d.z)) * w;
    if (!(shift < tol + 0.03)) return false;
    const Vec3 x_axis{1.0f, 0.0f, 0.0f};
    const float alignment = Dot(RotateByEuler(x_axis, s.euler), RotateByEuler(x_axis, s.saved_euler));
    if (!(std::fabs(1.0 - alignment) * w < tol / 100.0 + 0.006)) return false;
    const double speed = static_cast<double>(Length(s.spin)) * bounding_radius + Length(s.velocity);
    return speed * w < tol * 1.4 + 1.3;
}

}  // namespace

bool World::Step(std::uint64_t tick, std::uint32_t duration_ms, std::vector<TransientBody> transients) {
    // 1. Validation: nothing changes when the step is refused.
    if (tick < tick_) return false;
    std::set<std::uint64_t> transient_ids;
    for (const TransientBody& t : transients) {
        if (t.id == 0 || t.shape == nullptr || bodies_.count(t.id) != 0 || !transient_ids.insert(t.id).second) {
            return false;
        }
    }
    const double dt = duration_ms / 1000.0;
    const auto duration_value = static_cast<std::int32_t>(duration_ms);

    // 2. Step begin.
    tick_ = tick;
    Emit(event_type::kStepBegin, 0);
    events_.back().value = duration_value;

    // 3. Wake pass: first what rests on a body that went away or moved, then
    // sleepers that something pushed or set in motion.
    for (const auto& [id, body] : bodies_) {
        const BodyState& s = body->state;
        if (!s.asleep || !s.supported || s.support_body == 0) continue;
        const Body* support = FindBody(s.support_body);
        if (support == nullptr || !support->solid ||
            SquaredDistance(support->state.position, s.support_position) > kSupportMoved ||
            SquaredDistance(support->state.euler, s.support_euler) > kSupportMoved) {
            WakeBody(id);
        }
    }
    for (const auto& [id, body] : bodies_) {
        const BodyState& s = body->state;
        if (s.asleep && (AccumulatorSquares(s) > kDriven || !IsZero(s.velocity) || !IsZero(s.spin))) WakeBody(id);
    }

    // 4. Snapshots of the solid bodies as they are now.
    std::vector<ColliderSnapshot> colliders;
    std::vector<ObstacleSnapshot> obstacles;
    colliders.reserve(bodies_.size());
    for (const auto& [id, body] : bodies_) {
        if (!body->solid) continue;
        colliders.push_back({id, body->state, &body->shape, &body->shape_cache});
        if (body->is_static) {
            obstacles.push_back(
                {id, body->state, &body->shape, body->state.mass_properties.friction, body->collision_group});
        }
    }
    const ColliderIndex collider_index(colliders);

    // 5. Controls and forces.
    for (const auto& [id, body_pointer] : bodies_) {
        Body& body = *body_pointer;
        BodyState& s = body.state;
        if (body.is_static) {
            ClearAccumulators(s);
            continue;
        }
        const ControlSample sample = SampleControlInputs(body.queued_inputs, body.controls,
                                                         body.last_applied_input_sequence, tick, time_ms_, duration_ms);
        Event controls;
        controls.type = event_type::kControls;
        controls.tick = tick;
        controls.body = id;
        controls.value = duration_value;
        controls.point = {sample.tilt, sample.roll, 0.0f};
        controls.value_vector = {sample.move, sample.strafe, sample.turn};
        controls.scalar0 = sample.jet;
        controls.scalar1 = static_cast<double>(body.last_applied_input_sequence);
        events_.push_back(controls);

        const VehicleParameters& parameters = body.own_parameters ? *body.own_parameters
                                              : body.vehicle_kind == kScoutBody ? scout_parameters_
                                                                                 : tank_parameters_;
        const bool steered = sample.jet != 0.0f || sample.move != 0.0f || sample.strafe != 0.0f ||
                             sample.turn != 0.0f || sample.tilt != 0.0f || sample.roll != 0.0f || sample.jump_pressed;
        if (s.asleep && steered) WakeBody(id);
        if (body.solid && IsVehicle(body) && !s.asleep) {
            const VehicleForceContext context{tank_parameters_, terrain_, colliders,      events_, tick,
                                              duration_ms,      dt,       &collider_index};
            ApplyVehicleForces(body, sample, parameters, id, context);
        }
        s.moving = AccumulatorSquares(s) > kDriven;
        if (s.asleep && s.moving) WakeBody(id);
        if (!s.asleep) s.acceleration.z = static_cast<float>(s.acceleration.z - parameters.tuning.gravity);
        if (body.solid && IsVehicle(body)) {
            const double regenerated = body.fuel + std::max(0.0, parameters.tuning.fuel_regeneration) * dt;
            body.fuel = static_cast<float>(std::clamp(regenerated, 0.0, std::max(0.0, parameters.tuning.maximum_fuel)));
        }
    }

    // 6. The participants of the integration: every body that can move, the
    // solid static ones as obstacles, then the step's transient bodies.
    std::vector<StepMotion> motions;
    motions.reserve(bodies_.size() + transients.size());
    int moving_records = 0;
    for (const auto& [id, body] : bodies_) {
        if (body->is_static && !body->solid) continue;
        StepMotion& m = motions.emplace_back();  // in place: a record's caches are large
        m.id = id;
        m.state = &body->state;
        m.shape = &body->shape;
        m.moving = !body->is_static;
        m.radius = body->shape_cache.bounding_radius;
        m.collision_group = body->collision_group;
        m.kept_overlaps = &body->overlap_answers;
        if (sweep_memos_) {
            SweepMemo& memo = sweep_memos_->bodies[id];
            memo.BeginStep(sweep_memos_->epoch);
            m.memo = &memo;
        }
        if (m.moving) ++moving_records;
    }
    for (TransientBody& t : transients) {
        StepMotion& m = motions.emplace_back();
        m.id = t.id;
        m.state = &t.state;
        m.shape = t.shape;
        m.radius = t.shape->BoundingRadius();
    }

    // 7. Integration: the impact-scheduled pass whenever bodies can meet
    // each other, else each awake body alone against the terrain and the
    // static obstacles.
    const std::size_t first_new_event = events_.size();
    if ((moving_records > 1 || pair_filter || !transients.empty()) && dt > 0.0) {
        RunImpactPass(motions, terrain_, dt, tick, duration_ms, events_, detailed_trace_, contact_rotation_counter_,
                      pair_filter);
    } else {
        std::vector<ObstacleSnapshot> grouped;
        for (const StepMotion& m : motions) {
            if (!m.moving || m.state->asleep) continue;
            const bool grouped_out =
                m.collision_group != -1 && std::any_of(obstacles.begin(), obstacles.end(), [&](const auto& o) {
                    return o.collision_group == m.collision_group;
                });
            if (grouped_out) {
                grouped.clear();
                std::copy_if(obstacles.begin(), obstacles.end(), std::back_inserter(grouped),
                             [&](const auto& o) { return o.collision_group != m.collision_group; });
            }
            IntegrateWithCollisions(*m.state, *m.shape, terrain_, grouped_out ? grouped : obstacles, dt, m.id, tick,
                                    duration_ms, events_, detailed_trace_, contact_rotation_counter_);
        }
    }

    // 8. Contact bookkeeping.
    for (std::size_t k = first_new_event; k < events_.size(); ++k) {
        const Event& e = events_[k];
        if (e.type != event_type::kContact) continue;
        for (std::uint64_t touched : {e.body, e.other}) {
            if (Body* body = FindBody(touched)) body->last_contact_tick = tick;
        }
    }

    // 9. Sleep pass. Only objects fall asleep here; vehicles sleep only when
    // stopped.
    const double w = QuietWeight(dt);
    for (const auto& [id, body_pointer] : bodies_) {
        Body& body = *body_pointer;
        BodyState& s = body.state;
        ClearAccumulators(s);
        if (!(dt > 0.0) || body.is_static || s.asleep || body.vehicle_kind != kPassiveBody) continue;
        const bool quiet = IsQuiet(s, body.shape_cache.bounding_radius, w);

        BodyState probe = s;
        probe.position.z -= kSupportProbeDepth;
        ContactPoint contact;
        if (FindTerrainContact(probe, body.shape, terrain_, contact)) {
            s.supported = true;
            s.support_body = 0;
        } else {
            s.supported = false;
            s.support_body = 0;
            std::vector<ContactPoint> found;
            for (const StepMotion& m : motions) {
                if (m.id == id || m.state->position.z > s.position.z || m.filter_stopped) continue;
                const Body* other = FindBody(m.id);
                if (other != nullptr && !other->solid) continue;
                if (pair_filter && pair_filter(id, m.id) != PairContactResponse::kNormalContact) continue;
                found.clear();
                if (!CollectPairContacts(probe, body.shape, *m.state, *m.shape, true, found)) continue;
                s.supported = true;
                s.support_body = m.id;
                s.support_position = m.state->position;
                s.support_euler = m.state->euler;
                break;
            }
        }

        s.rest_time = quiet && s.supported ? s.rest_time + dt : 0.0;
        s.saved_position = s.position;
        s.saved_euler = s.euler;
        if (quiet && s.supported && s.rest_time > w * kRestBeforeSleep) StopBody(id);
    }

    // 10. Step end.
    time_ms_ += duration_ms;
    Emit(event_type::kStepEnd, 0);
    events_.back().value = duration_value;
    return true;
}

}  // namespace quarrix::physics
