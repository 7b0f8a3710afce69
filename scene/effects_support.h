#pragma once
// What the effect sources share: the session's settings record, unit kinds,
// rotations and conversions between the vector types that meet here.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/audio.h"
#include "net/protocol/state_messages.h"
#include "renderer/math3d.h"
#include "scene/camera.h"
#include "scene/effects.h"
#include "session/entity.h"
#include "session/game_session.h"

namespace quarrix::client::fx {

inline constexpr std::int32_t kKindTank = 0;
inline constexpr std::int32_t kKindScout = 1;
inline constexpr std::int32_t kKindBomber = 3;
inline constexpr std::int32_t kKindFlak = 5;
inline constexpr std::int32_t kKindPulse = 6;
inline constexpr std::int32_t kKindHunter = 8;
inline constexpr std::int32_t kKindPiercer = 11;
inline constexpr std::int32_t kKindThumper = 12;
inline constexpr std::int32_t kKindFlare = 17;
inline constexpr std::int32_t kKindSpaceship = 21;
inline constexpr std::int32_t kKindGunTurret = 30;
inline constexpr std::int32_t kKindDarklight = 35;

inline constexpr float kDefaultGravity = 160.0f;

inline bool IsVehicle(std::int32_t kind) {
    return kind == kKindTank || kind == kKindScout || kind == kKindBomber;
}

// Placed in the world and alive.
inline bool IsLive(const Entity& entity) {
    return entity.Present() && entity.health > 0.0f;
}

// The connection is Ready, or a recording plays.
inline bool InGame(const GameSession& session) {
    return session.ReplayPlayback() || session.ConnectionOf().GetState() == net::ConnectionState::Ready;
}

inline ge::renderer::environment::Vector ToVector(const EffectVector& v) {
    return {v.x, v.y, v.z};
}
inline EffectVector FromVector(const ge::renderer::environment::Vector& v) {
    return {v.x, v.y, v.z};
}
inline EffectVector FromArray(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}
inline Vec3f ToVec3f(const EffectVector& v) {
    return {v.x, v.y, v.z};
}
inline AudioPosition At(const EffectVector& v) {
    return AudioPosition{v.x, v.y, v.z, true};
}
inline AudioPosition Unpositioned() {
    return AudioPosition{};
}

// The rotation of Euler angles (roll, pitch, yaw) as the renderer builds it.
struct Rotation {
    ge::renderer::Matrix3 matrix;

    explicit Rotation(const EffectVector& euler) : matrix(ge::renderer::EulerRotation(ToVector(euler))) {}
    EffectVector operator*(const EffectVector& v) const {
        return FromVector(ge::renderer::Rotate(matrix, ToVector(v)));
    }
    // The transpose: world directions into the rotated frame.
    EffectVector Inverse(const EffectVector& v) const {
        const auto& m = matrix.m;
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }
};

// The camera position and its right axis.
inline EffectVector CameraEye(const Camera& camera) {
    const std::array<double, 3> eye = camera.Eye();
    return {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
}

inline float Distance(const EffectVector& a, const EffectVector& b) {
    return physics::Length(a - b);
}

// A 16-bit draw of the generator, as the older game's random calls gave.
inline std::uint32_t Draw15(std::mt19937& random) {
    return random() & 0x7FFFu;
}

// The weapon set and raw slot mask of a unit: the session's own status for the
// watched unit, else the entity's.
struct WeaponSelection {
    std::int64_t set = -1;
    std::uint32_t mask = 0;
};
inline WeaponSelection SelectionOf(const GameSession& session, const Entity& entity, std::int32_t watchedUnit) {
    if (watchedUnit != 0 && entity.id == watchedUnit) {
        return {static_cast<std::int64_t>(session.Gauges().weapon_set), session.Gauges().slot_mask};
    }
    return {entity.status_value_1, static_cast<std::uint32_t>(entity.status_value_3)};
}
inline bool IsSlotSelected(const server::protocol::SessionSettings* settings, const WeaponSelection& selection,
                           std::uint32_t slot) {
    if (selection.set < 0 || selection.set > 3) return false;
    return server::protocol::IsWeaponSlotSelected(settings, static_cast<std::uint32_t>(selection.set), slot,
                                                  selection.mask);
}

}  // namespace quarrix::client::fx
