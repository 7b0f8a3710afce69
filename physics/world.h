#pragma once
// The physics world: every simulated body of one client-side world keyed by
// a 64-bit identifier, the terrain, the two vehicle parameter sets it was
// built from, the events of the last operations, the pair filter and the
// tick clock. Used from one thread; no operation throws on bad input: each
// returns false, a null pointer or an empty optional and changes nothing.
//
// Every loop over bodies runs in ascending identifier order; first-match
// results (wake chains, casts, placement, contact order) depend on it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/segment_cast.h"
#include "physics/terrain.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::physics {

struct SweepMemos;

// Event type numbers.
namespace event_type {
inline constexpr std::uint8_t kStepBegin = 0;
inline constexpr std::uint8_t kControls = 1;
inline constexpr std::uint8_t kJetGround = 2;
inline constexpr std::uint8_t kHoverForces = 3;
inline constexpr std::uint8_t kContact = 4;
inline constexpr std::uint8_t kStateSet = 5;
inline constexpr std::uint8_t kStateRefused = 6;
inline constexpr std::uint8_t kStepEnd = 7;
inline constexpr std::uint8_t kContactDetail = 8;
inline constexpr std::uint8_t kJump = 9;
inline constexpr std::uint8_t kSleep = 10;
inline constexpr std::uint8_t kWake = 11;
inline constexpr std::uint8_t kStoppedByLimit = 12;
inline constexpr std::uint8_t kStoppedByFilter = 13;
inline constexpr std::uint8_t kSolverDetail = 14;
}  // namespace event_type

struct Event {
    std::uint8_t type = 0;
    std::uint64_t tick = 0;
    std::uint64_t body = 0;
    std::int32_t value = 0;  // for example the step duration in milliseconds
    std::int32_t feature = -1;
    Vec3 point;
    Vec3 normal;
    Vec3 value_vector;
    double scalar0 = 0.0;
    double scalar1 = 0.0;
    std::int32_t secondary = -1;
    std::int32_t bucket = -1;
    std::uint64_t other = 0;  // the other body, 0 when none

    friend bool operator==(const Event&, const Event&) = default;
};

// A kinematic state from a server update, a replayed history entry or a
// teleport, for World::ApplyBodyState.
struct BodyStateUpdate {
    Vec3 position;
    bool has_position = false;
    Mat3 orientation;
    bool has_orientation = false;
    Vec3 velocity;
    bool has_velocity = false;
    Vec3 spin;
    bool has_spin = false;
    std::uint64_t input_sequence = 0;  // the input sequence the state already reflects
    // Reset mode: set the pose, zero the motion (unless the body is being
    // driven and the pose is full) and, with a full pose, put the body to
    // sleep; no collision test.
    bool reset = false;
    bool sweep = false;  // test the move from the old to the new position
};

// The pair filter's answer for two bodies about to touch.
enum class PairContactResponse : std::int32_t {
    kNormalContact = 0,
    kPass = 1,        // the two go through each other
    kStopFirst = 2,   // stop the first body at the impact
    kStopSecond = 3,  // stop the second body at the impact
};

using PairFilter = std::function<PairContactResponse(std::uint64_t first, std::uint64_t second)>;

// A body that takes part in one step only, as an obstacle at its pose.
struct TransientBody {
    std::uint64_t id = 0;  // not 0, not a world body's id
    BodyState state;
    const CollisionShape* shape = nullptr;  // kept alive by the caller for the call
};

struct BodySnapshot {
    std::uint64_t id = 0;
    BodyState state;
    MassProperties base_mass_properties;
    float fuel = 0.0f;
    float jet_level = 0.0f;
    ControlValues controls;
    bool is_static = false;
    std::uint8_t vehicle_kind = kTankBody;
    bool solid = true;
    std::uint64_t last_applied_input_sequence = 0;
    std::uint64_t last_contact_tick = 0;

    friend bool operator==(const BodySnapshot&, const BodySnapshot&) = default;
};

struct WorldSnapshot {
    std::uint64_t tick = 0;
    std::string physics_version;
    std::string parameter_set_id;
    std::string terrain_name;
    std::vector<BodySnapshot> bodies;  // ascending id

    friend bool operator==(const WorldSnapshot&, const WorldSnapshot&) = default;
};

// The runtime state of one body: everything a step or an input changes. The
// body's settings (shape, support jets, parameters, kind and the flags given
// at creation) are not part of it and stay as they are on a restore.
struct BodyRuntimeState {
    std::uint64_t id = 0;
    BodyState state;
    ShapeWorldCache shape_cache;
    HoverState hover;
    bool zoomed = false;
    FlightFlags flight;
    float filtered_yaw_torque = 0.0f;
    float fuel = 0.0f;
    float jet_level = 0.0f;
    ControlValues controls;
    std::vector<ControlInput> queued_inputs;
    std::uint64_t last_applied_input_sequence = 0;
    std::uint64_t last_contact_tick = 0;
    bool jump_active = false;
};

// The runtime state of a whole world, for rewinding: prediction saves it,
// steps ahead, and puts it back to replay the steps with corrected inputs.
struct WorldRuntimeState {
    std::uint64_t tick = 0;
    std::uint64_t time_ms = 0;
    std::uint64_t contact_rotation_counter = 0;
    std::vector<BodyRuntimeState> bodies;  // ascending id
};

class World {
public:
    World(VehicleDefaults defaults, Terrain terrain);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // False when the id is 0 or taken. Emits no event.
    bool AddBody(BodyDescription description);
    // Advances the world by one tick of duration_ms milliseconds: the only
    // operation that moves bodies. The transient bodies are obstacles for
    // this step only (they keep their pose and take no impulses). Refused,
    // with nothing changed and no event, when the tick is below the last
    // one or a transient body has id 0, no shape, a world body's id or the
    // id of an earlier transient body.
    bool Step(std::uint64_t tick, std::uint32_t duration_ms, std::vector<TransientBody> transients = {});
    // Wakes every body resting on it, then destroys it; false when unknown.
    bool RemoveBody(std::uint64_t id);
    // Valid until the body is removed or the world destroyed.
    Body* FindBody(std::uint64_t id);
    const Body* FindBody(std::uint64_t id) const;
    // Wakes a body that is not static and, depth first, what rests on it.
    void WakeBody(std::uint64_t id);
    // Appends the input to a live vehicle body's queue when its sequence is new.
    bool QueueInput(std::uint64_t id, const ControlInput& input);
    // The first thing the segment touches: the terrain with its border tiles
    // or a solid body's mesh (the body's world cache is refreshed for its
    // pose). Bodies whose id is one of the two skip ids are passed through
    // (0 when there is nothing more to skip), and so are bodies whose unit
    // kind equals excluded_unit_kind when one is given; the effects' and the
    // mods' form of this call name that argument "an optional collision
    // group", but it is the unit kind of BodyState.
    SegmentHit CastSegment(const Vec3& start, const Vec3& end, std::uint64_t skip_id, std::uint64_t second_skip_id,
                           std::optional<std::int32_t> excluded_unit_kind = std::nullopt);
    // Sets a body's pose and motion (event 5). Outside reset mode the update
    // is refused (event 6, the state left exactly as it was, false) when the
    // move passes through something (with `sweep`: a segment cast and sweeps
    // over 0.04 s against the terrain and the other solid bodies) or the new
    // pose touches the terrain, lies below it or intersects another solid
    // body; an update with a value that is not finite is refused as well.
    // Bodies of the same collision group (other than -1) are not tested
    // against each other. An accepted update wakes the body.
    bool ApplyBodyState(std::uint64_t id, const BodyStateUpdate& update);
    // Teleports a body to a full state with the given controls and sets the
    // world's tick and time (the prediction's replay from a stored state).
    bool ResetBody(std::uint64_t id, const BodyState& state, const ControlValues& controls,
                   std::uint64_t last_applied_input_sequence, std::uint64_t tick, std::uint64_t time_ms);
    // Zeroes the controls, queued inputs and motion and puts the body to
    // sleep (event 10 when it was awake).
    bool StopBody(std::uint64_t id);
    // Turns a vehicle into a passive object for good, keeping its parameter
    // set as its own.
    bool MakePassive(std::uint64_t id);
    // Raises the fuel by a positive amount up to the maximum of the world's
    // parameter set for the body's kind; true when it rose.
    bool AddFuel(std::uint64_t id, float amount);
    // Takes 0 up to all of the fuel; false for more, a negative amount or NaN.
    bool ConsumeFuel(std::uint64_t id, float amount);
    std::optional<float> GetFuel(std::uint64_t id) const;
    bool SetCollisionGroup(std::uint64_t id, std::int32_t group);
    bool SetSupportJets(std::uint64_t id, const SupportJetSet& jets);
    // Vehicles (kinds 1 and 2) only.
    bool SetZoomed(std::uint64_t id, bool zoomed);
    // The kind must be the body's own (1 or 2): stores the set as the body's,
    // and derives its mass, inertia, friction, drag and fuel cap from it.
    bool SetVehicleParameters(std::uint64_t id, std::uint8_t vehicle_kind, const VehicleParameters& parameters);
    // Raises a freshly placed body until its vertices clear the terrain and,
    // for a vehicle, its jets hover above the terrain and any solid static
    // body it overlaps. Returns the total lift; empty for an unknown body or
    // an invalid terrain.
    std::optional<float> LiftAboveGround(std::uint64_t id);
    // Moves the accumulated events out.
    std::vector<Event> TakeEvents();
    WorldSnapshot Snapshot() const;

    // Saves the runtime state of the world and of every body.
    WorldRuntimeState SaveRuntimeState() const;
    // Puts a saved runtime state back. The world must hold exactly the bodies
    // it held when the state was saved (the same ids); otherwise it returns
    // false and changes nothing. Pending events are output, not state: they
    // are left as they are.
    bool RestoreRuntimeState(const WorldRuntimeState& saved);

    const VehicleParameters& TankParameters() const { return tank_parameters_; }
    const VehicleParameters& ScoutParameters() const { return scout_parameters_; }
    const std::string& PhysicsVersion() const { return physics_version_; }
    const std::string& ParameterSetId() const { return parameter_set_id_; }
    const Terrain& GetTerrain() const { return terrain_; }
    // The terrain after an edit of the map; the bodies stay where they are.
    void ReplaceTerrain(Terrain terrain);
    // Remembers the impact sweeps of every body over the last step by their
    // exact inputs and answers a repeated one from memory, for a world whose
    // bodies are put back to the same states step after step. The results
    // are the same bits either way; off by default.
    void SetSweepMemo(bool on);
    const std::map<std::uint64_t, std::unique_ptr<Body>>& Bodies() const { return bodies_; }
    bool DetailedTrace() const { return detailed_trace_; }
    void SetDetailedTrace(bool on) { detailed_trace_ = on; }
    std::uint64_t Tick() const { return tick_; }
    std::uint64_t TimeMs() const { return time_ms_; }

private:
    // The members are destroyed in reverse order: the pair filter, the
    // events, the bodies, the terrain, the strings, the parameter sets.
    VehicleParameters tank_parameters_;
    VehicleParameters scout_parameters_;
    std::string physics_version_;   // "physics_version" of the movement trace
    std::string parameter_set_id_;  // "configuration" of the movement trace
    Terrain terrain_;
    std::map<std::uint64_t, std::unique_ptr<Body>> bodies_;
    std::vector<Event> events_;
    bool detailed_trace_ = false;
    std::uint64_t contact_rotation_counter_ = 0;

public:
    // Consulted by the step for pairs about to touch; the owner assigns or
    // clears it between steps. Its answer must depend on the two ids alone:
    // the step asks only about pairs whose paths may come close, as often
    // as it needs.
    PairFilter pair_filter;

private:
    std::uint64_t tick_ = 0;                   // of the last step or reset
    std::uint64_t time_ms_ = 0;                // simulated time
    std::unique_ptr<SweepMemos> sweep_memos_;  // null while off

    void Emit(std::uint8_t type, std::uint64_t body, const Vec3& point = {});
    const VehicleParameters& ParametersForKind(std::uint8_t vehicle_kind) const;
    bool BlockedAt(std::uint64_t id, const Body& body, const BodyState& backup, const BodyStateUpdate& update);
    void WakeRestingOn(std::uint64_t id);
    // The bodies or the terrain changed: no remembered sweep holds any more.
    void ForgetSweeps();
};

}  // namespace quarrix::physics
