/*
 * Builds each frame's Camera from a vehicle's body state. Reset picks the mode and places a chase
 * camera at once. Update does one of two things: it reads the eye straight off the body, or it
 * eases the kept position_ and orientation_ toward a target behind the vehicle and holds it above
 * nearby ground. It then turns the view into right, forward and up plane rows through the eye,
 * plus a focal length and screen centre. The kept pose carries the smoothing from call to call, so
 * Update needs each frame's elapsed time.
 */
#include "session/chase_camera.h"

#include <algorithm>

#include "base/zoom_optics.h"
#include "physics/scalar_math.h"

namespace quarrix::client {
namespace {

constexpr float kShortestBack = 9.813613f;
constexpr float kChaseHeight = 4.906806f;
constexpr float kWorldChaseHeight = 2.4534032f;
constexpr float kGroundClearance = 4.5f;
constexpr double kSmoothingMs = 200.0;

// How far behind the vehicle a chase camera sits.
float BackDistance(float distance) {
    // Grows by 44 per unit of distance from a base of 6, but never drops below kShortestBack:
    // distance 0 gives 9.813613, and distance 0.5 gives 28.
    return std::max(kShortestBack, static_cast<float>(distance * 44.0 + 6.0));
}

physics::Vec3 ChaseOffset(const physics::Vec3& euler, float distance) {
    return physics::RotateByEuler({-BackDistance(distance), 0.0f, kChaseHeight}, euler);
}

std::array<double, 4> Axis(const physics::Vec3& axis, const physics::Vec3& eye) {
    // Pairs the axis with the offset -(axis · eye), so axis · p plus the offset gives p's
    // coordinate along that axis, measured from the eye.
    const double offset = -(static_cast<double>(axis.x) * eye.x + static_cast<double>(axis.y) * eye.y +
                            static_cast<double>(axis.z) * eye.z);
    return {axis.x, axis.y, axis.z, offset};
}

}  // namespace

void ChaseCamera::Reset(std::uint32_t mode, const physics::BodyState& state, float distance) {
    // A mode of 4 selects 1. The other modes leave position_, orientation_ and placed_ unchanged,
    // so a later world-chase Update eases from any earlier place instead of starting at its
    // target.
    mode_ = mode % 3;
    if (mode_ != kChase) return;
    position_ = state.position + ChaseOffset(state.euler, distance);
    orientation_ = QuaternionFromEuler(state.euler);
    placed_ = true;
}

Camera ChaseCamera::Update(const physics::BodyState& state, const physics::Terrain* terrain,
                           const physics::Vec3& eye_offset, float distance, float zoom_level, double elapsed_ms,
                           std::uint32_t width, std::uint32_t height) {
    physics::Vec3 eye;
    physics::Mat3 view;
    if (mode_ == kEye) {
        eye = state.position + physics::RotateByEuler(eye_offset, state.euler);
        view = physics::EulerToMatrix(state.euler);
    } else {
        const bool turning = mode_ == kChase;
        const physics::Vec3 target =
            state.position + (turning ? ChaseOffset(state.euler, distance)
                                      : physics::Vec3{-BackDistance(distance), 0.0f, kWorldChaseHeight});
        const Quaternion target_orientation = QuaternionFromEuler(turning ? state.euler : physics::Vec3{});
        if (!placed_) {
            position_ = target;
            orientation_ = target_orientation;
            placed_ = true;
        }
        // A 50 ms frame gives 0.25 and closes a quarter of the gap; 200 ms or more snaps to the
        // target.
        const auto f = static_cast<float>(std::min(1.0, elapsed_ms / kSmoothingMs));
        position_.x += (target.x - position_.x) * f;
        position_.y += (target.y - position_.y) * f;
        position_.z += (target.z - position_.z) * f;
        if (terrain != nullptr) {
            // The map and its eight border tiles.
            const float w = static_cast<float>(terrain->nx - 1) * terrain->dx;
            const float h = static_cast<float>(terrain->ny - 1) * terrain->dy;
            const float ox = terrain->origin_x, oy = terrain->origin_y;
            // With the map's extent w, x is accepted from ox - w to ox + 2w, one map width past
            // each edge; outside that range there is no ground clamp.
            if (position_.x >= ox - w && position_.x <= ox + 2 * w && position_.y >= oy - h &&
                position_.y <= oy + 2 * h) {
                position_.z = std::max(position_.z, terrain->Sample(position_.x, position_.y).height + kGroundClearance);
            }
        }
        orientation_ = SlerpQuaternion(orientation_, target_orientation, f);
        view = MatrixFromQuaternion(orientation_);
        eye = position_;
    }

    Camera camera;
    camera.right = Axis(view.Transform({0.0f, -1.0f, 0.0f}), eye);
    camera.forward = Axis(view.Transform({1.0f, 0.0f, 0.0f}), eye);
    camera.up = Axis(view.Transform({0.0f, 0.0f, 1.0f}), eye);
    camera.focal = (width / 2.0) / physics::Tan(ZoomFieldOfView(zoom_level) / 2.0);
    camera.center_x = width / 2.0;
    camera.center_y = height / 2.0;
    camera.near_plane = 0.25f;
    camera.far_plane = 10000.0f;
    return camera;
}

}  // namespace quarrix::client
