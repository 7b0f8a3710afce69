#pragma once
// The jump of a hovering vehicle: an upward kick through the support jets
// that are within the hover band, paid for with fuel. A jump stays active
// until every jet has left the band, so holding or repeating the key does
// not jump again in mid-air.

#include <cstdint>
#include <vector>

#include "physics/body_state.h"
#include "physics/hover_state.h"
#include "physics/vehicle_parameters.h"
#include "physics/world.h"

namespace quarrix::physics {

// The jump's share of one step. Jets below the hover height share the
// impulse mass × jump_velocity by their nearness to the ground. Returns true
// when the vehicle jumped: the velocity and spin changed, the fuel paid
// jump_fuel_cost, jump_active is set and event 9 is appended. Away from the
// ground jump_active is cleared; a jump that is refused (not pressed,
// already active, no jump velocity, no mass or too little fuel) changes
// nothing.
bool ApplyJump(BodyState& state, const HoverState& hover, const VehicleParameters& parameters, bool jump_pressed,
               std::uint64_t jump_sequence, bool& jump_active, float& fuel, std::uint64_t body_id,
               std::uint64_t tick, std::uint32_t duration_ms, std::vector<Event>& events);

}  // namespace quarrix::physics
