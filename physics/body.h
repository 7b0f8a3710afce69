#pragma once
// One simulated body of a physics world and the description it is made from.
// A body's settings (shape, support jets, parameters, flags given at
// creation) sit beside its runtime state; the BodyState comes first.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/control_input.h"
#include "physics/hover_state.h"
#include "physics/shape_world_cache.h"
#include "physics/step_motion.h"
#include "physics/support_jets.h"
#include "physics/terrain.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::physics {

// Body vehicle kinds.
inline constexpr std::uint8_t kPassiveBody = 0;
inline constexpr std::uint8_t kTankBody = 1;   // moves by the Tank parameter set
inline constexpr std::uint8_t kScoutBody = 2;  // moves by the Scout parameter set

struct BodyDescription {
    std::uint64_t id = 0;  // must be set; 0 is refused
    BodyState state;
    MassProperties base_mass_properties;
    std::optional<MassProperties> mass_properties_override;
    CollisionShape shape;
    SupportJetSet support_jets = SupportJetsTank2();
    float fuel = 33000.0f;
    float jet_level = 0.0f;
    ControlValues controls;
    std::uint64_t last_applied_input_sequence = 0;
    bool is_static = false;
    std::uint8_t vehicle_kind = kTankBody;
    bool solid = true;  // takes part in contacts and casts
};

// The vehicle forces' record of a flight.
struct FlightFlags {
    bool airborne = false;
    bool launched = false;  // also set by a velocity-only state update
    bool jumped = false;
    bool pitch_capture_armed = false;
    bool launch_pitch_offset_active = false;
    float captured_tilt_target = 0.0f;
    float launch_pitch_offset = 0.0f;

    friend bool operator==(const FlightFlags&, const FlightFlags&) = default;
};

struct Body {
    BodyState state;  // first: callers read and write it through the body pointer
    MassProperties base_mass_properties;
    CollisionShape shape;
    ShapeWorldCache shape_cache;
    // The overlap tests' answers against other bodies of the world, kept from
    // step to step: a body held at the same pose meets the same tests again.
    // They name shapes by address, so the world drops them all whenever it
    // removes a body.
    PairOverlapMemo overlap_answers;
    SupportJetSet support_jets{};
    HoverState hover;
    bool zoomed = false;
    FlightFlags flight;
    float filtered_yaw_torque = 0.0f;
    float fuel = 0.0f;
    bool solid = true;
    float jet_level = 0.0f;
    ControlValues controls;
    std::vector<ControlInput> queued_inputs;  // in the order of acceptance
    std::uint64_t last_applied_input_sequence = 0;
    std::uint64_t last_contact_tick = 0;
    bool is_static = false;
    std::uint8_t vehicle_kind = kTankBody;
    std::optional<VehicleParameters> own_parameters;
    bool jump_active = false;
    std::int32_t collision_group = -1;  // -1 none

    // The terrain is valid and its surface at the state's x and y lies above
    // the state's z.
    static bool IsBelowTerrain(const BodyState& state, const Terrain& terrain);
};

// Fills the body's mesh figures from its shape: bounding radius, local
// bounds, worst triangle aspect and smallest altitude, and whether the mesh
// is usable (finite, indices in range, no degenerate or too thin triangle).
void ComputeMeshQuality(Body& body);

}  // namespace quarrix::physics
