#pragma once
// What a hovering vehicle knows about the ground under its four support
// jets, kept in the body between steps. The ground probe writes the per-jet
// fields and the derived values; the vehicle force pass writes the rest.

#include <array>
#include <cstdint>

#include "physics/vector_math.h"

namespace quarrix::physics {

struct HoverState {
    std::array<Vec3, 4> jet_positions{};   // body frame
    std::array<Vec3, 4> jet_directions{};  // body frame
    std::array<Vec3, 4> jet_points{};      // world
    std::array<Vec3, 4> force_directions{};
    std::array<double, 4> clearance{};  // jet z minus ground z; 5000 without ground
    std::array<Vec3, 4> ground_point{};
    std::array<Vec3, 4> ground_normal{};
    std::array<bool, 4> grounded{};
    std::array<std::uint64_t, 4> support_id{};  // 0 for the terrain
    std::array<Vec3, 4> support_velocity{};
    std::array<double, 4> lift_factors{1.0, 1.0, 1.0, 1.0};
    std::array<float, 4> slope{};  // radians, jet pairs (0, 2), (1, 3), (0, 1), (2, 3)
    Vec3 mean_normal{0.0f, 0.0f, 1.0f};
    float speed = 0.0f;  // horizontal speed at probe time
    double hover_height = 1.0;
    double maximum_altitude = 1.0;
    double speed_height_bonus = 0.0;
    double gravity_percent = 1.0;
    double gravity = 160.0;
    double jet_level = 0.0;
    float tilt_target = 0.0f;
    float roll_command = 0.0f;

    friend bool operator==(const HoverState&, const HoverState&) = default;
};

}  // namespace quarrix::physics
