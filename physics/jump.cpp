/*
 * Applies one step's jump for a hovering vehicle. Each support jet inside the hover band takes a
 * share of the impulse mass × jump_velocity, applied at the jet's point measured from the jets'
 * centre. On success the fuel is charged, jump_active is set and a jump event is recorded.
 */
#include "physics/jump.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quarrix::physics {

bool ApplyJump(BodyState& state, const HoverState& hover, const VehicleParameters& parameters, bool jump_pressed,
               std::uint64_t jump_sequence, bool& jump_active, float& fuel, std::uint64_t body_id,
               std::uint64_t tick, std::uint32_t duration_ms, std::vector<Event>& events) {
    // The band is floored at 0.001 so the division below never divides by zero. With a band of 1,
    // a jet at clearance 0.25 gets a share of 0.75.
    const double band = std::max(0.001, hover.hover_height);
    std::array<double, 4> share{};
    int in_contact = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!hover.grounded[i] || !(hover.clearance[i] < band)) continue;
        share[i] = 1.0 - std::clamp(hover.clearance[i] / band, 0.0, 1.0);
        if (share[i] > 0.0) {
            ++in_contact;
            total += share[i];
        }
    }
    // When no jet is in the band, jump_active is cleared before the press is checked. This re-arms
    // the jump only once the vehicle has left the ground.
    if (!(total > 0.0)) {
        jump_active = false;
        return false;
    }
    const VehicleTuning& tuning = parameters.tuning;
    const float mass = state.mass_properties.mass;
    if (!jump_pressed || jump_active || !(tuning.jump_velocity > 0.0) || !(mass > 0.0f)) return false;
    const double cost = std::max(0.0, tuning.jump_fuel_cost);
    if (fuel < cost) return false;

    Vec3 centre = hover.jet_positions[0];
    for (std::size_t i = 1; i < 4; ++i) centre += hover.jet_positions[i];
    centre *= 0.25f;
    const double kick = mass * tuning.jump_velocity;
    const Vec3 up = state.orientation.Transform({0.0f, 0.0f, 1.0f});
    Vec3 velocity_change;
    Vec3 spin_change;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(share[i] > 0.0)) continue;
        const Vec3 direction = NormalizeOr(state.orientation.Transform(Negate(hover.jet_directions[i])), up);
        const Vec3 point = state.orientation.Transform(hover.jet_positions[i] - centre) + state.position;
        // Each share is divided by the total, so the impulses add up to kick. For example, raw
        // shares of 0.75 and 0.25 take 75% and 25% of it.
        state.ApplyImpulse(point, direction, share[i] / total * kick, velocity_change, spin_change);
    }
    // The per-jet changes are summed during the loop and applied to the state only here.
    state.velocity += velocity_change;
    state.spin += spin_change;
    fuel = static_cast<float>(fuel - cost);
    jump_active = true;

    Event event;
    event.type = event_type::kJump;
    event.tick = tick;
    event.body = body_id;
    event.value = static_cast<std::int32_t>(duration_ms);
    event.feature = in_contact;
    event.point = state.position;
    event.normal = hover.mean_normal;
    event.value_vector = velocity_change;
    event.scalar0 = cost;
    // The jump sequence is carried as a double in scalar1.
    event.scalar1 = static_cast<double>(jump_sequence);
    events.push_back(event);
    return true;
}

}  // namespace quarrix::physics
