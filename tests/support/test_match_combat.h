#pragma once
// Combat in the test match (MatchSetup::combat): what a real server adds to
// the match once shots are fired, with the messages a real server sends.
//
// Two tanks of team 2 stand before the own spawn: a gunner 70 units ahead
// (id 31, facing the spawn) and a laser tank 80 units to the left (id 32,
// its laser pointing at the spawn). The session settings make the gun (slot
// 0) and the laser (slot 11) of weapon set 0 available and counted in the
// slot masks, so a mask of 1 selects the gun and 2 the laser, and give a tank
// its full hit points.
//
// The gunner fires bursts at the own tank: its weapon block selects the gun
// and its link names the own tank (the client draws the tracers towards it),
// a fire event (kind 5, weapon 0) starts each burst, and each hit is a hit
// event (kind 1) at the own tank and a drop of its health, in the own-vehicle
// block and in its record. With each burst it also launches a pulse shell
// (unit kind 6, ids from 701) that flies at the tank in the updates and
// bursts behind it: removed with a cause, a hit and the same drop of
// health. The laser tank switches its laser on now and
// then (a beam the client draws) and grazes the tank once per beam.
//
// The own tank's shots: while the client's control field 8 (the gun) is on,
// the own-vehicle block selects the gun, and every kShotMs the server takes
// one shot at the target the control wrapper names (or, with none, at the
// nearest live enemy in front of the tank): a hit event at the target and a
// drop of its health. A target at no health is gone in one update: an
// explosion event (kind 39) and its removal with a cause (flag 1), and it
// comes back where it stood kRemoteRespawnMs later.
//
// The own tank at no health stays kWreckMs as a wreck (health 0), then is
// removed with a cause and the player is reported destroyed; a new tank (the
// next vehicle id) spawns at the pad once the client asks for it
// (spawn_on_request) or kRespawnMs later.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"

namespace quarrix::test {

class TestMatch;
struct RemoteVehicle;

// One shot of the own tank as the server took it.
struct OwnShot {
    std::uint64_t tick = 0;
    std::uint32_t target_word = 0;  // of the control wrapper in force
    std::uint32_t target = 0;       // the vehicle hit, 0 for a miss
};

class MatchCombat {
public:
    static constexpr std::uint32_t kGunner = 31;
    static constexpr std::uint32_t kLaser = 32;
    static constexpr std::uint32_t kShotMs = 200;
    static constexpr float kShotDamage = 0.1f;
    static constexpr std::uint64_t kRemoteRespawnMs = 4000;
    static constexpr std::uint64_t kWreckMs = 600;
    static constexpr std::uint64_t kRespawnMs = 1000;
    // Slot masks of weapon set 0.
    static constexpr std::uint32_t kGunMask = 1;
    static constexpr std::uint32_t kLaserMask = 2;

    // Adds the two tanks to the setup and the weapons to the script's settings.
    explicit MatchCombat(TestMatch& match);

    // --- Hooks of the match.
    // Each tick, after the world stepped: the enemies' fire, the own shots,
    // the removals and the respawns due.
    void AfterTick(std::uint64_t nowMs);
    // Health, weapons and links of the tanks in an update about to go out.
    void Complete(server::protocol::Update& update) const;
    // A spawn of the own tank: full health.
    void OnOwnSpawn() { own_health_ = 1.0f; }

    // --- The fight so far.
    const std::vector<OwnShot>& OwnShots() const { return own_shots_; }
    // What the client's controls held when the server last read them.
    bool OwnGunOn() const;
    float OwnHealth() const { return own_health_; }
    float RemoteHealth(std::uint32_t id) const;
    std::uint32_t RemotesDestroyed() const { return remotes_destroyed_; }
    std::uint32_t OwnDeaths() const { return own_deaths_; }
    std::uint32_t EnemyHits() const { return enemy_hits_; }
    // The enemies' damage per hit (0.04 by default: a burst takes 0.16).
    void SetEnemyDamage(float damage) { enemy_damage_ = damage; }
    // Holds the enemies' fire (true) or lets them fire again.
    void HoldEnemyFire(bool hold) { hold_fire_ = hold; }

    std::uint32_t ShellsLaunched() const { return shells_launched_; }

private:
    struct Shell {
        std::uint32_t id = 0;
        std::array<float, 3> position{};
        std::array<float, 3> velocity{};  // units per second
        std::uint64_t bursts_at = 0;      // ms
    };
    struct Remote {
        float health = 1.0f;
        std::optional<std::uint64_t> back_at;  // ms: destroyed, returns then
    };
    void EnemyFire(std::uint64_t nowMs);
    void OwnFire(std::uint64_t nowMs);
    void HitOwnTank(float damage, std::uint64_t nowMs);
    void LaunchShell(std::uint64_t nowMs);
    void MoveShells(std::uint64_t nowMs);
    void Destroy(std::uint32_t id);
    void Respawns(std::uint64_t nowMs);
    std::uint32_t PickTarget() const;
    const RemoteVehicle* SetupOf(std::uint32_t id) const;
    std::uint32_t NextSequence() const;
    void SendEvents(const std::vector<server::protocol::EntityListEntry>& events) const;

    TestMatch& match_;
    float own_health_ = 1.0f;
    float enemy_damage_ = 0.04f;
    bool hold_fire_ = false;
    std::map<std::uint32_t, Remote> remotes_;
    std::uint64_t next_own_shot_ = 0;           // ms
    std::optional<std::uint64_t> wreck_until_;  // ms: the own tank is a wreck until then
    std::optional<std::uint64_t> respawn_at_;   // ms: no tank; a new one spawns then (or on request)
    std::size_t read_entries_ = 0;
    std::vector<OwnShot> own_shots_;
    std::uint32_t remotes_destroyed_ = 0;
    std::uint32_t own_deaths_ = 0;
    std::uint32_t enemy_hits_ = 0;
    std::vector<Shell> shells_;
    std::uint32_t shells_launched_ = 0;
    bool gunner_firing_ = false;
    bool laser_on_ = false;
};

}  // namespace quarrix::test
