/*
 * Predicts the player's own vehicle on a physics World. The owner body steps ahead at the record's
 * tick rate with the recorded inputs, while every other mirrored entity is re-placed each step as
 * a remote body at its tracked pose. When the server's update for the owner arrives,
 * ReconcileOwner rewinds the owner to the server state at that tick, drops the acknowledged
 * inputs, replays the rest and carries the visible difference as a fading correction. The session
 * feeds inputs through RecordInput, the entity table through SetEntities and time through Advance.
 * CreateOwnerBody must come before any owner operation, and DropOwner clears history, inputs and
 * corrections together. Step records each owner state by tick in state_history_, which
 * reconciliation compares against and cuts back.
 */
#include "session/prediction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "data/collision_shape_pack.h"
#include "data/map_collision_shapes.h"
#include "data/terrain_heightfield.h"
#include "physics/vector_math.h"
#include "session/prediction_seam.h"
#include "session/sequence.h"
#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

using physics::ToVec3;

// Indices of texts fetched through ProtectedTextString, used as exception messages and terrain
// names.
constexpr std::uint32_t kTerrainNameText = 398;
constexpr std::uint32_t kNotTheOwnerText = 399;
constexpr std::uint32_t kParametersRefusedText = 400;
constexpr std::uint32_t kOwnerBodyRefusedText = 401;
constexpr std::uint32_t kPassiveRefusedText = 402;
constexpr std::uint32_t kNoOwnerBodyText = 403;
constexpr std::uint32_t kPlaceRefusedText = 404;
constexpr std::uint32_t kMotionRefusedText = 405;
constexpr std::uint32_t kMoveRefusedText = 406;
constexpr std::uint32_t kRemoteBodyRefusedText = 407;
constexpr std::uint32_t kInputRefusedText = 408;
constexpr std::uint32_t kResetRefusedText = 409;
constexpr std::uint32_t kEditedTerrainText = 457;

// Unit kinds compared by name in contact handling, body signatures and the cargo pair filter.
constexpr std::int32_t kCargoKind = 19;
constexpr std::int32_t kUplinkKind = 20;
constexpr std::int32_t kShieldKind = 28;

namespace protocol = server::protocol;
// An owner record that has none of these bits carries no motion, and ReconcileOwner ignores it.
constexpr std::uint32_t kOwnerMotionBits =
    protocol::kEntityPosition | protocol::kEntityVelocity | protocol::kEntityOrientation | protocol::kEntitySpin;
// Update groups of the entity's group sequences, by field-mask bit (index n is bit 1 << n).
constexpr std::size_t kPositionGroup = 1;
constexpr std::size_t kVelocityGroup = 2;
constexpr std::size_t kOrientationGroup = 3;
constexpr std::size_t kSpinGroup = 4;
// A replayed owner runs at most this many ticks past the update's tick, and a
// known server tick at most this far ahead is caught up before reconciling.
constexpr std::uint64_t kMaxReplayTicks = 12;
// A correction longer than 50 units (squared: 2500) is shown at once.
constexpr double kJumpDistanceSquared = 2500.0;
// The tolerance window's slack around the server's value.
constexpr double kToleranceSlack = 0.00001;

// Density, friction, linear drag, angular drag and the static flag of the
// bodies that are not vehicles, by unit kind.
struct Material {
    float density;
    float friction;
    float linear_drag;
    float angular_drag;
    bool is_static;
};

// Any kind without its own case gets the last row, which is static.
Material MaterialOf(std::int32_t kind) {
    switch (kind) {
        case 13: return {20000.0f, 0.1f, 0.3f, 0.0f, false};
        case 19: return {2000.0f, 0.4f, 1.5f, 2.0f, false};
        case 20: return {10000.0f, 0.2f, 0.5f, 0.5f, false};
        case 25: return {15000.0f, 0.4f, 0.1f, 1.0f, true};
        case 26:
        case 27: return {7000.0f, 0.8f, 2.0f, 2.0f, true};
        case 29: return {30000.0f, 0.4f, 0.2f, 1.0f, false};
        case 30: return {4500.0f, 0.4f, 0.2f, 1.0f, false};
        case 33:
        case 35: return {10000.0f, 0.4f, 0.1f, 1.5f, true};
        default: return {10000.0f, 0.4f, 0.1f, 1.0f, true};
    }
}

// Unit kinds that get a body in the prediction.
bool IsMirroredKind(std::int32_t kind) {
    // Other kinds get no body, so the owner never collides with them.
    switch (kind) {
        case 0: case 1: case 3: case 13: case 19: case 20: case 25: case 26: case 27:
        case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35: return true;
        default: return false;
    }
}

// The four support-jet rows of the record for a class and team.
physics::SupportJetSet JetRows(const net::PhysicsSessionRecord& record, bool scout, bool team_two) {
    // The rows are taken in blocks of four. Example: a scout of team 2 uses rows 12 to 15, and a
    // tank of team 1 uses rows 0 to 3.
    const std::size_t first = (scout ? 8u : 0u) + (team_two ? 4u : 0u);
    physics::SupportJetSet rows;
    for (std::size_t i = 0; i < 4; ++i) rows[i] = record.support_jets[first + i];
    return rows;
}

std::int32_t SignatureOf(const EntityFields& entity) {
    // Example: team 2 with 3 stacked shields gives 32. Any change in the signature makes
    // SyncRemotes rebuild the body.
    return entity.definition_team + (entity.unit_kind == kShieldKind ? 10 * entity.StackCount() : 0);
}

physics::VehicleDefaults DefaultsOf(const net::PhysicsSessionRecord& record) {
    return record.defaults;
}

double Distance(const physics::Vec3& a, const physics::Vec3& b) {
    // The differences are taken in double so that large coordinates keep their precision.
    const double dx = double{a.x} - b.x, dy = double{a.y} - b.y, dz = double{a.z} - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The orientation of a quaternion, in matrix and Euler angles.
void Orient(physics::BodyState& state, const Quaternion& q) {
    // The Euler angles are derived from the matrix, so the two stay consistent.
    state.orientation = MatrixFromQuaternion(q);
    state.euler = physics::MatrixToEuler(state.orientation);
}

// A body placed at a pose (the matrix of those Euler angles), with that
// motion and no acceleration; unsupported, its rest time 0.
void PlaceBody(const physics::Vec3& position, const physics::Vec3& euler, const physics::Mat3& orientation,
               const physics::Vec3& velocity, const physics::Vec3& spin, bool asleep, physics::BodyState& state) {
    state.position = position;
    state.euler = euler;
    state.orientation = orientation;
    state.velocity = velocity;
    state.spin = spin;
    // Accelerations, rest time and support are cleared, so the placed body starts with no
    // carried-over contact state.
    state.acceleration = {};
    state.angular_acceleration = {};
    state.asleep = asleep;
    state.rest_time = 0.0;
    state.supported = false;
}

}  // namespace

void BodyStateFromEntity(const EntityFields& entity, physics::BodyState& state) {
    // A docked entity's body is placed asleep.
    const physics::Vec3 euler = ToVec3(entity.orientation);
    PlaceBody(ToVec3(entity.position), euler, physics::EulerToMatrix(euler), ToVec3(entity.velocity),
              ToVec3(entity.spin), entity.docked, state);
}

Prediction::Prediction(const assets::WorldAssets& world, std::filesystem::path data_folder,
                       const net::PhysicsSessionRecord& record, bool mod_physics, const BomberTuning& bomber,
                       const CoastTuning& coast)
    : physics::World(DefaultsOf(record),
                     assets::BuildTerrainHeightfield(world.land, ProtectedTextString(kTerrainNameText))),
      data_folder_(std::move(data_folder)),
      record_(record),
      bomber_(bomber),
      coast_(coast),
      mod_physics_(mod_physics) {
    // Every step re-poses the remote bodies from the entity table, and an
    // owner update replays steps with the table unchanged: the remotes meet
    // the same sweeps again and again.
    SetSweepMemo(true);
    // The map's static collision bodies join the world once the base World exists.
    AddMapCollision(*this, world);
}

// --- What the session gives it ------------------------------------------------

void Prediction::RecordInput(const InputRecord& record) {
    // A passive owner takes no inputs. A sequence no higher than the highest seen is dropped, so
    // duplicates and late arrivals are lost. The history keeps the newest kMaxHistory records.
    if (owner_passive_ || record.control_sequence <= highest_control_sequence_) return;
    highest_control_sequence_ = record.control_sequence;
    latest_controls_ = record.axes;
    input_history_.push_back(record);
    while (input_history_.size() > kMaxHistory) input_history_.pop_front();
}

void Prediction::SetTuning(const BomberTuning& bomber, const CoastTuning& coast, const Entity* owner) {
    bomber_ = bomber;
    coast_ = coast;
    // This can throw a logic_error when an active owner exists and the given entity is not that
    // owner.
    PushVehicleParameters(record_, owner);
}

// --- Bodies and parameters ------------------------------------------------------

physics::BodyDescription Prediction::DescribeEntityBody(const EntityFields& entity, bool owner) {
    physics::BodyDescription d;
    d.id = static_cast<std::uint32_t>(entity.id);
    BodyStateFromEntity(entity, d.state);
    d.state.unit_kind = entity.unit_kind;
    const std::string name = EntityShapeName(entity);
    // Shapes are cached by name and loaded from disk once; shape_loads_ counts those loads.
    auto cached = shape_cache_.find(name);
    if (cached == shape_cache_.end()) {
        cached = shape_cache_.emplace(name, LoadCollisionShapes(data_folder_, name)).first;
        ++shape_loads_;
    }
    d.shape = cached->second;
    // Bodies are static by default; only vehicles and the materials below that are not static
    // move.
    d.is_static = true;
    if (IsVehicleKind(entity.unit_kind)) {
        const bool scout = entity.unit_kind == 1;
        const physics::VehicleTuning& t = (scout ? record_.defaults.scout : record_.defaults.tank).tuning;
        d.base_mass_properties = physics::BoxMassProperties(d.shape, t.density, t.friction, t.linear_drag,
                                                            t.angular_drag);
        d.is_static = false;
        // Fuel is the class maximum times the entity's energy fraction.
        d.fuel = static_cast<float>(t.maximum_fuel * entity.energy);
        d.jet_level = record_.initial_jet[scout ? 1 : 0];
        d.controls.jet = d.jet_level;
        d.support_jets = JetRows(record_, scout, entity.definition_team == 2);
        // Only the owner is given a vehicle kind; remote vehicles stay plain dynamic bodies.
        if (owner) d.vehicle_kind = scout ? physics::kScoutBody : physics::kTankBody;
    } else {
        const Material m = MaterialOf(entity.unit_kind);
        d.base_mass_properties =
            physics::BoxMassProperties(d.shape, m.density, m.friction, m.linear_drag, m.angular_drag);
        d.is_static = m.is_static;
        // Kinds 29 and 30 start frozen.
        d.state.frozen = entity.unit_kind == 29 || entity.unit_kind == 30;
    }
    return d;
}

void Prediction::CreateOwnerBody(const Entity& entity, float energy_fraction, std::uint64_t now) {
    // The previous owner and any remote mirror under this entity's id (SyncRemotes adds remotes
    // under that id) are removed before the owner is added.
    DropOwner();
    RemoveBody(static_cast<std::uint32_t>(entity.id));
    remotes_.erase(entity.id);

    physics::BodyDescription d = DescribeEntityBody(entity, true);
    owner_kind_ = entity.unit_kind;
    owner_id_ = entity.id;
    owner_size_ = d.shape.BoundingRadius();
    const physics::VehicleParameters& set = OwnerClassSet(record_);
    // The energy fraction given here replaces the entity's own for the starting fuel.
    d.fuel = static_cast<float>(set.tuning.maximum_fuel * energy_fraction);
    // The controls are copied before d is moved into the world.
    const physics::ControlValues controls = d.controls;
    if (!AddBody(std::move(d))) {
        // No owner without a body: a later step would queue inputs for it.
        owner_id_ = 0;
        owner_kind_ = 0;
        throw std::runtime_error(ProtectedTextString(kOwnerBodyRefusedText));
    }
    // owner_id_ is already set at this point, which PushVehicleParameters requires. The tick then
    // follows the world, and the history is seeded with the first state.
    PushVehicleParameters(record_, &entity);
    SetCollisionGroup(OwnerBodyId(), entity.collision_group);
    acknowledged_controls_ = controls;
    latest_controls_ = controls;
    tick_ = Tick();
    step_clock_ = now;
    RecordOwnerState();
    ResetPresentation();
}

void Prediction::MakeOwnerPassive() {
    // Repeating the call does nothing. If the world refuses, the call throws and the owner stays
    // active.
    if (owner_id_ == 0 || owner_passive_) return;
    if (!MakePassive(OwnerBodyId())) throw std::runtime_error(ProtectedTextString(kPassiveRefusedText));
    owner_passive_ = true;
    // A passive body gets no queued inputs in Step, so the inputs and controls go.
    input_history_.clear();
    acknowledged_controls_ = {};
    latest_controls_ = {};
}

void Prediction::DropOwner() {
    // tick_known_ is cleared, so the next owner has to learn the server's tick offset again.
    if (owner_id_ != 0) RemoveBody(OwnerBodyId());
    owner_id_ = 0;
    input_history_.clear();
    state_history_.clear();
    correction_offset_ = {};
    correction_rotation_ = {};
    highest_control_sequence_ = 0;
    acknowledged_control_sequence_ = 0;
    last_reconciled_sequence_.reset();
    tick_known_ = false;
    owner_passive_ = false;
    ResetPresentation();
}

const physics::VehicleParameters& Prediction::OwnerClassSet(const net::PhysicsSessionRecord& record) const {
    // Kind 1 uses the scout set; every other kind uses the tank set.
    return owner_kind_ == 1 ? record.defaults.scout : record.defaults.tank;
}

void Prediction::PushVehicleParameters(const net::PhysicsSessionRecord& record, const Entity* owner) {
    // Parameters reach the world only for an active owner; otherwise only the record is stored.
    if (owner_id_ != 0 && !owner_passive_) {
        if (owner == nullptr || owner->id != owner_id_) throw std::logic_error(ProtectedTextString(kNotTheOwnerText));
        physics::VehicleParameters p = OwnerClassSet(record);
        physics::VehicleTuning& t = p.tuning;
        if (owner_kind_ == 0 || owner_kind_ == 1) {
            p.zoom_gain = coast_[owner_kind_ == 1 ? 1 : 0];
            p.always_zoomed = true;
        } else if (owner_kind_ == 3) {
            // The eight bomber values are unpacked in the order BomberTuning declares them.
            const auto [speed, height, radius, range, acceleration, strafe, thrust, drag] = bomber_;
            p.zoom_gain = coast_[0];
            p.always_zoomed = false;
            t.maximum_velocity = speed;
            t.maximum_altitude = height;
            // Example: acceleration 40 and thrust 50 give 20.
            t.move_adjust = double{acceleration} * thrust / 100.0;
            t.backward_adjust = t.move_adjust;
            t.strafe_adjust = double{strafe} * thrust / 100.0;
            // The limit is the larger adjust divided by the move adjust, and never below 1 when
            // the move adjust is at least the strafe adjust. Example: move 20, strafe 30 gives
            // 1.5; a move of 0 or less gives 1.
            t.acceleration_limit =
                t.move_adjust <= 0.0 ? 1.0f : static_cast<float>(std::max(t.strafe_adjust, t.move_adjust) / t.move_adjust);
            // drag is a percentage, so 100 leaves damping unscaled.
            p.damping_scale = drag / 100.0f;
        } else {
            p.zoom_gain = coast_[0];
            p.always_zoomed = false;
        }
        const bool scout = owner_kind_ == 1;
        if (!SetVehicleParameters(OwnerBodyId(), scout ? physics::kScoutBody : physics::kTankBody, p)) {
            throw std::runtime_error(ProtectedTextString(kParametersRefusedText));
        }
        SetSupportJets(OwnerBodyId(), JetRows(record, scout, owner->definition_team == 2));
    }
    record_ = record;
}

std::optional<physics::BodyState> Prediction::OwnerBody() const {
    if (owner_id_ == 0) return std::nullopt;
    const physics::Body* body = FindBody(OwnerBodyId());
    if (body == nullptr) return std::nullopt;
    return body->state;
}

float Prediction::OwnerFuelFraction() const {
    // With no owner, the fraction is 0 divided by the maximum, so 0.
    const float fuel = owner_id_ == 0 ? 0.0f : GetFuel(OwnerBodyId()).value_or(0.0f);
    return static_cast<float>(fuel / OwnerClassSet(record_).tuning.maximum_fuel);
}

void Prediction::RebuildTerrain(const assets::LandGrid& land) {
    // States predicted on the old terrain no longer apply. Waking the owner lets it settle on the
    // new ground.
    ReplaceTerrain(assets::BuildTerrainHeightfield(land, ProtectedTextString(kEditedTerrainText)));
    state_history_.clear();
    if (OwnerBody()) WakeBody(OwnerBodyId());
}

// --- Owner policy and presentation ------------------------------------------------

void Prediction::ApplyOwnerPolicy(const OwnerPolicy& policy) {
    const std::optional<physics::BodyState> before = OwnerBody();
    if (!before) throw std::logic_error(ProtectedTextString(kNoOwnerBodyText));
    const physics::BodyState& saved = *before;
    const std::uint64_t id = OwnerBodyId();
    const physics::BodyStateUpdate& pose = policy.pose;
    // motion is true when the policy carries any pose field.
    const bool motion = pose.has_position || pose.has_orientation || pose.has_velocity || pose.has_spin;

    if (policy.forced_pose) {
        // A forced pose resets the body to the pose. Velocity and spin are then set again, from
        // the policy where it has them and otherwise from the state before, and the earlier sleep
        // state is restored.
        physics::BodyStateUpdate placed = pose;
        placed.reset = true;
        if (!ApplyBodyState(id, placed)) throw std::runtime_error(ProtectedTextString(kPlaceRefusedText));
        physics::BodyStateUpdate moving;
        moving.velocity = pose.has_velocity ? pose.velocity : saved.velocity;
        moving.has_velocity = true;
        moving.spin = pose.has_spin ? pose.spin : saved.spin;
        moving.has_spin = true;
        if (!ApplyBodyState(id, moving)) throw std::runtime_error(ProtectedTextString(kMotionRefusedText));
        if (saved.asleep) {
            StopBody(id);
        } else {
            WakeBody(id);
        }
    } else if (motion) {
        if (!ApplyBodyState(id, pose)) throw std::runtime_error(ProtectedTextString(kMoveRefusedText));
    }
    if (policy.energy) {
        const double m = OwnerClassSet(record_).tuning.maximum_fuel;
        // Fuel moves by the gap between the wanted and the current fraction, in fuel units.
        // Example: maximum 100, fuel 30, energy 0.5 gives +20.
        const double delta = (*policy.energy - GetFuel(id).value_or(0.0f) / m) * m;
        if (delta >= 0.0) {
            AddFuel(id, static_cast<float>(delta));
        } else {
            ConsumeFuel(id, static_cast<float>(-delta));
        }
    }
    if (policy.sleep) {
        if (*policy.sleep) {
            StopBody(id);
        } else {
            WakeBody(id);
        }
    }
    // A health at or below zero ends prediction control of the owner.
    if (policy.health && *policy.health <= 0.0f) MakeOwnerPassive();

    const physics::BodyState now = FindBody(id)->state;
    if (motion) ++stats_.mutation_motion;
    if (policy.forced_pose) ++stats_.mutation_forced_pose;
    if (policy.sleep && now.asleep != saved.asleep) ++stats_.mutation_sleep;
    stats_.max_mutation_distance = std::max(stats_.max_mutation_distance, Distance(saved.position, now.position));
    // Earlier predicted states no longer match, so the history restarts from this tick.
    if (motion || policy.sleep) {
        state_history_.clear();
        state_history_[tick_] = now;
    }
    const bool pose_changed = pose.has_position || pose.has_orientation || policy.forced_pose;
    // A teleport or a change of sleep state is shown at once, with no interpolation or correction
    // across it.
    if (pose_changed || now.asleep != saved.asleep) ResetPresentation();
}

physics::BodyState Prediction::LocalOwnerState(std::uint64_t now) const {
    const std::optional<physics::BodyState> body = OwnerBody();
    if (!body) return {};
    physics::BodyState state = *body;
    // since is clamped at 0 when the step clock is ahead of now.
    const double since = now > step_clock_ ? static_cast<double>(now - step_clock_) : 0.0;
    // f is the fraction of a tick since the last step, capped at 1. Example: with 20 ms ticks and
    // 10 ms elapsed, the position lies halfway between pre_step_ and the body.
    const double f = std::min(1.0, since / record_.tick_ms);
    const physics::Vec3& from = pre_step_.position;
    state.position = {static_cast<float>(from.x + (double{state.position.x} - from.x) * f),
                      static_cast<float>(from.y + (double{state.position.y} - from.y) * f),
                      static_cast<float>(from.z + (double{state.position.z} - from.z) * f)};
    Orient(state, SlerpQuaternion(QuaternionFromEuler(pre_step_.euler), QuaternionFromEuler(state.euler),
                                  static_cast<float>(f)));
    return state;
}

physics::BodyState Prediction::OwnerPresentation(std::uint64_t now) const {
    physics::BodyState state = LocalOwnerState(now);
    const double since = now > last_correction_time_ ? static_cast<double>(now - last_correction_time_) : 0.0;
    // The correction fades with a 100 ms time constant: about 37% remains after 100 ms and about
    // 5% after 300 ms.
    const double k = std::exp(-since / 100.0);
    const physics::Vec3& o = correction_offset_;
    state.position = {static_cast<float>(state.position.x + o.x * k), static_cast<float>(state.position.y + o.y * k),
                      static_cast<float>(state.position.z + o.z * k)};
    // The rotation fades by the same factor, slerped from the identity.
    const Quaternion c = SlerpQuaternion(Quaternion{}, correction_rotation_, static_cast<float>(k));
    Orient(state, MultiplyQuaternions(c, QuaternionFromEuler(state.euler)));
    return state;
}

void Prediction::ResetPresentation() {
    // With pre_step_ equal to the body, the interpolation shows the current state.
    pre_step_ = OwnerBody().value_or(physics::BodyState{});
    correction_offset_ = {};
    correction_rotation_ = {};
}

std::optional<Prediction::Pose> Prediction::OwnerPose() const {
    const std::optional<physics::BodyState> body = OwnerBody();
    if (!body) return std::nullopt;
    return Pose{{body->position.x, body->position.y, body->position.z}, {body->euler.x, body->euler.y, body->euler.z}};
}

// --- Owner updates -------------------------------------------------------------------

namespace {

// The server's component replaces the predicted one unless the prediction lies
// within the tolerance below it (the quantiser rounds towards the server's
// value), or at most the slack above it.
void KeepWithinTolerance(float& server, float predicted, float tolerance) {
    // Example: server 10.0, tolerance 0.5, predicted 9.7 keeps 9.7; predicted 10.2 keeps 10.0. A
    // tolerance of 0 always keeps the server's value.
    const double t = server;
    if (tolerance > 0.0f && t - tolerance - kToleranceSlack <= predicted && predicted <= t + kToleranceSlack) {
        server = predicted;
    }
}

void KeepWithinTolerance(physics::Vec3& server, const physics::Vec3& predicted, const Vec3& tolerance) {
    KeepWithinTolerance(server.x, predicted.x, tolerance[0]);
    KeepWithinTolerance(server.y, predicted.y, tolerance[1]);
    KeepWithinTolerance(server.z, predicted.z, tolerance[2]);
}

Quaternion Conjugate(const Quaternion& q) {
    return {q.w, -q.x, -q.y, -q.z};
}

}  // namespace

void Prediction::ReconcileOwner(const Entity& owner, const protocol::Update& update, float energy_fraction,
                                std::uint64_t now, bool owner_block) {
    // Updates for any other entity, or with no owner body, change nothing.
    if (owner_id_ == 0 || owner.id != owner_id_ || !OwnerBody()) return;
    // A health of exactly 0 makes the owner passive; ApplyOwnerPolicy does the same for any health
    // at or below 0.
    if (owner.health == 0.0f) MakeOwnerPassive();
    // With mod physics, the fields the server sent are imposed on the owner and nothing is
    // replayed.
    if (mod_physics_) {
        ApplyUpdateAsPolicy(owner, update, energy_fraction, owner_block);
        return;
    }
    // An update not newer than the last reconciled one is ignored.
    if (last_reconciled_sequence_ && !IsSequenceNewer(update.sequence, *last_reconciled_sequence_)) return;
    const protocol::EntityRecord* record = nullptr;
    for (const protocol::EntityRecord& r : update.entities) {
        // If the owner appears more than once, its last record is used.
        if (static_cast<std::int32_t>(r.id) == owner_id_) record = &r;
    }
    if (record == nullptr || (record->field_mask & kOwnerMotionBits) == 0) return;
    const bool hard = (record->field_mask & protocol::kEntityHardSync) != 0;

    // Stepping first brings the prediction up to now. seen is then what is on screen at this
    // moment, the starting point of the fading correction.
    Advance(now, owner.docked);
    const physics::BodyState seen = OwnerPresentation(now);
    // Without a server tick, the update is taken to describe the prediction's own current tick.
    const std::uint64_t v = update.server_tick ? std::uint64_t{*update.server_tick} : tick_;
    // A server up to 12 ticks ahead is caught up by replayed steps, except on hard syncs, while
    // docked or before the tick is known. The clock is then reset to now, so those steps also
    // count for the time that has passed.
    if (!hard && !owner.docked && tick_known_ && v > tick_ && v - tick_ <= kMaxReplayTicks) {
        while (tick_ < v) Step(true);
        step_clock_ = now;
    }

    const physics::BodyState predicted = *OwnerBody();
    const physics::BodyState kept_pre_step = pre_step_;
    physics::BodyState target = predicted;
    // The target starts from the prediction, so anything the entity does not set keeps its
    // predicted value.
    BodyStateFromEntity(owner, target);

    const auto history = state_history_.find(v);
    // With no predicted state for tick v, nothing is compared and the server's state is taken
    // unchanged.
    if (history == state_history_.end()) {
        ++stats_.history_misses;
        ++stats_.corrections;
        if (hard) ++stats_.hard_syncs;
    } else {
        const physics::BodyState& h = history->second;
        const double position_error = physics::Length(target.position - h.position);
        const double velocity_error = physics::Length(target.velocity - h.velocity);
        stats_.last_position_error = position_error;
        stats_.max_position_error = std::max(stats_.max_position_error, position_error);
        stats_.max_velocity_error = std::max(stats_.max_velocity_error, velocity_error);
        stats_.position_error_sum += position_error;
        if (hard) {
            ++stats_.hard_syncs;
        } else {
            // The tolerances are indexed 0 to 3: position, velocity, Euler angles, spin.
            KeepWithinTolerance(target.position, h.position, owner.tolerances[0]);
            KeepWithinTolerance(target.velocity, h.velocity, owner.tolerances[1]);
            KeepWithinTolerance(target.euler, h.euler, owner.tolerances[2]);
            KeepWithinTolerance(target.spin, h.spin, owner.tolerances[3]);
            // The matrix is rebuilt because some Euler components may have been kept from the
            // prediction.
            target.orientation = physics::EulerToMatrix(target.euler);
        }
        ++stats_.corrections;
    }

    // The inputs the server has applied go; their controls are the default of
    // the replayed steps. Before the server's tick is known, the acknowledged
    // input tells how the server's ticks lie against the prediction's.
    const std::int32_t ack = update.acknowledged_control_sequence.value_or(acknowledged_control_sequence_);
    // offset is the server's tick minus the prediction's tick for the acknowledged input. It is
    // learned only while the tick is unknown.
    std::optional<std::int64_t> offset;
    for (const InputRecord& input : input_history_) {
        if (input.control_sequence > ack) continue;
        acknowledged_controls_ = input.axes;
        if (!tick_known_ && input.control_sequence == ack && update.acknowledged_control_tick) {
            offset = std::int64_t{*update.acknowledged_control_tick} - static_cast<std::int64_t>(input.tick);
        }
    }
    while (!input_history_.empty() && input_history_.front().control_sequence <= ack) input_history_.pop_front();
    acknowledged_control_sequence_ = std::max(acknowledged_control_sequence_, ack);
    const auto first = static_cast<std::int64_t>(v + 1);
    // Pending inputs are shifted by the offset and never start before v+1. Example: v 100, input
    // tick 95, offset 0 gives 101.
    for (InputRecord& input : input_history_) {
        const std::int64_t moved = static_cast<std::int64_t>(input.tick) + offset.value_or(0);
        input.tick = static_cast<std::uint64_t>(std::max(first, moved));
    }
    std::uint64_t end = v;
    // A hard sync replays nothing. Otherwise the replay reaches where the prediction was (shifted
    // by the offset), at least v and at most v+12. Example: v 100 and tick_ 105 give 105, while
    // tick_ 130 gives 112.
    if (!hard) {
        const std::int64_t reached = static_cast<std::int64_t>(tick_) + offset.value_or(0);
        end = std::min(v + kMaxReplayTicks, static_cast<std::uint64_t>(std::max(static_cast<std::int64_t>(v), reached)));
    }

    // The owner restarts at tick v with the acknowledged controls and the matching time of v times
    // tick_ms.
    if (!ResetBody(OwnerBodyId(), target, acknowledged_controls_, v, v, v * record_.tick_ms)) {
        throw std::runtime_error(ProtectedTextString(kResetRefusedText));
    }
    SetOwnerFuel(energy_fraction);
    tick_ = v;
    // Predictions from v onwards are discarded; the replay records new ones.
    state_history_.erase(state_history_.lower_bound(v), state_history_.end());
    state_history_[v] = target;
    pre_step_ = target;
    while (tick_ < end) Step(true);

    // Without a replay, pre_step_ would otherwise jump to the target and restart the
    // interpolation.
    if (end == v && !hard) {
        // Nothing was replayed: the between-step interpolation continues from
        // the state before the last step, moved by this correction.
        const physics::BodyState corrected = *OwnerBody();
        pre_step_ = kept_pre_step;
        pre_step_.position = kept_pre_step.position + (corrected.position - predicted.position);
        const Quaternion turn =
            MultiplyQuaternions(QuaternionFromEuler(corrected.euler), Conjugate(QuaternionFromEuler(predicted.euler)));
        // The correction's rotation is applied on top of the old pre-step orientation.
        Orient(pre_step_, MultiplyQuaternions(turn, QuaternionFromEuler(kept_pre_step.euler)));
    }

    // The picture does not jump: the difference between what was shown and
    // what the prediction shows now is carried as a fading correction.
    const physics::BodyState local = LocalOwnerState(now);
    // The presentation adds this offset times a factor that restarts at 1 at now, so the shown
    // pose stays where it was and then drifts onto the new prediction.
    correction_offset_ = seen.position - local.position;
    correction_rotation_ =
        MultiplyQuaternions(QuaternionFromEuler(seen.euler), Conjugate(QuaternionFromEuler(local.euler)));
    const physics::Vec3& o = correction_offset_;
    // The test uses the squared length of the offset. Example: an offset of (30,40,0) gives
    // exactly 2500 and still fades, while (30,41,0) snaps.
    const double jump = double{o.x} * o.x + double{o.y} * o.y + double{o.z} * o.z;
    if (hard || jump > kJumpDistanceSquared) {
        ResetPresentation();
        step_clock_ = now;
    }
    last_correction_time_ = now;
    last_reconciled_sequence_ = update.sequence;
    // The tick counts as known only once the server has sent one.
    if (update.server_tick) tick_known_ = true;
}

// The owner's fields this update wrote, imposed as they stand.
void Prediction::ApplyUpdateAsPolicy(const Entity& owner, const protocol::Update& update, float energy_fraction,
                                     bool owner_block) {
    OwnerPolicy policy;
    physics::BodyStateUpdate& pose = policy.pose;
    for (const protocol::EntityRecord& r : update.entities) {
        if (static_cast<std::int32_t>(r.id) != owner_id_) continue;
        // A field counts as fresh when it is in the mask and the entity's stored group sequence
        // equals this update, so its value came from this very update.
        auto fresh = [&](std::uint32_t bit, std::size_t group) {
            return (r.field_mask & bit) != 0 && owner.group_sequences[group] == update.sequence;
        };
        if (fresh(protocol::kEntityPosition, kPositionGroup)) {
            pose.position = ToVec3(owner.position);
            pose.has_position = true;
        }
        if (fresh(protocol::kEntityVelocity, kVelocityGroup)) {
            pose.velocity = ToVec3(owner.velocity);
            pose.has_velocity = true;
        }
        if (fresh(protocol::kEntityOrientation, kOrientationGroup)) {
            pose.orientation = physics::EulerToMatrix(ToVec3(owner.orientation));
            pose.has_orientation = true;
        }
        if (fresh(protocol::kEntitySpin, kSpinGroup)) {
            pose.spin = ToVec3(owner.spin);
            pose.has_spin = true;
        }
    }
    // Energy is imposed only when the update holds the own-vehicle block and the caller passes
    // owner_block.
    if (update.own_vehicle.present && owner_block) policy.energy = energy_fraction;
    ApplyOwnerPolicy(policy);
}

// The owner's fuel set to the fraction of its class's maximum.
void Prediction::SetOwnerFuel(float energy_fraction) {
    const std::optional<float> fuel = GetFuel(OwnerBodyId());
    // A body without fuel is left alone.
    if (!fuel) return;
    // Example: a fraction of 1.3 counts as 1, so the fuel is filled to the class maximum.
    const float f = std::clamp(energy_fraction, 0.0f, 1.0f);
    const float wanted = static_cast<float>(OwnerClassSet(record_).tuning.maximum_fuel) * f;
    const float d = wanted - *fuel;
    if (d >= 0.0f) {
        AddFuel(OwnerBodyId(), d);
    } else {
        ConsumeFuel(OwnerBodyId(), -d);
    }
}

// --- Stepping ----------------------------------------------------------------------

void Prediction::Advance(std::uint64_t now, bool owner_docked) {
    // With no owner, or an active owner that is docked, no steps run. The clock follows now, so
    // undocking does not catch up on the time spent docked.
    if (owner_id_ == 0 || (owner_docked && !owner_passive_)) {
        step_clock_ = now;
        ResetPresentation();
        return;
    }
    // A clock ahead of now is pulled back, so the unsigned difference below cannot wrap.
    if (now < step_clock_) step_clock_ = now;
    if (now - step_clock_ > kMaxCatchUpMs) {
        // Backlog beyond kMaxCatchUpMs is dropped and counted, not simulated.
        stats_.dropped_time_ms += now - step_clock_ - kMaxCatchUpMs;
        step_clock_ = now - kMaxCatchUpMs;
    }
    const std::uint32_t step_ms = record_.tick_ms;
    // A tick of 0 would loop forever, so nothing steps.
    if (step_ms == 0) return;
    // Whole ticks only; the remainder stays for LocalOwnerState's interpolation.
    while (now - step_clock_ >= step_ms) {
        Step(false);
        step_clock_ += step_ms;
    }
}

void Prediction::Step(bool resimulation) {
    if (owner_id_ == 0) return;
    {
        const ProfileScope sync(CpuZone::kPredictionSync);
        // Remotes are re-placed on every step, replays included.
        SyncRemotes();
    }
    physics::ControlValues controls = acknowledged_controls_;
    // The last input due by the next tick wins. Before any input is due, the acknowledged controls
    // apply.
    for (const InputRecord& record : input_history_) {
        if (record.tick <= tick_ + 1) controls = record.axes;
    }
    if (!owner_passive_) {
        physics::ControlInput input;
        // The input's sequence is the tick it is meant for.
        input.sequence = tick_ + 1;
        input.tick = tick_ + 1;
        input.time = TimeMs();
        input.turn = controls.turn;
        input.move = controls.move;
        input.strafe = controls.strafe;
        input.jet = controls.jet;
        input.tilt = controls.tilt;
        input.roll = controls.roll;
        input.jump = controls.jump;
        if (!QueueInput(OwnerBodyId(), input)) throw std::runtime_error(ProtectedTextString(kInputRefusedText));
    }
    // The state before the step is kept for the interpolation between ticks.
    pre_step_ = OwnerBody().value_or(physics::BodyState{});
    ++tick_;
    {
        const ProfileScope stepZone(CpuZone::kPredictionPhysics);
        World::Step(tick_, record_.tick_ms);
    }
    const std::vector<physics::Event> events = TakeEvents();
    // Contacts are noted only on live steps of a kind-0 owner, so a replay never repeats an impact
    // sound.
    if (!resimulation && owner_kind_ == 0) NoteOwnerContacts(events);
    RecordOwnerState();
    if (resimulation) {
        ++stats_.replayed;
    } else {
        ++stats_.steps;
    }
}

void Prediction::RecordOwnerState() {
    // Past kMaxHistory entries, the lowest ticks go first.
    if (const std::optional<physics::BodyState> state = OwnerBody()) state_history_[tick_] = *state;
    while (state_history_.size() > kMaxHistory) state_history_.erase(state_history_.begin());
}

// Whole 64-bit ids: the static map bodies start at kMapBodyIdBase, so their
// low 32 bits could name an entity.
void Prediction::NoteOwnerContacts(const std::vector<physics::Event>& events) {
    const std::uint64_t owner = OwnerBodyId();
    for (const physics::Event& e : events) {
        if (e.type != physics::event_type::kContact) continue;
        if (e.body != owner && e.other != owner) continue;
        const std::uint64_t other = e.body == owner ? e.other : e.body;
        // A contact with id 0 or a map body counts as a contact but not as a remote one.
        if (other == 0 || other >= kMapBodyIdBase) {
            contact_ = true;
            continue;
        }
        // Ids above the 32-bit signed range cannot be entities, so they are not looked up.
        const auto remote = other <= 0x7fffffffu ? remotes_.find(static_cast<std::int32_t>(other)) : remotes_.end();
        const bool carried_kind =
            remote != remotes_.end() && (remote->second.unit_kind == kCargoKind || remote->second.unit_kind == kUplinkKind);
        // Cargo and uplink contacts make no sound unless the owner carries something.
        if (carried_kind && !owner_carries_) continue;
        contact_ = true;
        remote_contact_ = true;
    }
}

void Prediction::SetEntities(const std::map<std::int32_t, Entity>& entities) {
    table_.clear();
    table_.reserve(entities.size());
    // std::map gives the ids in ascending order, which the binary search in FindEntry relies on.
    for (const auto& [id, entity] : entities) {
        TableEntry& entry = table_.emplace_back();
        entry.id = id;
        entry.fields = static_cast<const EntityFields&>(entity);
        entry.has_track = entity.HasTrack();
        if (entry.has_track) {
            entry.track_pose = entity.track.Pose();
            entry.track_velocity = entity.track.Velocity();
            entry.track_spin = entity.track.Spin();
        }
    }
}

const Prediction::TableEntry* Prediction::FindEntry(std::int32_t id) const {
    const auto it = std::lower_bound(table_.begin(), table_.end(), id,
                                     [](const TableEntry& entry, std::int32_t key) { return entry.id < key; });
    return it != table_.end() && it->id == id ? &*it : nullptr;
}

// Remote bodies stand and move where the player sees them: at the track's
// pose once it has one, else at the entity's.
const Prediction::RemotePose& Prediction::PoseOf(TableEntry& entry) {
    // The pose is computed once per entry and reused by every step, replays included, until the
    // next SetEntities.
    if (entry.posed) return entry.pose;
    RemotePose& pose = entry.pose;
    const EntityFields& entity = entry.fields;
    pose.position = ToVec3(entry.has_track ? entry.track_pose.position : entity.position);
    pose.euler = ToVec3(entry.has_track ? entry.track_pose.orientation : entity.orientation);
    pose.orientation = physics::EulerToMatrix(pose.euler);
    pose.velocity = ToVec3(entry.has_track ? entry.track_velocity : entity.velocity);
    pose.spin = ToVec3(entry.has_track ? entry.track_spin : entity.spin);
    entry.posed = true;
    return pose;
}

void Prediction::SyncRemotes() {
    // The owner's collision group follows the table on every step.
    if (const TableEntry* owner = FindEntry(owner_id_)) SetCollisionGroup(OwnerBodyId(), owner->fields.collision_group);

    for (auto it = remotes_.begin(); it != remotes_.end();) {
        const TableEntry* entry = FindEntry(it->first);
        // A remote is dropped when its entity is gone, has become the owner, or has changed kind
        // or signature. If it is still mirrored, the loop below adds it again.
        const bool stays = entry != nullptr && it->first != owner_id_ &&
                           entry->fields.unit_kind == it->second.unit_kind &&
                           SignatureOf(entry->fields) == it->second.signature;
        if (stays) {
            ++it;
        } else {
            RemoveBody(static_cast<std::uint32_t>(it->first));
            it = remotes_.erase(it);
        }
    }
    for (TableEntry& entry : table_) {
        const std::int32_t id = entry.id;
        const EntityFields& entity = entry.fields;
        if (id == owner_id_ || !entity.Present() || !IsMirroredKind(entity.unit_kind)) continue;
        const std::uint64_t body_id = static_cast<std::uint32_t>(id);
        if (!remotes_.contains(id)) {
            if (!AddBody(DescribeEntityBody(entity, false))) {
                throw std::runtime_error(ProtectedTextString(kRemoteBodyRefusedText));
            }
            remotes_[id] = {entity.unit_kind, SignatureOf(entity)};
        }
        SetCollisionGroup(body_id, entity.collision_group);
        const RemotePose& pose = PoseOf(entry);
        // Each remote is placed at its pose on every step, asleep while docked.
        PlaceBody(pose.position, pose.euler, pose.orientation, pose.velocity, pose.spin, entity.docked,
                  FindBody(body_id)->state);
    }

    // The filter is wanted only for a kind-0 owner that carries nothing while some cargo is
    // mirrored.
    bool wanted = false;
    if (owner_kind_ == 0 && !owner_carries_) {
        for (const auto& [id, entry] : remotes_) wanted |= entry.unit_kind == kCargoKind;
    }
    // The filter is swapped only when that need changes.
    if (wanted == pair_filter_installed_) return;
    pair_filter_installed_ = wanted;
    if (!wanted) {
        pair_filter = nullptr;
        return;
    }
    // A tank that carries nothing drives through cargo; everything else
    // collides as usual.
    pair_filter = [this](std::uint64_t a, std::uint64_t b) {
        // Map bodies always collide as usual.
        if (a >= kMapBodyIdBase || b >= kMapBodyIdBase) return physics::PairContactResponse::kNormalContact;
        const std::uint64_t owner = OwnerBodyId();
        auto is_cargo = [this](std::uint64_t id) {
            // Ids above the 32-bit signed range are never cargo.
            if (id > 0x7fffffffu) return false;
            const auto it = remotes_.find(static_cast<std::int32_t>(id));
            return it != remotes_.end() && it->second.unit_kind == kCargoKind;
        };
        if ((a == owner && is_cargo(b)) || (b == owner && is_cargo(a))) return physics::PairContactResponse::kPass;
        return physics::PairContactResponse::kNormalContact;
    };
}

std::optional<ImpactSoundEvent> Prediction::NextImpactSound(const ImpactSoundParams& params, std::uint32_t now) {
    const std::optional<physics::BodyState> body = OwnerBody();
    if (!body) return std::nullopt;
    // The velocity change since the last call is measured; the stored velocity is updated even
    // without contact.
    const physics::Vec3 delta = body->velocity - previous_velocity_;
    previous_velocity_ = body->velocity;
    if (!contact_) return std::nullopt;
    const float m = static_cast<float>(
        std::sqrt(double{delta.x} * delta.x + double{delta.y} * delta.y + double{delta.z} * delta.z));
    // A change below the minimum makes no sound and leaves the contact flags set.
    if (params.minimum_change > m) return std::nullopt;
    // A linear congruential step; the state advances only when a sound is produced.
    const std::uint32_t next = random_state_ * 214013u + 2531011u;
    std::uint32_t code = 0;
    if (m < params.hard_threshold) {
        // The unsigned difference also measures correctly across a wrap of the millisecond clock.
        if (now - last_light_impact_ < params.light_cooldown_ms) return std::nullopt;
        last_light_impact_ = now;
        // A light impact gives one of the codes 30 to 36.
        code = 30 + ((next >> 16) & 0x7fffu) % 7;
    } else {
        if (now - last_hard_impact_ < params.hard_cooldown_ms) return std::nullopt;
        last_hard_impact_ = now;
        // A hard impact gives 37 against a remote body, otherwise 17 or 18 chosen by one random
        // bit.
        code = remote_contact_ ? 37 : ((next >> 16) & 1u ? 17 : 18);
    }
    random_state_ = next;
    // The contact flags are cleared only once a sound is produced.
    contact_ = false;
    remote_contact_ = false;
    ImpactSoundEvent event;
    event.kind = code;
    event.position = std::array<float, 3>{body->position.x, body->position.y, body->position.z};
    return event;
}

std::unique_ptr<Prediction> MakePrediction(const PredictionSetup& setup) {
    return std::make_unique<Prediction>(setup.world, setup.data_folder, setup.record, setup.mod_world_active,
                                        setup.bomber_tuning, setup.coast_tuning);
}

}  // namespace quarrix::client
