/*
 * Owns the simulation world: bodies in a map keyed by id, the terrain, the two vehicle parameter
 * sets and a queue of events. AddBody, RemoveBody and ReplaceTerrain each advance the sweep memo
 * epoch when memos are on. Waking a body spreads to the bodies resting on it. Snapshot and
 * SaveRuntimeState copy bodies in map order, and RestoreRuntimeState needs that same order back.
 * Emit stamps events with the current tick, and TakeEvents drains them.
 */
#include "physics/world.h"

#include <utility>

#include "physics/sweep_memo.h"

namespace quarrix::physics {

World::World(VehicleDefaults defaults, Terrain terrain)
    : tank_parameters_(std::move(defaults.tank)),
      scout_parameters_(std::move(defaults.scout)),
      physics_version_(std::move(defaults.physics_version)),
      parameter_set_id_(std::move(defaults.parameter_set_id)),
      terrain_(std::move(terrain)) {}

World::~World() = default;

void World::ReplaceTerrain(Terrain terrain) {
    terrain_ = std::move(terrain);
    // Advancing the epoch marks whatever the memos kept as from before this terrain; the per-body
    // memo entries themselves stay.
    ForgetSweeps();
}

void World::SetSweepMemo(bool on) {
    // Turning memos on keeps any that are already present. Turning them off frees them, so a later
    // turn-on starts from an empty SweepMemos.
    if (on && !sweep_memos_) sweep_memos_ = std::make_unique<SweepMemos>();
    if (!on) sweep_memos_.reset();
}

void World::ForgetSweeps() {
    // Does nothing while memos are off.
    if (sweep_memos_) ++sweep_memos_->epoch;
}

bool World::AddBody(BodyDescription description) {
    // Id 0 and an id already present are refused before anything is built, which leaves the world
    // unchanged.
    if (description.id == 0 || bodies_.count(description.id) != 0) return false;
    auto body = std::make_unique<Body>();
    body->state = description.state;
    body->state.saved_position = body->state.position;
    body->state.saved_euler = body->state.euler;
    // The override, when present, becomes the live mass. The base is kept apart and is what
    // Snapshot reports.
    body->state.mass_properties = description.mass_properties_override.value_or(description.base_mass_properties);
    body->base_mass_properties = description.base_mass_properties;

    body->shape = std::move(description.shape);
    CollisionShape& shape = body->shape;
    // Bounds and radius are formed from the vertices only when the radius is 0, so a shape given
    // with a non-zero radius keeps the min and max it came with.
    if (!shape.vertices.empty() && shape.radius == 0.0f) {
        shape.min = shape.max = shape.vertices.front();
        for (const Vec3& v : shape.vertices) {
            shape.min = ComponentMin(shape.min, v);
            shape.max = ComponentMax(shape.max, v);
        }
        shape.radius = shape.BoundingRadius();
    }
    ComputeMeshQuality(*body);

    body->support_jets = description.support_jets;
    // Support jet k fills slot k of the hover jet arrays.
    for (std::size_t k = 0; k < body->support_jets.size(); ++k) {
        body->hover.jet_positions[k] = body->support_jets[k].position;
        body->hover.jet_directions[k] = body->support_jets[k].direction;
    }
    body->fuel = description.fuel;
    body->jet_level = description.jet_level;
    body->controls = description.controls;
    body->last_applied_input_sequence = description.last_applied_input_sequence;
    body->is_static = description.is_static;
    body->vehicle_kind = description.vehicle_kind;
    body->solid = description.solid;
    bodies_.emplace(description.id, std::move(body));
    ForgetSweeps();
    return true;
}

bool World::RemoveBody(std::uint64_t id) {
    auto found = bodies_.find(id);
    if (found == bodies_.end()) return false;
    // Bodies resting on this one are woken and lose their supported flag, so none stays supported
    // by an id that is gone.
    WakeRestingOn(id);
    bodies_.erase(found);
    if (sweep_memos_) sweep_memos_->bodies.erase(id);
    // The kept overlap answers name shapes by address: a body added later may
    // take the address of this one's shape.
    for (auto& entry : bodies_) entry.second->overlap_answers = {};
    ForgetSweeps();
    return true;
}

Body* World::FindBody(std::uint64_t id) {
    auto found = bodies_.find(id);
    return found == bodies_.end() ? nullptr : found->second.get();
}

const Body* World::FindBody(std::uint64_t id) const {
    auto found = bodies_.find(id);
    return found == bodies_.end() ? nullptr : found->second.get();
}

void World::WakeBody(std::uint64_t id) {
    Body* body = FindBody(id);
    // Unknown ids and static bodies are ignored. The rest timer, support flag and saved pose are
    // reset on every call, but kWake is emitted only when the body was asleep.
    if (body == nullptr || body->is_static) return;
    BodyState& state = body->state;
    const bool was_asleep = state.asleep;
    state.asleep = false;
    state.rest_time = 0.0;
    state.supported = false;
    state.saved_position = state.position;
    state.saved_euler = state.euler;
    if (was_asleep) Emit(event_type::kWake, id);
    WakeRestingOn(id);
}

// Wakes, in ascending id order, every other body supported by `id`. A woken
// body loses its supported flag before its own visit, so chains end.
void World::WakeRestingOn(std::uint64_t id) {
    for (const auto& [other_id, other] : bodies_) {
        if (other_id != id && other->state.supported && other->state.support_body == id) WakeBody(other_id);
    }
}

bool World::QueueInput(std::uint64_t id, const ControlInput& input) {
    Body* body = FindBody(id);
    if (body == nullptr) return false;
    if (body->vehicle_kind != kTankBody && body->vehicle_kind != kScoutBody) return false;
    if (body->is_static) return false;
    // Only inputs newer than the last applied one and not already queued are taken. They are
    // appended in arrival order, not sorted. Example: with last applied 5 and 7 queued, 6 is taken
    // and placed after 7, while 5 and 7 are refused.
    if (input.sequence <= body->last_applied_input_sequence) return false;
    for (const ControlInput& queued : body->queued_inputs) {
        if (queued.sequence == input.sequence) return false;
    }
    body->queued_inputs.push_back(input);
    return true;
}

std::vector<Event> World::TakeEvents() {
    // Hands over the pending events and leaves the queue empty.
    return std::exchange(events_, {});
}

WorldSnapshot World::Snapshot() const {
    WorldSnapshot snapshot{tick_, physics_version_, parameter_set_id_, terrain_.name, {}};
    snapshot.bodies.reserve(bodies_.size());
    for (const auto& [id, body] : bodies_) {
        snapshot.bodies.push_back({id, body->state, body->base_mass_properties, body->fuel, body->jet_level,
                                   body->controls, body->is_static, body->vehicle_kind, body->solid,
                                   body->last_applied_input_sequence, body->last_contact_tick});
    }
    return snapshot;
}

WorldRuntimeState World::SaveRuntimeState() const {
    WorldRuntimeState saved{tick_, time_ms_, contact_rotation_counter_, {}};
    saved.bodies.reserve(bodies_.size());
    for (const auto& [id, body] : bodies_) {
        saved.bodies.push_back({id, body->state, body->shape_cache, body->hover, body->zoomed, body->flight,
                                body->filtered_yaw_torque, body->fuel, body->jet_level, body->controls,
                                body->queued_inputs, body->last_applied_input_sequence, body->last_contact_tick,
                                body->jump_active});
    }
    return saved;
}

bool World::RestoreRuntimeState(const WorldRuntimeState& saved) {
    // The ids are checked against the map in order before anything is written, so a mismatch
    // returns false with the world untouched. Events, shapes, sweep memos and the fields fixed at
    // AddBody (kind, static, solid) are not restored.
    if (saved.bodies.size() != bodies_.size()) return false;
    auto it = bodies_.begin();
    for (const BodyRuntimeState& body : saved.bodies) {
        if (it->first != body.id) return false;
        ++it;
    }
    tick_ = saved.tick;
    time_ms_ = saved.time_ms;
    contact_rotation_counter_ = saved.contact_rotation_counter;
    it = bodies_.begin();
    for (const BodyRuntimeState& saved_body : saved.bodies) {
        Body& body = *(it++)->second;
        body.state = saved_body.state;
        body.shape_cache = saved_body.shape_cache;
        body.hover = saved_body.hover;
        body.zoomed = saved_body.zoomed;
        body.flight = saved_body.flight;
        body.filtered_yaw_torque = saved_body.filtered_yaw_torque;
        body.fuel = saved_body.fuel;
        body.jet_level = saved_body.jet_level;
        body.controls = saved_body.controls;
        body.queued_inputs = saved_body.queued_inputs;
        body.last_applied_input_sequence = saved_body.last_applied_input_sequence;
        body.last_contact_tick = saved_body.last_contact_tick;
        body.jump_active = saved_body.jump_active;
    }
    return true;
}

void World::Emit(std::uint8_t type, std::uint64_t body, const Vec3& point) {
    Event event;
    event.type = type;
    // Each event carries the tick at which it was emitted.
    event.tick = tick_;
    event.body = body;
    event.point = point;
    events_.push_back(event);
}

}  // namespace quarrix::physics
