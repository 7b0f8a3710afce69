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
#include <string>
#include <vector>

#include "physics/body.h"
#include "physics/terrain.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::physics {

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

    // False when the id is 0 or taken. Emits no event.
    bool AddBody(BodyDescription description);
    // Wakes every body resting on it, then destroys it; false when unknown.
    bool RemoveBody(std::uint64_t id);
    // Valid until the body is removed or the world destroyed.
    Body* FindBody(std::uint64_t id);
    const Body* FindBody(std::uint64_t id) const;
    // Wakes a body that is not static and, depth first, what rests on it.
    void WakeBody(std::uint64_t id);
    // Appends the input to a live vehicle body's queue when its sequence is new.
    bool QueueInput(std::uint64_t id, const ControlInput& input);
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
    // clears it between steps.
    PairFilter pair_filter;

private:
    std::uint64_t tick_ = 0;     // of the last step or reset
    std::uint64_t time_ms_ = 0;  // simulated time

    void Emit(std::uint8_t type, std::uint64_t body);
    void WakeRestingOn(std::uint64_t id);
};

}  // namespace quarrix::physics
