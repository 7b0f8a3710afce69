#pragma once
// The cameras of a player who watches instead of driving (replay playback or
// live spectating). The free-flight camera is a pose that flies with held keys
// and turns with the mouse; every other view mode writes its result into it,
// because the frame renders from it. The observer camera follows a player's
// vehicle or a single entity: orbiting it, chasing it or from its eye.
// World frame: x and y span the ground, z is up; yaw 0 looks along +y.
// Game thread only.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/camera.h"
#include "session/chase_camera.h"
#include "session/entity.h"

namespace quarrix::client {

class GameSession;

// "num_1" to "num_9".
bool IsNumpadDigitKeyName(std::string_view name);
// "-", "=", "+", "num_minus" and "num_plus".
bool IsOrbitDistanceKey(std::string_view name);

class FreeFlightCamera {
public:
    static constexpr float kMinSpeed = 5.0f;
    static constexpr float kMaxSpeed = 1600.0f;
    static constexpr float kMaxPitch = 1.5f;

    // A numpad digit chooses the speed level on press; any other key is held
    // from press to release.
    void HandleKey(std::string_view name, bool pressed);
    float KeyHeld(std::string_view name) const { return held_.contains(std::string(name)) ? 1.0f : 0.0f; }
    // Mouse motion, only while active: 0.0025 rad per unit.
    void Look(float dx, float dy);
    void SetSpeed(float speed);
    void SetSmoothing(bool on) { smoothing_ = on; }
    // The replay viewer's cinematic presentation, as the camera keeps it.
    void SetCinematic(bool on) { cinematic_ = on; }
    bool Cinematic() const { return cinematic_; }
    // Turns and flies by the held keys; dt in seconds, at most 0.1 counts.
    void Update(float dt);
    // Takes the eye and the viewing direction of a camera.
    void SetFromView(const Camera& camera);
    void Enter(const Camera& camera);
    void Leave();
    void StopMotion();

    // Position, then Euler angles (0, -pitch, pi/2 - yaw) for the renderer.
    struct PoseValues {
        Vec3 position{};
        Vec3 orientation{};
    };
    PoseValues Pose() const;
    Camera ViewMatrix(std::uint32_t width, std::uint32_t height) const;
    // (sin yaw cos pitch, cos yaw cos pitch, sin pitch).
    Vec3 Direction() const;

    bool Active() const { return active_; }
    bool Smoothing() const { return smoothing_; }
    float Speed() const { return speed_; }
    std::int32_t SpeedLevel() const { return speed_level_; }
    // The shift multiplier of the current speed level.
    float Boost() const;
    const Vec3& Position() const { return position_; }
    void SetPosition(const Vec3& position) { position_ = position; }
    const Vec3& Velocity() const { return velocity_; }
    float Yaw() const { return yaw_; }
    float Pitch() const { return pitch_; }
    float TargetYaw() const { return target_yaw_; }
    float TargetPitch() const { return target_pitch_; }

private:
    bool active_ = false;
    bool smoothing_ = true;
    float speed_ = 100.0f;
    std::int32_t speed_level_ = 3;  // shift flies 8 times as fast
    Vec3 position_{};
    Vec3 velocity_{};
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    float target_yaw_ = 0.0f;
    float target_pitch_ = 0.0f;
    std::set<std::string, std::less<>> held_;
    bool cinematic_ = false;
};

class ObserverCamera {
public:
    static constexpr float kMinOrbit = 10.0f;
    static constexpr float kMaxOrbit = 200.0f;

    // Follows the player driving the entity, else the live entity itself; an
    // id that is neither changes nothing. Restarts the chase.
    void Follow(const GameSession& session, std::int32_t entityId);
    // The next (+1) or previous (-1) player of teams 1 and 2 under the team
    // filter, wrapping around; from none, +1 is the first and -1 the last.
    void CyclePlayer(const GameSession& session, int step);
    // The live, present vehicle of the player (player 0 with an entity
    // followed directly: that entity); 0 for none.
    std::int32_t FollowedEntity(const GameSession& session, std::int32_t playerId) const;
    std::int32_t FollowedEntity(const GameSession& session) const { return FollowedEntity(session, followed_player_); }
    void TogglePerson();
    void SetFirstPerson(bool on) { first_person_ = on; }
    // Nothing followed any more; the chase restarts with the next follow.
    void StopFollowing() {
        followed_player_ = 0;
        followed_entity_ = 0;
        chase_entity_ = 0;
    }
    // A player or an entity is followed.
    bool IsFollowing() const { return followed_player_ != 0 || followed_entity_ != 0; }
    // "-" moves out by 5, any other orbit key in by 5, within 10..200. With
    // nothing followed it first follows the fallback entity, else the first
    // player.
    void AdjustOrbitDistance(const GameSession& session, std::int32_t fallbackEntity, std::string_view key);
    // Once per frame while observing: writes the view into the free-flight camera.
    void Update(const GameSession& session, FreeFlightCamera& camera, std::uint64_t nowMs);
    // Drops the entity the chase was set up for, so that it restarts behind it.
    void RestartChase() { chase_entity_ = 0; }
    // Back to nothing followed, orbit 50 and chase off.
    void Reset() { *this = ObserverCamera{}; }

    std::int32_t FollowedPlayer() const { return followed_player_; }
    std::int32_t FollowedEntityId() const { return followed_entity_; }
    std::int32_t TeamFilter() const { return team_filter_; }
    void SetTeamFilter(std::int32_t team) { team_filter_ = team; }
    float OrbitDistance() const { return orbit_distance_; }
    bool Chase() const { return chase_; }
    void SetChase(bool chase) { chase_ = chase; }
    bool FirstPerson() const { return first_person_; }
    std::int32_t ChaseEntity() const { return chase_entity_; }
    const Camera& View() const { return view_; }
    // Whether the observer overlay is drawn (the frame's clean-view key).
    bool OverlayShown() const { return overlay_shown_; }
    void SetOverlayShown(bool shown) { overlay_shown_ = shown; }

private:
    std::vector<std::int32_t> Candidates(const GameSession& session) const;

    std::int32_t followed_player_ = 0;
    std::int32_t team_filter_ = 0;
    std::int32_t followed_entity_ = 0;
    float orbit_distance_ = 50.0f;
    bool chase_ = false;
    bool first_person_ = false;
    bool overlay_shown_ = true;
    Camera view_;
    ChaseCamera chase_camera_;
    std::int32_t chase_entity_ = 0;
    std::uint64_t last_update_ms_ = 0;
};

}  // namespace quarrix::client
