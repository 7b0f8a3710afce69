#pragma once
// Where a vehicle's shot starts and ends: the muzzle point of each vehicle
// model, the Euler angles that look along a direction, and the launch that
// places a shot with its random spread. The effects layer draws shots with it.

#include <array>
#include <cstdint>

#include "physics/body_state.h"
#include "physics/vector_math.h"

namespace quarrix::physics {

// The muzzle point in the body frame: the scout models for unit kind 1, the
// tank models for every other kind; the team-2 model for team 2.
Vec3 MuzzleOffset(int unit_kind, int team);

// Euler angles whose forward axis runs along `direction` with no roll:
// (0, 0, 0) for (1, 0, 0) and for a zero vector.
Vec3 LookRotation(const Vec3& direction);

struct LaunchAim {
    Vec3 target;
    std::int32_t target_kind = 0;  // unit-kind code of the target
    bool has_target = false;
};

struct LaunchParameters {
    double range_min = 0.0;
    double range_extra = 0.0;
    double spread = 0.0;        // lateral spread per unit of range
    double aim_cone_cos = 1.0;  // cosine of the widest angle between hull and aim
};

struct LaunchPoints {
    Vec3 start;
    Vec3 end;
};

// The shot of `shooter` (unit kind `shooter_kind`). The muzzle is raised by
// 0.2 in place, so callers pass a fresh copy each time; the low 15 bits of
// the three seeds pick the range and the two spread offsets.
LaunchPoints ComputeLaunch(const BodyState& shooter, std::uint32_t shooter_kind, Vec3& muzzle, const LaunchAim& aim,
                           const LaunchParameters& parameters, const std::array<std::uint16_t, 3>& seeds);

}  // namespace quarrix::physics
