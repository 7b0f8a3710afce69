// The world operations that change one body between steps: state updates,
// reset, stop, passive, fuel, settings and the lift above the ground.
#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/ground_probe.h"
#include "physics/overlap.h"
#include "physics/sweeps.h"
#include "physics/terrain_contacts.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

constexpr double kSweepDuration = 0.04;      // s: the move of an update is spread over one tick
constexpr float kLaunchChange = 20.0f;       // velocity change along the ground normal that launches
constexpr float kLaunchNormalSpeed = 10.0f;  // and the speed along it afterwards

// Only the parts the update carries are checked; fields it leaves out may hold anything.
bool UpdateIsFinite(const BodyStateUpdate& u) {
    return (!u.has_position || IsFinite(u.position)) && (!u.has_orientation || IsFinite(u.orientation)) &&
           (!u.has_velocity || IsFinite(u.velocity)) && (!u.has_spin || IsFinite(u.spin));
}

// Bodies of the same collision group other than -1 are not tested.
bool Collides(const Body& body, const Body& other) {
    // A body in group -1 is tested against every other body, including others in -1; two bodies
    // that share any other group skip each other.
    return body.collision_group == -1 || other.collision_group != body.collision_group;
}

}  // namespace

const VehicleParameters& World::ParametersForKind(std::uint8_t vehicle_kind) const {
    // Every kind other than Scout, passive included, gets the Tank set.
    return vehicle_kind == kScoutBody ? scout_parameters_ : tank_parameters_;
}

// The collision test of a normal-mode update, on the body whose state holds
// the new values already.
bool World::BlockedAt(std::uint64_t id, const Body& body, const BodyState& backup, const BodyStateUpdate& update) {
    // state already holds the new pose and backup the old one; the sweep runs from backup to
    // state.
    const BodyState& state = body.state;
    if (update.sweep && update.has_position) {
        const Vec3 move = state.position - backup.position;
        // A move shorter than 1e-5 counts as none, so only the overlap tests below apply to it.
        if (LengthSquared(move) > 1e-10f) {
            // The straight path of the centre is cast first, with the body's own id excluded; any
            // hit refuses the update.
            if (CastSegment(backup.position, state.position, id, 0).hit) return true;
            BodyState sweep_state = backup;
            // A speed of 25 times the move over kSweepDuration covers the move exactly once, since
            // 0.04 × 25 = 1.
            sweep_state.velocity = move * 25.0f;
            double toi = 0.0;
            BodyState free_state;
            ContactPoint contact;
            if (SweepAgainstTerrain(sweep_state, body.shape, terrain_, kSweepDuration, toi, free_state, contact)) {
                return true;
            }
            // Other bodies are swept against at their current pose and held still.
            for (const auto& [other_id, other] : bodies_) {
                if (other_id == id || !other->solid || !Collides(body, *other)) continue;
                const TransientBody still{other_id, other->state, &other->shape};
                if (SweepAgainstBody(sweep_state, body.shape, still, kSweepDuration, toi, free_state, contact)) {
                    return true;
                }
            }
        }
    }
    // An update that carries only velocity or spin leaves the pose as it was, so no overlap is
    // tested.
    if (!update.has_position && !update.has_orientation) return false;
    ContactPoint contact;
    // Swept or not, the final pose must not touch the terrain, sit below it, or intersect another
    // solid body it collides with.
    if (FindTerrainContact(state, body.shape, terrain_, contact)) return true;
    if (Body::IsBelowTerrain(state, terrain_)) return true;
    for (const auto& [other_id, other] : bodies_) {
        if (other_id == id || !other->solid || !Collides(body, *other)) continue;
        if (ShapesIntersect(state, body.shape, other->state, other->shape)) return true;
    }
    return false;
}

// Writes the parts the update carries, then either handles it as a reset or tests the new pose and
// restores everything if that pose is blocked. It returns whether the update stuck; an unknown id
// returns false and emits no event.
bool World::ApplyBodyState(std::uint64_t id, const BodyStateUpdate& update) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    BodyState& state = body->state;
    if (!UpdateIsFinite(update)) {
        // A non-finite update leaves the state untouched; the event reports the requested position
        // when one is given.
        Emit(event_type::kStateRefused, id, update.has_position ? update.position : state.position);
        return false;
    }
    // The full copy lets a blocked update restore every field, velocity and spin included.
    const BodyState backup = state;
    if (update.has_position) state.position = update.position;
    if (update.has_orientation) {
        state.orientation = update.orientation;
        state.euler = MatrixToEuler(update.orientation);
    }
    // A reset skips the collision test and ignores any velocity or spin in the update.
    if (update.reset) {
        const bool full = update.has_position && update.has_orientation;
        // A full pose given to a moving body only moves it. Otherwise all motion is zeroed, and
        // with a full pose the body is also put to sleep there, its saved pose set to the new one.
        if (!(full && state.moving)) {
            state.velocity = {};
            state.acceleration = {};
            state.spin = {};
            state.angular_acceleration = {};
            if (full) {
                if (!state.asleep) Emit(event_type::kSleep, id);
                state.saved_position = state.position;
                state.saved_euler = state.euler;
                state.asleep = true;
                state.rest_time = 0.0;
                state.supported = false;
            }
        }
        // Taking the max means an older sequence never lowers the recorded one.
        body->last_applied_input_sequence = std::max(body->last_applied_input_sequence, update.input_sequence);
        Emit(event_type::kStateSet, id);
        return true;
    }
    if (update.has_velocity) state.velocity = update.velocity;
    if (update.has_spin) state.spin = update.spin;
    // Velocity and spin are written before the test, so the restore below undoes them as well.
    const bool blocked = BlockedAt(id, *body, backup, update);
    // The event goes out before the restore, so a refused update reports the position it tried.
    Emit(blocked ? event_type::kStateRefused : event_type::kStateSet, id, state.position);
    if (blocked) {
        state = backup;
        return false;
    }
    // With a mean normal of (0,0,1) and an old z velocity of 0, a new z of 25 gives a change of 25
    // > 20 and a speed of 25 > 10, so the body is marked launched. A new z of 15 fails the change
    // test.
    if (update.has_velocity && !update.has_position && !update.has_orientation) {
        const Vec3& n = body->hover.mean_normal;
        if (Dot(update.velocity - backup.velocity, n) > kLaunchChange && Dot(update.velocity, n) > kLaunchNormalSpeed) {
            body->flight.launched = true;
        }
    }
    body->last_applied_input_sequence = std::max(body->last_applied_input_sequence, update.input_sequence);
    // An accepted non-reset update wakes the body; a reset does not.
    WakeBody(id);
    return true;
}

// Copies the pose, motion, sleep and support fields from given and rebuilds the orientation matrix
// from its Euler angles. Mass properties and the moving, damping, kinematic and frozen flags stay
// as they were. It clears accumulators, queued inputs and flight flags, and it sets the whole
// world's tick and clock, not only this body's.
bool World::ResetBody(std::uint64_t id, const BodyState& given, const ControlValues& controls,
                      std::uint64_t last_applied_input_sequence, std::uint64_t tick, std::uint64_t time_ms) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    BodyState& state = body->state;
    state.position = given.position;
    state.velocity = given.velocity;
    state.euler = given.euler;
    state.spin = given.spin;
    state.acceleration = {};
    state.angular_acceleration = {};
    state.orientation = EulerToMatrix(given.euler);
    state.asleep = given.asleep;
    state.rest_time = given.rest_time;
    state.supported = given.supported;
    state.support_body = given.support_body;
    state.support_position = given.support_position;
    state.support_euler = given.support_euler;
    state.saved_position = state.position;
    state.saved_euler = state.euler;
    body->queued_inputs.clear();
    body->controls = controls;
    body->last_applied_input_sequence = last_applied_input_sequence;
    // A jump held in the given controls stays active.
    body->jump_active = controls.jump != 0.0f;
    body->flight = {};
    tick_ = tick;
    time_ms_ = time_ms;
    Emit(event_type::kStateSet, id, state.position);
    return true;
}

// Zeroes all motion, controls and queued inputs and puts the body to sleep. The sleep event is
// emitted only when the body was awake.
bool World::StopBody(std::uint64_t id) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    BodyState& state = body->state;
    body->controls = {};
    body->queued_inputs.clear();
    state.velocity = {};
    state.acceleration = {};
    state.spin = {};
    state.angular_acceleration = {};
    state.moving = false;
    if (!state.asleep) Emit(event_type::kSleep, id);
    state.asleep = true;
    return true;
}

bool World::MakePassive(std::uint64_t id) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    // A body that is already passive returns true and is left unchanged.
    if (body->vehicle_kind == kPassiveBody) return true;
    // The parameters of the current kind are copied before the kind changes; a set given earlier
    // is kept.
    if (!body->own_parameters) body->own_parameters = ParametersForKind(body->vehicle_kind);
    body->vehicle_kind = kPassiveBody;
    body->controls = {};
    body->queued_inputs.clear();
    body->jet_level = 0.0f;
    body->jump_active = false;
    body->flight = {};
    WakeBody(id);
    return true;
}

bool World::AddFuel(std::uint64_t id, float amount) {
    Body* body = FindBody(id);
    // NaN, zero and negative amounts are refused.
    if (body == nullptr || !(amount > 0.0f)) return false;
    // A negative maximum counts as 0. With cap 100, fuel 95 and amount 10, the fuel becomes 100
    // and the result is true; fuel already at 100 gives false.
    const double cap = std::max(0.0, ParametersForKind(body->vehicle_kind).tuning.maximum_fuel);
    const float old = body->fuel;
    body->fuel = static_cast<float>(std::min(static_cast<double>(old + amount), cap));
    return body->fuel > old;
}

bool World::ConsumeFuel(std::uint64_t id, float amount) {
    Body* body = FindBody(id);
    // The negated test also refuses NaN, and an amount above the fuel is refused whole rather than
    // draining the fuel to zero.
    if (body == nullptr || !(amount >= 0.0f && amount <= body->fuel)) return false;
    body->fuel -= amount;
    return true;
}

std::optional<float> World::GetFuel(std::uint64_t id) const {
    const Body* body = FindBody(id);
    if (body == nullptr) return std::nullopt;
    return body->fuel;
}

bool World::SetCollisionGroup(std::uint64_t id, std::int32_t group) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    body->collision_group = group;
    return true;
}

bool World::SetSupportJets(std::uint64_t id, const SupportJetSet& jets) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    body->support_jets = jets;
    // Only the first jets.size() hover slots are written; any others keep their values.
    for (std::size_t k = 0; k < jets.size(); ++k) {
        body->hover.jet_positions[k] = jets[k].position;
        body->hover.jet_directions[k] = jets[k].direction;
    }
    return true;
}

bool World::SetZoomed(std::uint64_t id, bool zoomed) {
    Body* body = FindBody(id);
    // Passive bodies cannot zoom.
    if (body == nullptr || (body->vehicle_kind != kTankBody && body->vehicle_kind != kScoutBody)) return false;
    body->zoomed = zoomed;
    return true;
}

bool World::SetVehicleParameters(std::uint64_t id, std::uint8_t vehicle_kind, const VehicleParameters& parameters) {
    Body* body = FindBody(id);
    // The kind given must match the body's current kind and be Tank or Scout.
    if (body == nullptr || vehicle_kind != body->vehicle_kind) return false;
    if (vehicle_kind != kTankBody && vehicle_kind != kScoutBody) return false;
    body->own_parameters = parameters;
    const VehicleTuning& t = parameters.tuning;
    // Mass and inertia are recomputed from the shape and tuning and then copied into the live
    // state; friction and linear drag depend on whether the jets are on.
    body->base_mass_properties = BoxMassProperties(body->shape, t.density, t.friction, t.linear_drag, t.angular_drag);
    const MassProperties& base = body->base_mass_properties;
    MassProperties& mass = body->state.mass_properties;
    mass.mass = base.mass;
    mass.inertia_x = base.inertia_x;
    mass.inertia_y = base.inertia_y;
    mass.inertia_z = base.inertia_z;
    mass.angular_drag = base.angular_drag;
    if (body->jet_level == 0.0f) {
        mass.friction = base.friction;
        // With damping_scale 0.5, the drag is 1 while the jets are off; with the jets on,
        // jet_response 3 and a base drag of 1 give 2.
        mass.linear_drag = 2.0f * parameters.damping_scale;
    } else {
        mass.friction = t.active_jet_friction;
        mass.linear_drag = static_cast<float>((t.jet_response + base.linear_drag) * parameters.damping_scale);
    }
    // The fuel is clipped to the new maximum, with a negative maximum counting as 0.
    body->fuel = static_cast<float>(std::min(static_cast<double>(body->fuel), std::max(0.0, t.maximum_fuel)));
    return true;
}

// Raises the body so that no vertex sits below the terrain and, for a vehicle, each jet sits at
// least its hover height above it. It then pushes the body up out of any static solid body it
// overlaps. Only z changes. It returns the total rise, or nothing for an unknown body or invalid
// terrain.
std::optional<float> World::LiftAboveGround(std::uint64_t id) {
    Body* body = FindBody(id);
    if (body == nullptr || !terrain_.IsValid()) return std::nullopt;
    BodyState& state = body->state;
    const Mat3& m = state.orientation;
    auto surface = [&](const Vec3& p) { return terrain_.Sample(p.x, p.y).height; };
    auto world_point = [&](const Vec3& local) { return m.Transform(local) + state.position; };
    float lift = 0.0f;
    if (body->shape.vertices.empty()) {
        // A body without vertices uses its position as its only point.
        lift = std::max(0.0f, surface(state.position) - state.position.z);
    } else {
        for (const Vec3& v : body->shape.vertices) {
            const Vec3 w = world_point(v);
            lift = std::max(lift, surface(w) - w.z);
        }
    }
    const bool vehicle = body->vehicle_kind != kPassiveBody;
    float hover = 0.0f;
    if (vehicle) {
        const VehicleParameters& parameters =
            body->own_parameters ? *body->own_parameters : ParametersForKind(body->vehicle_kind);
        // A maximum_altitude of 4 and a jet_level of 0.5 give a hover height of 2.
        hover = static_cast<float>(std::max(0.0, parameters.tuning.maximum_altitude * body->jet_level));
        for (const SupportJet& jet : body->support_jets) {
            const Vec3 w = world_point(jet.position);
            lift = std::max(lift, hover + surface(w) - w.z);
        }
    }
    // The body is only ever raised, never lowered.
    lift = std::max(lift, 0.0f);
    state.position.z += lift;
    if (!vehicle) return lift;
    constexpr float kHigh = std::numeric_limits<float>::max();
    for (const auto& [other_id, other] : bodies_) {
        // Only static solid bodies are pushed out of.
        if (other_id == id || !other->solid || !other->is_static) continue;
        ContactPoint contact;
        // The pose tested already includes the terrain lift and any extras from earlier bodies.
        if (!FindPairOverlap(state, body->shape, other->state, other->shape, contact)) continue;
        const ColliderSnapshot entry{other_id, other->state, &other->shape, nullptr};
        float extra = 0.0f;
        Vec3 ground, normal;
        // Each probe starts at the top of the float range and looks down at the other body. Points
        // get 0.01 of clearance and jets get the hover height.
        if (ProbeBodyBelow({state.position.x, state.position.y, kHigh}, entry, ground, normal)) {
            extra = std::max(0.0f, ground.z + 0.01f - state.position.z);
        }
        for (const Vec3& v : body->shape.vertices) {
            const Vec3 w = world_point(v);
            if (ProbeBodyBelow({w.x, w.y, kHigh}, entry, ground, normal))
                extra = std::max(extra, ground.z + 0.01f - w.z);
        }
        for (const SupportJet& jet : body->support_jets) {
            const Vec3 w = world_point(jet.position);
            if (ProbeBodyBelow({w.x, w.y, kHigh}, entry, ground, normal))
                extra = std::max(extra, ground.z + hover - w.z);
        }
        // Each body's extra is added at once, so the next overlap test sees the raised pose.
        state.position.z += extra;
        lift += extra;
    }
    return lift;
}

}  // namespace quarrix::physics
