/*
 * Implements the free-flight camera and the observer camera that steers it. The free-flight camera
 * keeps held keys in a set. On each Update it eases yaw and pitch towards targets set by the mouse
 * and the turning keys, then moves along the view by the held movement keys. SetFromView and
 * SetPosition let other modes overwrite its pose. The observer camera chooses what to watch,
 * either a player's vehicle found through the session's player-to-vehicle map or one live entity.
 * Once per frame it computes an orbit, chase or eye view and writes it into the free-flight
 * camera, with the chase state kept in a ChaseCamera that is reset whenever the target or the mode
 * changes.
 */
#include "session/observer_camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "physics/vector_math.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

constexpr float kLookRate = 0.0025f;  // rad per mouse unit
constexpr float kTurnRate = 1.5f;     // rad per second of held key
// A longer frame counts as only 0.1 s, so a stall cannot fly the camera far in one frame.
constexpr float kMaxStep = 0.1f;      // s
constexpr float kTurnSmoothing = 0.16f;
constexpr float kQuickTurn = 0.045f;
// Time constant in seconds with which the smoothed velocity follows the wanted one.
constexpr float kMoveSmoothing = 0.18f;
// Shift multipliers indexed by speed level minus one, so the default level 3 gives 8.
constexpr std::array<float, 9> kBoosts{2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 24.0f, 32.0f, 48.0f, 64.0f};
// The observer's first Update counts as a 16 ms step; later gaps count at most 100 ms.
constexpr std::uint64_t kFirstStepMs = 16;
constexpr std::uint64_t kLongestStepMs = 100;
constexpr float kOrbitLift = 3.0f;
constexpr float kReplayEyeHeight = 4.906806f;
constexpr std::uint32_t kViewWidth = 640;
constexpr std::uint32_t kViewHeight = 480;

Vec3f ToVec3f(const Vec3& v) {
    return {v[0], v[1], v[2]};
}

physics::Vec3 ToPhysics(const Vec3& v) {
    return {v[0], v[1], v[2]};
}

Vec3f ToVec3f(const physics::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Id 0 is never looked up. An entity counts only while it is present with positive health, so a
// destroyed target stops being followed.
const Entity* LiveEntity(const GameSession& session, std::int32_t id) {
    const Entity* entity = id != 0 ? session.World().Find(id) : nullptr;
    return entity != nullptr && entity->Present() && entity->health > 0.0f ? entity : nullptr;
}

}  // namespace

bool IsNumpadDigitKeyName(std::string_view name) {
    // Exactly "num_" plus one digit from 1 to 9, so "num_0" and "num_10" do not match.
    return name.size() == 5 && name.starts_with("num_") && name[4] >= '1' && name[4] <= '9';
}

bool IsOrbitDistanceKey(std::string_view name) {
    return name == "-" || name == "=" || name == "+" || name == "num_minus" || name == "num_plus";
}

// --- FreeFlightCamera ---------------------------------------------------------

void FreeFlightCamera::HandleKey(std::string_view name, bool pressed) {
    if (IsNumpadDigitKeyName(name)) {
        // Digit keys never enter the held set, so they never steer, and their release does
        // nothing.
        if (pressed) speed_level_ = std::clamp(name[4] - '0', 1, 9);
        return;
    }
    if (pressed) {
        // The set ignores a second press of a held key, and releasing a key that is not held
        // changes nothing.
        held_.emplace(name);
    } else if (const auto it = held_.find(name); it != held_.end()) {
        held_.erase(it);
    }
}

void FreeFlightCamera::Look(float dx, float dy) {
    // Mouse motion only moves the targets; Update eases the real angles towards them.
    if (!active_) return;
    target_yaw_ += dx * kLookRate;
    // Pitch stays within ±1.5 rad, just short of vertical, where the heading that SetFromView
    // takes from forward x and y would vanish.
    target_pitch_ = std::clamp(target_pitch_ - dy * kLookRate, -kMaxPitch, kMaxPitch);
}

void FreeFlightCamera::SetSpeed(float speed) {
    speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

float FreeFlightCamera::Boost() const {
    // The clamp keeps the index within 0..8 whatever level is stored.
    return kBoosts[static_cast<std::size_t>(std::clamp(speed_level_, 1, 9) - 1)];
}

void FreeFlightCamera::Update(float dt) {
    if (!active_) return;
    // A negative dt counts as zero.
    const float t = std::clamp(dt, 0.0f, kMaxStep);

    // KeyHeld gives 1 or 0, so opposite keys cancel. Holding both "c" and "right" turns at twice
    // the rate.
    target_yaw_ += (KeyHeld("c") + KeyHeld("right") - KeyHeld("left") - KeyHeld("z")) * t * kTurnRate;
    target_pitch_ = std::clamp(target_pitch_ + (KeyHeld("up") - KeyHeld("down")) * t * kTurnRate, -kMaxPitch, kMaxPitch);
    // Exponential easing makes the share closed per second the same at any frame rate.
    const float a = 1.0f - std::exp(-t / (smoothing_ ? kTurnSmoothing : kQuickTurn));
    yaw_ += (target_yaw_ - yaw_) * a;
    pitch_ += (target_pitch_ - pitch_) * a;
    // Keep the yaw near zero so that it never loses precision.
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    // Whole turns are taken off both the yaw and its target, so their difference and the easing
    // stay unchanged. Example: a yaw of 7.0 loses one turn and becomes about 0.717.
    const float whole = std::round(yaw_ / kTurn) * kTurn;
    yaw_ -= whole;
    target_yaw_ -= whole;

    const float f = KeyHeld("w") - KeyHeld("s");
    const float r = KeyHeld("d") - KeyHeld("a");
    // Several up keys add up, so u can reach 4 before the normalisation below.
    const float u = KeyHeld(" ") + KeyHeld("space") + KeyHeld("e") + KeyHeld("v") - KeyHeld("ctrl") - KeyHeld("q");
    const float sy = std::sin(yaw_), cy = std::cos(yaw_);
    const float sp = std::sin(pitch_), cp = std::cos(pitch_);
    // Forward follows the heading tilted by pitch, right is the level perpendicular (cos yaw, -sin
    // yaw), and up adds straight to z.
    const Vec3 m{sy * cp * f + cy * r, cy * cp * f - sy * r, sp * f + u};
    const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float k = KeyHeld("shift") > 0.0f ? Boost() : 1.0f;
    // Dividing by the length, but never by less than 1, keeps diagonal flight from being faster
    // without scaling short moves up. Example: w+d at pitch 0 has length √2, so at speed 100 and t
    // 0.016 each axis moves 1.6/√2.
    const float step = k * speed_ * t / std::max(length, 1.0f);

    // The smoothed path eases the velocity towards the wanted one (the move divided by t). It is
    // skipped at t 0 so that nothing is divided by zero.
    if (smoothing_ && t > 0.0f) {
        const float b = 1.0f - std::exp(-t / kMoveSmoothing);
        for (std::size_t i = 0; i < 3; ++i) {
            velocity_[i] += (m[i] * step / t - velocity_[i]) * b;
            position_[i] += velocity_[i] * t;
        }
    } else {
        for (std::size_t i = 0; i < 3; ++i) position_[i] += m[i] * step;
    }
}

void FreeFlightCamera::SetFromView(const Camera& camera) {
    const std::array<double, 3> eye = camera.Eye();
    position_ = {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
    // atan2(x, y) gives yaw 0 along +y, matching Direction. The clamp keeps asin defined when
    // forward z drifts just past ±1.
    yaw_ = static_cast<float>(std::atan2(camera.forward[0], camera.forward[1]));
    pitch_ = static_cast<float>(std::asin(std::clamp(camera.forward[2], -1.0, 1.0)));
    // The targets equal the new angles, so Update does not ease back to the old view.
    target_yaw_ = yaw_;
    target_pitch_ = pitch_;
}

void FreeFlightCamera::Enter(const Camera& camera) {
    // The pose is taken first; StopMotion then clears velocity and held keys and pins the targets
    // to that pose.
    SetFromView(camera);
    active_ = true;
    StopMotion();
}

void FreeFlightCamera::Leave() {
    active_ = false;
    StopMotion();
}

void FreeFlightCamera::StopMotion() {
    velocity_ = {};
    held_.clear();
    // Any turn still being eased is dropped.
    target_yaw_ = yaw_;
    target_pitch_ = pitch_;
}

Vec3 FreeFlightCamera::Direction() const {
    return {std::sin(yaw_) * std::cos(pitch_), std::cos(yaw_) * std::cos(pitch_), std::sin(pitch_)};
}

FreeFlightCamera::PoseValues FreeFlightCamera::Pose() const {
    return {position_, {0.0f, -pitch_, std::numbers::pi_v<float> / 2.0f - yaw_}};
}

Camera FreeFlightCamera::ViewMatrix(std::uint32_t width, std::uint32_t height) const {
    const Vec3 d = Direction();
    // The look-at target lies one unit ahead along Direction.
    return Camera::LookAt(ToVec3f(position_), {position_[0] + d[0], position_[1] + d[1], position_[2] + d[2]}, width,
                          height);
}

// --- ObserverCamera -------------------------------------------------------------

std::vector<std::int32_t> ObserverCamera::Candidates(const GameSession& session) const {
    // Only teams 1 and 2 take part. A filter of 0 admits both, and the order is the session's
    // player iteration order.
    std::vector<std::int32_t> players;
    for (const auto& [id, player] : session.Players()) {
        const auto team = static_cast<std::int32_t>(player.team);
        if ((team == 1 || team == 2) && (team_filter_ == 0 || team == team_filter_)) {
            players.push_back(static_cast<std::int32_t>(id));
        }
    }
    return players;
}

void ObserverCamera::Follow(const GameSession& session, std::int32_t entityId) {
    // An entity driven by a player is followed through that player, so FollowedEntity finds
    // whatever vehicle the player has next. This branch leaves first_person_ as it is; the
    // direct-entity branch below turns it off.
    for (const auto& [player, vehicle] : session.PlayerVehicles()) {
        if (entityId != 0 && static_cast<std::int32_t>(vehicle) == entityId) {
            followed_player_ = static_cast<std::int32_t>(player);
            followed_entity_ = 0;
            chase_ = true;
            chase_entity_ = 0;
            return;
        }
    }
    if (LiveEntity(session, entityId) == nullptr) return;
    followed_entity_ = entityId;
    followed_player_ = 0;
    first_person_ = false;
    chase_ = true;
    chase_entity_ = 0;
}

void ObserverCamera::CyclePlayer(const GameSession& session, int step) {
    // Cycling always drops a directly followed entity.
    followed_entity_ = 0;
    const std::vector<std::int32_t> players = Candidates(session);
    if (players.empty()) {
        followed_player_ = 0;
        return;
    }
    const auto n = static_cast<std::ptrdiff_t>(players.size());
    const auto at = std::find(players.begin(), players.end(), followed_player_);
    std::ptrdiff_t index = 0;
    if (at != players.end()) {
        // The double modulo wraps negative steps. Example: with 3 players at index 0 and step -1,
        // (-1 % 3 + 3) % 3 = 2, the last player.
        index = ((at - players.begin() + step) % n + n) % n;
    } else {
        index = step < 0 ? n - 1 : 0;
    }
    followed_player_ = players[static_cast<std::size_t>(index)];
    // Clearing chase_entity_ makes Update reset the chase camera behind the new target.
    chase_ = true;
    chase_entity_ = 0;
}

std::int32_t ObserverCamera::FollowedEntity(const GameSession& session, std::int32_t playerId) const {
    std::int32_t id = followed_entity_;
    // A nonzero player id wins over a direct entity. Player 0 with a direct entity keeps that
    // entity, and the result is checked for liveness either way.
    if (playerId != 0 || followed_entity_ == 0) {
        const auto vehicle = session.PlayerVehicles().find(static_cast<std::uint32_t>(playerId));
        id = vehicle != session.PlayerVehicles().end() ? static_cast<std::int32_t>(vehicle->second) : 0;
    }
    return LiveEntity(session, id) != nullptr ? id : 0;
}

void ObserverCamera::TogglePerson() {
    first_person_ = !first_person_;
    chase_ = true;
    chase_entity_ = 0;
}

void ObserverCamera::AdjustOrbitDistance(const GameSession& session, std::int32_t fallbackEntity,
                                         std::string_view key) {
    if (followed_player_ == 0 && followed_entity_ == 0) {
        Follow(session, fallbackEntity);
        // If the fallback entity is not live either, the first candidate player is taken.
        if (followed_player_ == 0 && followed_entity_ == 0) CyclePlayer(session, +1);
    }
    const float change = (key == "-" || key == "num_minus") ? 5.0f : -5.0f;
    // Example: "-" at 50 gives 55, "=" at 12 gives 10 because of the lower limit.
    orbit_distance_ = std::clamp(orbit_distance_ + change, kMinOrbit, kMaxOrbit);
}

void ObserverCamera::Update(const GameSession& session, FreeFlightCamera& camera, std::uint64_t nowMs) {
    // A clock that runs backwards wraps the unsigned difference to a huge value, which also counts
    // as 100 ms.
    const std::uint64_t dt =
        last_update_ms_ == 0 ? kFirstStepMs : std::min<std::uint64_t>(nowMs - last_update_ms_, kLongestStepMs);
    last_update_ms_ = nowMs;
    // When the followed player has left, CyclePlayer does not find them and so takes the first
    // candidate.
    if (followed_player_ != 0 && !session.Players().contains(static_cast<std::uint32_t>(followed_player_))) {
        CyclePlayer(session, +1);
    }
    const std::int32_t id = FollowedEntity(session, followed_player_);
    // With nothing live to watch, the camera stays where it is, and the next target starts a fresh
    // chase.
    if (id == 0) {
        chase_entity_ = 0;
        return;
    }
    // Find cannot fail here, because FollowedEntity only returns ids that LiveEntity found.
    const Entity& entity = *session.World().Find(id);
    const Vec3 position = entity.PositionAt(session.RenderTime());
    const Vec3 euler = entity.OrientationAt(session.RenderTime());
    const float d = orbit_distance_;

    if (!chase_) {
        const float y = camera.Yaw();
        const float p = camera.Pitch();
        // Orbit: the mouse keeps the camera's yaw and pitch, and it is placed d units back along
        // its view, raised by kOrbitLift.
        camera.SetPosition({position[0] - std::cos(p) * std::sin(y) * d, position[1] - std::cos(p) * std::cos(y) * d,
                            position[2] + kOrbitLift - std::sin(p) * d});
        return;
    }

    physics::BodyState state;
    state.position = ToPhysics(position);
    state.euler = ToPhysics(euler);
    state.orientation = physics::EulerToMatrix(state.euler);
    // Maps orbit 6 to 0 and 50 to 1. Example: the range 10..200 gives about 0.09 to 4.41.
    const float g = (d - 6.0f) / 44.0f;  // the chase distance of the orbit distance
    const double elapsed = static_cast<double>(dt);

    if (!first_person_) {
        // The chase resets when the target changes or when the previous frame used eye mode.
        if (chase_entity_ != id || chase_camera_.Mode() != ChaseCamera::kChase) {
            chase_camera_.Reset(ChaseCamera::kChase, state, g);
            chase_entity_ = id;
        }
        // With a prediction, the chase camera runs against its terrain. Without one, a fixed view
        // is used instead: d behind and kReplayEyeHeight up in the body's frame, looking along its
        // +x.
        if (const Prediction* prediction = session.GetPrediction()) {
            camera.SetFromView(chase_camera_.Update(state, prediction->WorldTerrain(), {}, g, 0.0f, elapsed,
                                                    kViewWidth, kViewHeight));
        } else {
            const physics::Vec3 eye = state.position + physics::RotateByEuler({-d, 0.0f, kReplayEyeHeight}, state.euler);
            const physics::Vec3 target = eye + physics::RotateByEuler({1.0f, 0.0f, 0.0f}, state.euler);
            camera.SetFromView(Camera::LookAt(ToVec3f(eye), ToVec3f(target), kViewWidth, kViewHeight));
        }
        return;
    }

    const Vec3 eyePoint = session.ShapePoint(entity, "eye");
    // Eye mode is reset every frame, so nothing carries over between frames; the result is kept in
    // view_ for View().
    chase_camera_.Reset(ChaseCamera::kEye, state, g);
    view_ = chase_camera_.Update(state, nullptr, ToPhysics(eyePoint), g, 0.0f, elapsed, kViewWidth, kViewHeight);
    camera.SetFromView(view_);
    chase_entity_ = id;
}

}  // namespace quarrix::client
