#pragma once
// The camera that follows a vehicle: from its eye (mode 0), from behind and
// above it turning with it (mode 1, chase), or from behind along the world's
// x axis without turning (mode 2, world chase). Chase positions and turns are
// smoothed over 200 ms and kept above the ground. The offline viewer follows
// its local vehicle with it, the game's observer cameras their target.

#include <cstdint>

#include "base/camera.h"
#include "physics/body_state.h"
#include "physics/terrain.h"
#include "session/quaternion.h"

namespace quarrix::client {

class ChaseCamera {
public:
    static constexpr std::uint32_t kEye = 0;
    static constexpr std::uint32_t kChase = 1;
    static constexpr std::uint32_t kWorldChase = 2;

    // Selects mode value % 3; the chase mode also jumps to its place behind
    // the state at once.
    void Reset(std::uint32_t mode, const physics::BodyState& state, float distance);

    // The view of this frame. The terrain is read in the chase modes only (the
    // camera stays 4.5 above it over the map and its border tiles), the eye
    // offset (body frame) in the eye mode only. The field of view follows the
    // zoom level.
    Camera Update(const physics::BodyState& state, const physics::Terrain* terrain, const physics::Vec3& eye_offset,
                  float distance, float zoom_level, double elapsed_ms, std::uint32_t width, std::uint32_t height);

    std::uint32_t Mode() const { return mode_; }
    bool Placed() const { return placed_; }
    const physics::Vec3& Position() const { return position_; }
    const Quaternion& Orientation() const { return orientation_; }

private:
    std::uint32_t mode_ = kEye;
    bool placed_ = false;
    physics::Vec3 position_;
    Quaternion orientation_;
};

}  // namespace quarrix::client
