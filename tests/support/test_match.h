#pragma once
// A match on the test game server: one tank that the client drives, moved on
// the server's side by the physics world the client predicts with (the same
// map collision, physics session record and body), so that a test can hold
// the client's prediction against what the server computes.
//
// Once the client has entered the game the match spawns the tank (OwnSpawn),
// then, at every tick of the record's tick_ms, applies the newest control
// state that has arrived, steps the world and, every few ticks, sends an
// update of the tank in the long form: the server tick, the acknowledged
// control sequence and the tick at which that control was first applied.
//
// Server ticks count from the spawn (tick 0, world time 0), so the world time
// of tick k is k × tick_ms. Update and spawn sequences are the server's
// milliseconds: the spawn's plus k × tick_ms.
//
// With spawn_on_request the match waits for the client as a lobby would:
// once the client is in the game it announces the client's player (no team
// yet) and one spawn pad per team; a team request puts the player on that
// team (a player update), and a spawn request at a pad then spawns the tank
// for that team.
//
// Around the tank, the match can hold other players' vehicles that the
// server drives with fixed controls (in every update, with their definition),
// and a cargo pod that the tank picks up by driving within its radius: the
// server then tells the client that its player carries cargo and removes the
// pod. Respawn removes the tank and spawns a new one on the same server clock.
//
// With reliable_events the spawns, removals and the cargo status go on the
// ordered stream (opcodes 21, 24 and 41, which MakeMatchEventsReliable adds to
// the script's ordered group), so that a lossy link cannot lose them;
// otherwise spawns and removals are datagrams and the status a TCP message.
//
// With combat the match plays a fight around the tank (test_match_combat.h):
// enemy tanks fire at it, its shots hit them, and it can be destroyed and
// respawn.
//
// The test calls Pump after each TestGameServer::Pump with the same clock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "physics/world.h"
#include "test_game_server.h"
#include "test_match_combat.h"
#include "test_match_missions.h"

namespace quarrix::test {

// A vehicle of another player, driven by the server with fixed controls.
struct RemoteVehicle {
    std::uint32_t id = 0;
    std::uint32_t team = 2;
    std::array<float, 3> position{};  // lifted onto the ground
    float heading = 0.0f;             // the Euler angle about z
    float turn = 0.0f;                // controls in -1..1, the jet in 0..1
    float move = 0.0f;
    float jet = 0.5f;
};

// A cargo pod lying on the ground (unit kind 19).
struct CargoPod {
    std::uint32_t id = 601;
    std::array<float, 3> position{};
    float pickup_radius = 8.0f;  // the tank's centre within this distance picks it up
};

// Two tanks beside the default spawn (which faces +x): id 21 of team 2
// passing 30 units to its left the other way (along -x, clear of the
// buildings ahead of the spawn), id 22 of team 1 turning on the spot behind
// it to the right.
std::vector<RemoteVehicle> TrafficBesideTheSpawn();

// Puts the opcodes the match sends as reliable events into the script's
// ordered group.
void MakeMatchEventsReliable(GameServerScript& script);

struct MatchSetup {
    std::filesystem::path data_folder;  // holds the demo map the script's world names
    std::uint32_t vehicle_id = 1;
    std::uint32_t team = 1;
    // Where the tank appears; its height is lifted onto the ground and every
    // value is rounded to the 16.16 the spawn message carries.
    std::array<float, 3> spawn_position{360.0f, 1320.0f, 0.0f};
    std::array<float, 3> spawn_orientation{0.0f, 0.0f, 0.0f};
    std::uint32_t spawn_sequence = 1000;
    std::uint32_t ticks_per_update = 2;
    float coast_tuning = 2.5f;  // the tank's control gain, as the session's default coast tuning
    // The own-vehicle block's two weapon values (pulse and repair charge) in
    // the spawn and every update; they go out only for slots 4 and 1 that the
    // script's settings make available to weapon set 0.
    std::array<float, 2> weapon_values{};
    bool spawn_on_request = false;
    std::string player_name = "Tester";
    // The spawn pads (unit kind 27) of teams 1 and 2, entity ids 501 and 502.
    std::array<std::array<float, 3>, 2> pad_positions{{{340.0f, 1300.0f, 0.0f}, {900.0f, 700.0f, 0.0f}}};
    std::vector<RemoteVehicle> remotes{};
    std::optional<CargoPod> cargo{};
    bool reliable_events = false;
    // Every chat line the client sends comes back as a system notice (no
    // channel, no sender), so that a client's script can give itself the
    // server's texts that switch the observer view and the map editor.
    bool announce_chat = false;
    // Combat as a real server plays it: the fight (test_match_combat.h) and
    // the missiles, cargo and load-out pad (test_match_missions.h).
    bool combat = false;
    // The load-out pad docks the tank as it arrives, even while it is driven,
    // and holds it until its controls let go and then drive again: a client
    // whose frames come seconds apart changes its controls only that often,
    // too seldom to stop on the pad itself.
    bool dock_on_arrival = false;
};

class TestMatch {
public:
    // Loads the map and builds the world; throws what the loaders throw.
    TestMatch(TestGameServer& server, MatchSetup setup);
    ~TestMatch();
    TestMatch(const TestMatch&) = delete;
    TestMatch& operator=(const TestMatch&) = delete;

    void Pump(std::uint64_t nowMs);

    // Moves the tank on the server only: an event the client cannot predict.
    void Displace(const physics::Vec3& offset);
    // Sends the next updates with this extra mask bit on the tank (0x200: a
    // hard synchronisation), or without it again (0).
    void SetExtraMask(std::uint32_t bits) { extra_mask_ = bits; }
    // A hard synchronisation: the server puts the tank elsewhere, at the very
    // values an update carries and at rest (no velocity, no spin, as the
    // client takes a hard synchronisation), and says so at once in an update
    // of this tick.
    void HardSync(const physics::Vec3& offset);
    // Removes the tank (the client loses its vehicle) and spawns a new one
    // with this id where the setup spawns, between two server ticks.
    void Respawn(std::uint64_t nowMs, std::uint32_t newVehicleId);

    bool Spawned() const { return spawned_; }
    std::uint64_t Tick() const { return tick_; }
    const physics::BodyState& Tank() const;
    // The tank after each tick since the spawn (tick 0: the spawn pose).
    const std::map<std::uint64_t, physics::BodyState>& History() const { return history_; }
    std::uint32_t UpdatesSent() const { return updates_sent_; }
    std::int32_t AppliedSequence() const { return applied_sequence_; }
    std::uint32_t VehicleId() const { return setup_.vehicle_id; }
    // A remote vehicle as the server moved it.
    const physics::BodyState& Remote(std::uint32_t id) const;
    // The tank picked up the cargo pod at this tick.
    std::optional<std::uint64_t> CargoTakenAt() const { return cargo_taken_at_; }
    // The fight, with combat.
    MatchCombat* Combat() { return combat_.get(); }
    // The own tank is in the world (combat may have destroyed it).
    bool TankAlive() const { return spawned_ && world_->FindBody(setup_.vehicle_id) != nullptr; }
    // The combat match's missiles, cargo and load-out pad; null without combat.
    const MatchMissions* Missions() const { return missions_.get(); }

private:
    friend class MatchCombat;

    void Spawn(std::uint64_t nowMs);
    // A tank of the setup's class in the world, lifted onto the ground and
    // placed at the 16.16 values a spawn message carries.
    physics::BodyState AddTank(std::uint32_t id, std::uint32_t team, const std::array<float, 3>& position,
                               const std::array<float, 3>& orientation);
    // Creates the own tank and sends its spawn with this sequence.
    void PlaceTank(std::uint32_t sequence);
    void AddRemotes();
    void CheckCargo();
    // A spawn, removal or status: on the ordered stream with reliable_events.
    void SendEvent(const Bytes& message, Carrier plain);
    void AddEntityRecords(server::protocol::Update& update);
    // The own-vehicle block and the tank's record.
    void AddOwnRecord(server::protocol::Update& update, std::uint32_t extraMask);
    // spawn_on_request: the player and the pads, then the team and spawn requests.
    void OpenLobby();
    void TakeEntryRequests(std::uint64_t nowMs);
    void TakeControls();
    void AnnounceChat();
    void StepTick();
    // The update of this tick; `after` ms past its usual sequence for one
    // sent between two ticks.
    void SendUpdate(std::uint32_t extraMask, std::uint32_t after);

    TestGameServer& server_;
    MatchSetup setup_;
    std::unique_ptr<physics::World> world_;
    std::array<physics::CollisionShape, 2> tank_shapes_;  // of teams 1 and 2
    bool spawned_ = false;
    std::uint32_t client_ = 0;  // the server's client count when spawned
    std::uint64_t spawn_ms_ = 0;
    std::uint64_t tick_ = 0;
    std::size_t read_messages_ = 0;
    bool lobby_open_ = false;
    std::size_t read_entries_ = 0;
    std::size_t read_chats_ = 0;
    std::uint32_t player_team_ = 0;
    std::array<float, 22> controls_{};  // as the server decoded them, by field
    std::int32_t received_sequence_ = 0;
    std::int32_t applied_sequence_ = 0;
    std::uint32_t applied_tick_ = 0;
    std::uint32_t extra_mask_ = 0;
    std::uint32_t updates_sent_ = 0;
    std::map<std::uint64_t, physics::BodyState> history_;
    std::optional<std::uint64_t> cargo_taken_at_;
    std::uint32_t target_word_ = 0;  // of the newest control wrapper
    std::unique_ptr<MatchCombat> combat_;
    std::unique_ptr<MatchMissions> missions_;
};

}  // namespace quarrix::test
