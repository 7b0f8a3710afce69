// The combat match's missions as the session sees them: a missile that locks
// on the own tank, cargo picked up on the way, and the load-out pad where the
// tank docks and its load-out choices reach the server.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "net/protocol/client_encoders.h"
#include "session/match_rig.h"

namespace quarrix::test {
namespace {

using client::ControlState;

bool FrameUntil(MatchRig& rig, const ControlState& controls, const std::function<bool()>& done, int frames) {
    for (int frame = 0; frame < frames && !done(); ++frame) rig.Frame(controls);
    return done();
}

const client::Entity* Find(MatchRig& rig, std::uint32_t id) {
    return rig.Session().World().Find(static_cast<std::int32_t>(id));
}

double Distance(const client::Entity& a, const client::Entity& b) {
    return std::hypot(a.position[0] - b.position[0], a.position[1] - b.position[1], a.position[2] - b.position[2]);
}

TEST(MatchMissionsTest, TheLaunchersMissileLocksOnTheOwnTankClosesInAndGoesWhenItArrives) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    const MatchMissions& missions = *rig.match.Missions();
    ASSERT_TRUE(FrameUntil(
        rig, {}, [&] { return Find(rig, kFirstMissileId) != nullptr; }, 150))
        << "no missile a second after the spawn";
    const client::Entity& missile = *Find(rig, kFirstMissileId);
    EXPECT_EQ(missile.unit_kind, kMissileKind);
    EXPECT_EQ(missile.team, 2);
    EXPECT_GT(missile.health, 0.0f);
    EXPECT_EQ(missile.stack_value, rig.Session().OwnVehicleId()) << "its target is the own tank";
    const client::Entity& own = *Find(rig, static_cast<std::uint32_t>(rig.Session().OwnVehicleId()));
    const double start = Distance(missile, own);

    // One second later it is about 12 units nearer, and still locked.
    for (int frame = 0; frame < 50; ++frame) rig.Frame({});
    const client::Entity* closer = Find(rig, kFirstMissileId);
    ASSERT_NE(closer, nullptr);
    EXPECT_NEAR(start - Distance(*closer, own), 12.0, 1.5);
    EXPECT_EQ(closer->stack_value, rig.Session().OwnVehicleId());

    // It arrives, the server removes it, and the launcher fires the next.
    ASSERT_TRUE(FrameUntil(
        rig, {}, [&] { return Find(rig, kFirstMissileId) == nullptr; }, 900));
    EXPECT_EQ(missions.MissilesLaunched(), 1u);
    ASSERT_TRUE(FrameUntil(
        rig, {}, [&] { return Find(rig, kFirstMissileId + 1) != nullptr; }, 150));
    EXPECT_EQ(Find(rig, kFirstMissileId + 1)->stack_value, rig.Session().OwnVehicleId());
}

// Driven straight on, the tank passes the cargo pod (picked up) and reaches
// the load-out pad; it stops there and the server docks it.
void DriveToThePad(MatchRig& rig) {
    ASSERT_TRUE(FrameUntil(
        rig, Drive(), [&] { return rig.match.Tank().position.x > 400.0f; }, 400))
        << "the tank never reached the pad; it is at x " << rig.match.Tank().position.x;
    EXPECT_FALSE(rig.Session().Dock().docked) << "a tank that drives on passes the pad";
    ASSERT_TRUE(FrameUntil(
        rig, {}, [&] { return rig.Session().Dock().docked; }, 20))
        << "the tank did not dock; it is at x " << rig.match.Tank().position.x;
}

TEST(MatchMissionsTest, OnItsWayTheTankPicksUpTheCargoThenDocksAtTheLoadOutPadAndStaysThere) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    DriveToThePad(rig);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(rig.match.CargoTakenAt().has_value());
    const auto& cargo = rig.Session().Cargo();
    const std::uint32_t player = rig.harness.server.Script().own_player.player_id;
    ASSERT_TRUE(cargo.contains(player));
    EXPECT_TRUE(cargo.at(player).carrying);

    const client::Entity* pad = Find(rig, kLoadoutPadId);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->unit_kind, kLoadoutPadKind);
    EXPECT_EQ(pad->team, 1) << "the own tank's team";
    EXPECT_EQ(rig.Session().Dock().support_id, static_cast<std::int32_t>(kLoadoutPadId));
    EXPECT_TRUE(rig.match.Missions()->Docked());

    // Held on the pad, and the client stays docked.
    const physics::Vec3 docked = rig.match.Tank().position;
    for (int frame = 0; frame < 50; ++frame) rig.Frame({});
    EXPECT_TRUE(rig.Session().Dock().docked);
    EXPECT_EQ(rig.match.Tank().position, docked);

    // Driving again takes it off the pad, and on.
    ASSERT_TRUE(FrameUntil(
        rig, Drive(), [&] { return !rig.Session().Dock().docked; }, 50));
    EXPECT_FALSE(rig.match.Missions()->Docked());
    for (int frame = 0; frame < 25; ++frame) rig.Frame(Drive());
    EXPECT_GT(rig.match.Tank().position.x, docked.x + 2.0f);
}

// A pad that docks on arrival takes the tank as its centre comes within the
// pad's 8 units, though it is still driven, and holds it while that drive
// lasts; once the controls have let go, driving again takes it off.
TEST(MatchMissionsTest, APadThatDocksOnArrivalHoldsTheStillDrivenTankUntilItDrivesAgain) {
    MatchSetup setup = CombatSetup();
    setup.dock_on_arrival = true;
    MatchRig rig(setup);
    ASSERT_TRUE(rig.Start());
    const MatchMissions& missions = *rig.match.Missions();
    ASSERT_TRUE(FrameUntil(
        rig, Drive(), [&] { return missions.Docked(); }, 400))
        << "the tank never docked; it is at x " << rig.match.Tank().position.x;
    const physics::Vec3 docked = rig.match.Tank().position;
    const client::Entity& pad = *Find(rig, kLoadoutPadId);
    EXPECT_LE(std::hypot(docked.x - pad.position[0], docked.y - pad.position[1]), 8.0);
    EXPECT_GT(std::hypot(docked.x - pad.position[0], docked.y - pad.position[1]), 6.0) << "as it arrived";

    for (int frame = 0; frame < 50; ++frame) rig.Frame(Drive());
    EXPECT_TRUE(rig.Session().Dock().docked);
    EXPECT_EQ(rig.match.Tank().position, docked);
    for (int frame = 0; frame < 5; ++frame) rig.Frame({});
    EXPECT_TRUE(missions.Docked());
    ASSERT_TRUE(FrameUntil(
        rig, Drive(), [&] { return !rig.Session().Dock().docked; }, 50));
    EXPECT_FALSE(missions.Docked());
}

TEST(MatchMissionsTest, LoadOutChoicesAtThePadReachTheServerWhichLoadsWithinTheStockAndTheCapacity) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    // Away from the pad a choice reaches the server and changes nothing.
    rig.Session().SendMessage(server::protocol::EncodeLoadoutAdjust(kHunterSlot, 1));
    for (int frame = 0; frame < 5; ++frame) rig.Frame({});
    ASSERT_EQ(rig.match.Missions()->LoadoutRequests().size(), 1u);
    EXPECT_EQ(rig.match.Missions()->LoadoutRequests()[0], (LoadoutRequestRecord{8, 1, false, 0}));
    DriveToThePad(rig);
    if (HasFatalFailure()) return;

    // Capacity 100 Mu; a piercer costs 10 Mu once and 5 each (8 on the pad),
    // a hunter 20 Mu once and 15 each (3 on the pad).
    struct Case {
        std::int32_t slot;
        std::int32_t step;
        std::int32_t loaded;  // the slot's count afterwards
    };
    const Case cases[] = {
        {8, 1, 1},      // 35 Mu
        {5, 9999, 8},   // the pad's whole stock: 85 Mu
        {5, -1, 7},     // 80 Mu
        {8, 9999, 2},   // a third hunter would need 110 Mu
        {11, 1, 0},     // the maser is not loadable here
        {8, -9999, 0},  // both back onto the pad
    };
    for (const Case& c : cases) {
        rig.Session().SendMessage(server::protocol::EncodeLoadoutAdjust(c.slot, c.step));
        for (int frame = 0; frame < 5; ++frame) rig.Frame({});
        const std::vector<LoadoutRequestRecord>& requests = rig.match.Missions()->LoadoutRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back(), (LoadoutRequestRecord{c.slot, c.step, true, c.loaded})) << c.slot << " " << c.step;
        // The tank's weapon block carries the count to the client.
        const client::Entity& own = *Find(rig, static_cast<std::uint32_t>(rig.Session().OwnVehicleId()));
        EXPECT_EQ(own.quantities[static_cast<std::size_t>(c.slot)], static_cast<std::uint32_t>(c.loaded));
    }
    EXPECT_EQ(rig.match.Missions()->LoadoutRequests().size(), 7u);
    const client::Entity& pad = *Find(rig, kLoadoutPadId);
    EXPECT_EQ(pad.quantities[kPiercerSlot], 1u) << "the pad's stock";
    EXPECT_EQ(pad.quantities[kHunterSlot], 3u);

    // A step the protocol does not have stops the server.
    const Bytes step2{46, 0, 0, 0, 0, 5, 0, 0, 0, 2};
    rig.Session().SendMessage(step2);
    const auto frames = [&] {
        for (int frame = 0; frame < 10; ++frame) rig.Frame({});
    };
    EXPECT_THROW(frames(), std::runtime_error);
}

}  // namespace
}  // namespace quarrix::test
