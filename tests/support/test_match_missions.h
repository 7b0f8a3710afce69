#pragma once
// The missions of a combat match (MatchSetup::combat) that are not fire: a
// missile that locks on the own tank, cargo to pick up and a load-out pad.
//
// - A tank of team 2 (id 33) stands about 150 units behind the spawn, to
//   its left, and, a second after the spawn and again two seconds after each
//   missile is gone, launches a hunter missile (unit kind 8, ids from 801)
//   that homes on the own tank at 12 units a second: every update carries
//   it with the tank's id as its link value (its target), so the client
//   warns of it. Its lock lasts more than ten seconds; it goes when it
//   reaches the tank (what it does there is the match's fire) or after its
//   fuel time (20 s).
// - A cargo pod lies on the ground 20 units ahead of the spawn (the own
//   pad's side); the match's cargo check picks it up as the tank passes.
// - A load-out pad (unit kind 26, id 503) of the own tank's team stands 45
//   units ahead of the spawn and offers piercers and hunters. A tank that
//   stops on it (its centre within 8 units, no move, strafe or jump in the
//   client's controls) docks: the server says so (opcode 56 with the pad as
//   support), holds the tank at rest on the pad and marks its sub-record
//   with the hard-synchronisation bit, which keeps a docked client docked.
//   Driving again (move, strafe or jump) undocks it, as the client's own
//   session provider undocks a vehicle its player drives off. With
//   MatchSetup::dock_on_arrival the pad docks the tank as its centre comes
//   within the 8 units, driven or not; a tank that docked driven stays
//   docked while that drive lasts, and undocks when it drives again after
//   its controls let go.
//   While docked, the client's load-out adjust messages (opcode 46) load or
//   unload the tank's weapons against the pad's stock and the class's
//   capacity; the tank's and the pad's weapon blocks then carry the counts.
//
// The settings the match sends (made here, before the client arrives) give
// the tank class a capacity and make slots 5 (piercer) and 8 (hunter)
// loadable, enabled and counted in entity weapon blocks of set 0.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/protocol/state_messages.h"
#include "physics/world.h"
#include "test_game_server.h"

namespace quarrix::test {

struct MatchSetup;

// A load-out adjust message as the server read it.
struct LoadoutRequestRecord {
    std::int32_t slot = 0;
    std::int32_t step = 0;
    bool docked = false;      // the tank was docked at the load-out pad
    std::int32_t loaded = 0;  // the tank's count of the slot afterwards
    bool operator==(const LoadoutRequestRecord&) const = default;
};

inline constexpr std::uint32_t kMissileLauncherId = 33;
inline constexpr std::uint32_t kFirstMissileId = 801;
inline constexpr std::int32_t kMissileKind = 8;
inline constexpr std::uint32_t kLoadoutPadId = 503;
inline constexpr std::int32_t kLoadoutPadKind = 26;
inline constexpr std::uint32_t kPiercerSlot = 5;
inline constexpr std::uint32_t kHunterSlot = 8;

class MatchMissions {
public:
    // Adds the launcher and the cargo pod to the setup and the load-out
    // values to the server's settings; the world gives the ground heights.
    MatchMissions(TestGameServer& server, MatchSetup& setup, const physics::World& world);

    // Reads the client's load-out adjust messages that arrived; throws
    // std::runtime_error for one the protocol does not allow.
    void TakeRequests(std::uint32_t tankId);
    // After the world stepped to `tick`: holds a docked tank, docks or
    // undocks it, and moves, launches or removes the missile. `sequence` is
    // the update sequence of the tick; `driven`: the client's controls move,
    // strafe or jump.
    void AfterStep(physics::World& world, std::uint32_t tankId, std::uint64_t tick, std::uint32_t sequence,
                   bool driven);
    // The own tank's sub-record: the docked mark and the weapon counts.
    void DescribeTank(server::protocol::EntityRecord& tank) const;
    // The missile and the pad.
    void AddEntityRecords(server::protocol::Update& update) const;

    bool Docked() const { return docked_; }
    std::uint32_t MissilesLaunched() const { return launched_; }
    // The missile in flight, if any, and where it is.
    std::optional<std::uint32_t> Missile() const;
    const physics::Vec3& MissilePosition() const { return missile_position_; }
    const std::vector<LoadoutRequestRecord>& LoadoutRequests() const { return requests_; }
    std::int32_t Loaded(std::uint32_t slot) const { return loaded_.at(slot); }

private:
    void Dock(physics::World& world, std::uint32_t tankId, std::uint32_t sequence);
    void Undock(std::uint32_t sequence);
    void FlyMissile(const physics::World& world, std::uint32_t tankId, std::uint64_t tick, std::uint32_t sequence);
    std::int32_t Apply(std::uint32_t slot, std::int32_t step);

    TestGameServer& server_;
    const MatchSetup& setup_;
    std::array<float, 3> pad_{};  // on the ground
    std::size_t read_ = 0;
    bool docked_ = false;
    bool left_pad_ = true;        // a tank that undocked docks again only once it left the pad
    bool arrival_drive_ = false;  // docked on arrival and still driven since
    physics::Vec3 dock_pose_{};
    std::uint32_t tank_id_ = 0;  // the tank docked
    std::array<std::int32_t, 13> loaded_{};
    std::array<std::int32_t, 13> stock_{};
    std::vector<LoadoutRequestRecord> requests_;
    std::uint32_t launched_ = 0;
    bool missile_flying_ = false;
    std::uint64_t next_launch_tick_ = 25;
    std::uint64_t launch_tick_ = 0;
    physics::Vec3 missile_position_{};
    physics::Vec3 missile_velocity_{};
};

}  // namespace quarrix::test
