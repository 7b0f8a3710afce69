#pragma once
// The client's own physics world for the match in progress. It runs the own
// vehicle (the owner) ahead of the server in fixed steps with the player's
// inputs, and mirrors every other solid entity as a body placed from the
// latest server or interpolated state, so that the owner collides with them
// as it will on the server. It keeps the owner's input and state histories
// for reconciliation, decides the owner's impact sounds and counts what it
// does. Game thread only; every time is the session's milliseconds.
//
// Body ids: entities use their entity id; the static map geometry uses
// kMapBodyIdBase plus the instance id, which no entity id reaches.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/land_grid.h"
#include "data/world_assets.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"
#include "physics/physics_session_record.h"
#include "physics/world.h"
#include "session/entity.h"
#include "session/quaternion.h"

namespace quarrix::client {

// Speed, height, radius, range, acceleration, strafe, thrust, drag.
using BomberTuning = std::array<float, 8>;
// Tank, scout.
using CoastTuning = std::array<float, 2>;

struct PredictionStats {
    std::uint64_t steps = 0;
    std::uint64_t replayed = 0;
    std::uint64_t corrections = 0;
    std::uint64_t hard_syncs = 0;
    std::uint64_t history_misses = 0;
    std::uint64_t dropped_time_ms = 0;  // simulation time given up beyond 500 ms per frame
    std::uint64_t mutation_motion = 0;
    std::uint64_t mutation_forced_pose = 0;
    std::uint64_t mutation_sleep = 0;
    double max_mutation_distance = 0.0;
    double max_position_error = 0.0;
    double max_velocity_error = 0.0;
    double position_error_sum = 0.0;
    double last_position_error = 0.0;
};

// One impact-sound row of the session settings; the default is the built-in
// row used before the server sent one.
struct ImpactSoundParams {
    float hard_threshold = 20.0f;
    float minimum_change = 4.0f;
    std::uint32_t hard_cooldown_ms = 700;
    std::uint32_t light_cooldown_ms = 550;
    std::array<std::uint32_t, 5> unused{};
};

// An event of the effects' entity list: the sound code as its kind, the
// owner's position.
using ImpactSoundEvent = server::protocol::EntityListEntry;

// A partial state of the own vehicle that a session mod driving the physics
// imposes.
struct OwnerPolicy {
    physics::BodyStateUpdate pose;  // position, orientation, velocity, spin, each optional
    std::optional<float> energy;    // the fuel fraction, 0..1
    std::optional<float> health;    // 0..1
    std::optional<bool> sleep;
    std::optional<bool> docked;
    std::int32_t dock_target = -1;  // -1 when not given
    bool forced_pose = false;
};

// Position, Euler angles (and their matrix), velocity and spin from the
// entity; no acceleration; asleep while docked; rest time 0, unsupported.
// The other fields keep their values.
void BodyStateFromEntity(const EntityFields& entity, physics::BodyState& state);

class Prediction : public physics::World {
public:
    // Where the predicted own vehicle stands now (world units, Euler angles).
    struct Pose {
        std::array<float, 3> position{};
        std::array<float, 3> orientation{};
    };
    // An owner input not yet acknowledged by the server.
    struct InputRecord {
        std::int32_t control_sequence = 0;
        float first_extra = 0.0f;  // a further quantised control value, not read here
        std::uint64_t frame_time_ms = 0;
        std::uint64_t tick = 0;  // the prediction tick + 1 when it was recorded
        physics::ControlValues axes;
        float second_extra = 0.0f;
    };
    struct RemoteEntry {
        std::int32_t unit_kind = 0;
        std::int32_t signature = 0;  // definition team, plus 10 × the stack count of a shield
    };

    static constexpr std::size_t kMaxHistory = 256;
    static constexpr std::uint64_t kMaxCatchUpMs = 500;

    // The terrain from the map's land grid, the parameter sets of the record
    // and the map's static collision. Throws std::runtime_error when the map
    // collision does not fit the geometry.
    Prediction(const assets::WorldAssets& world, std::filesystem::path data_folder,
               const net::PhysicsSessionRecord& record, bool mod_physics, const BomberTuning& bomber,
               const CoastTuning& coast);

    // --- What the session gives it ------------------------------------------
    // The session's entity table, given before every Advance: the steps
    // until the next call place the remote bodies as this table has them.
    void SetEntities(const std::map<std::int32_t, Entity>& entities);
    void SetOwnerCarries(bool carries) { owner_carries_ = carries; }
    // An owner input to predict with: kept (at most 256, oldest dropped)
    // unless the owner is passive or its sequence is not above the highest.
    void RecordInput(const InputRecord& record);
    // What a session mod that drives the physics gives the owner: the
    // controls of every step from now on.
    void SetCurrentInput(const physics::ControlValues& axes) { acknowledged_controls_ = axes; }
    // The session's tuning changed: pushed to the owner's parameters.
    void SetTuning(const BomberTuning& bomber, const CoastTuning& coast, const Entity* owner);

    // --- Bodies and parameters -----------------------------------------------
    // A body for the entity; its shape comes from the shape cache, loaded from
    // the data folder on first use.
    physics::BodyDescription DescribeEntityBody(const EntityFields& entity, bool owner);
    // Replaces any owner and the entity's remote body with an owner body,
    // fuel from the energy fraction of the owner's gauges. Throws
    // std::runtime_error when the world refuses the body (no owner is left
    // set then) or its parameters.
    void CreateOwnerBody(const Entity& entity, float energy_fraction, std::uint64_t now);
    void MakeOwnerPassive();
    void DropOwner();
    // Installs the owner's parameter set of the record with the session's
    // tuning, and its support jets; keeps the record in every case. The
    // entity must be the owner while a live owner exists
    // (std::logic_error otherwise).
    void PushVehicleParameters(const net::PhysicsSessionRecord& record, const Entity* owner);
    std::optional<physics::BodyState> OwnerBody() const;
    float OwnerFuelFraction() const;
    // The terrain rebuilt from an edited land grid; the state history goes
    // and the owner body is woken.
    void RebuildTerrain(const assets::LandGrid& land);

    // --- Owner policy and presentation -----------------------------------------
    void ApplyOwnerPolicy(const OwnerPolicy& policy);
    // The owner between the last two steps, by the time since the last step.
    physics::BodyState LocalOwnerState(std::uint64_t now) const;
    // What is drawn for the own vehicle: the local state with the decaying
    // correction.
    physics::BodyState OwnerPresentation(std::uint64_t now) const;
    void ResetPresentation();
    std::optional<Pose> OwnerPose() const;
    // The land of the prediction's world, which the chase cameras stay above.
    const physics::Terrain* WorldTerrain() const { return &GetTerrain(); }

    // --- Owner updates -----------------------------------------------------------------
    // The server's state of the owner at the update's tick, reconciled with
    // the prediction: components within the entity's tolerances below the
    // server's value keep the predicted value, the owner is reset to the
    // result, the acknowledged inputs go and the rest are replayed, and the
    // jump of the picture becomes a correction that fades over about 100 ms
    // (a jump of more than 50 units, or a hard synchronisation, is shown at
    // once). Duplicate and older updates (wrap-around order) and updates
    // without owner motion are ignored. In the mod-physics mode the update's
    // fresh owner fields are applied as an owner policy instead.
    // `energy_fraction` is the owner gauges' fuel fraction; `owner_block` is
    // true when those gauges came from this very update. Throws
    // std::runtime_error when the world refuses the owner's reset.
    void ReconcileOwner(const Entity& owner, const server::protocol::Update& update, float energy_fraction,
                        std::uint64_t now, bool owner_block);

    // --- Stepping ------------------------------------------------------------------
    // Catches the step clock up with the session time in whole steps, at most
    // 500 ms of them; a docked owner that is not passive does not move.
    void Advance(std::uint64_t now, bool owner_docked);
    // One fixed step of the owner and the remotes.
    void Step(bool resimulation);
    // Once per frame: the sound of an owner impact since the last sound.
    std::optional<ImpactSoundEvent> NextImpactSound(const ImpactSoundParams& params, std::uint32_t now);

    // --- What it shows ---------------------------------------------------------------
    const PredictionStats& Stats() const { return stats_; }
    std::int32_t OwnerId() const { return owner_id_; }
    std::int32_t OwnerKind() const { return owner_kind_; }
    bool OwnerPassive() const { return owner_passive_; }
    float OwnerSize() const { return owner_size_; }
    std::uint64_t PredictionTick() const { return tick_; }
    std::uint64_t StepClock() const { return step_clock_; }
    std::uint32_t StepMs() const { return record_.tick_ms; }
    const net::PhysicsSessionRecord& Record() const { return record_; }
    const BomberTuning& Bomber() const { return bomber_; }
    const CoastTuning& Coast() const { return coast_; }
    const std::map<std::int32_t, RemoteEntry>& Remotes() const { return remotes_; }
    const std::deque<InputRecord>& InputHistory() const { return input_history_; }
    const std::map<std::uint64_t, physics::BodyState>& StateHistory() const { return state_history_; }
    const physics::ControlValues& AcknowledgedControls() const { return acknowledged_controls_; }
    const physics::ControlValues& LatestControls() const { return latest_controls_; }
    const std::map<std::string, physics::CollisionShape>& ShapeCache() const { return shape_cache_; }
    std::size_t ShapeLoads() const { return shape_loads_; }
    bool ContactFlag() const { return contact_; }
    bool RemoteContactFlag() const { return remote_contact_; }
    bool PairFilterInstalled() const { return pair_filter_installed_; }
    std::uint32_t RandomState() const { return random_state_; }
    bool ModPhysics() const { return mod_physics_; }
    // Whether an update has told the server's tick yet.
    bool TickKnown() const { return tick_known_; }
    std::optional<std::uint32_t> LastReconciledSequence() const { return last_reconciled_sequence_; }
    std::int32_t AcknowledgedControlSequence() const { return acknowledged_control_sequence_; }
    const physics::Vec3& CorrectionOffset() const { return correction_offset_; }
    const Quaternion& CorrectionRotation() const { return correction_rotation_; }

private:
    // The pose and motion a remote body takes in each step.
    struct RemotePose {
        physics::Vec3 position;
        physics::Vec3 euler;
        physics::Mat3 orientation;
        physics::Vec3 velocity;
        physics::Vec3 spin;
    };
    // An entity of the table the last SetEntities gave: its fields without
    // the replica samples, what its track shows, and its body's pose, worked
    // out once for all the steps of the table.
    struct TableEntry {
        std::int32_t id = 0;  // the table's key
        EntityFields fields;
        bool has_track = false;
        ReplicaPose track_pose;
        std::array<float, 3> track_velocity{};
        std::array<float, 3> track_spin{};
        bool posed = false;
        RemotePose pose;
    };

    std::uint64_t OwnerBodyId() const { return static_cast<std::uint32_t>(owner_id_); }
    const physics::VehicleParameters& OwnerClassSet(const net::PhysicsSessionRecord& record) const;
    const TableEntry* FindEntry(std::int32_t id) const;
    static const RemotePose& PoseOf(TableEntry& entry);
    void SyncRemotes();
    void NoteOwnerContacts(const std::vector<physics::Event>& events);
    void RecordOwnerState();
    void ApplyUpdateAsPolicy(const Entity& owner, const server::protocol::Update& update, float energy_fraction,
                             bool owner_block);
    void SetOwnerFuel(float energy_fraction);

    std::filesystem::path data_folder_;
    net::PhysicsSessionRecord record_;
    BomberTuning bomber_;
    CoastTuning coast_;
    std::map<std::string, physics::CollisionShape> shape_cache_;
    std::size_t shape_loads_ = 0;
    std::map<std::int32_t, RemoteEntry> remotes_;
    std::deque<InputRecord> input_history_;
    std::map<std::uint64_t, physics::BodyState> state_history_;
    std::vector<TableEntry> table_;  // by id
    std::int32_t owner_id_ = 0;
    std::int32_t owner_kind_ = 0;
    std::int32_t highest_control_sequence_ = 0;
    std::int32_t acknowledged_control_sequence_ = 0;
    float owner_size_ = 0.0f;
    std::uint64_t tick_ = 0;
    std::uint64_t step_clock_ = 0;
    std::uint64_t last_correction_time_ = 0;
    std::optional<std::uint32_t> last_reconciled_sequence_;
    bool tick_known_ = false;
    bool owner_passive_ = false;
    physics::ControlValues latest_controls_;
    physics::ControlValues acknowledged_controls_;
    physics::Vec3 correction_offset_;
    Quaternion correction_rotation_;
    physics::BodyState pre_step_;
    PredictionStats stats_;
    bool contact_ = false;
    bool remote_contact_ = false;
    physics::Vec3 previous_velocity_;
    std::uint32_t last_light_impact_ = 0;
    std::uint32_t last_hard_impact_ = 0;
    std::uint32_t random_state_ = 1;
    bool mod_physics_ = false;
    bool owner_carries_ = false;
    bool pair_filter_installed_ = false;
};

}  // namespace quarrix::client
