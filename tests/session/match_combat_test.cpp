// A match with combat: the own tank's shots as the server reads them off the
// control datagrams and what it answers, and the enemy's fire that takes the
// own tank's health down to a death and a respawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "session/match_rig.h"

namespace quarrix::test {
namespace {

constexpr std::uint32_t kGunner = MatchCombat::kGunner;
constexpr std::uint32_t kLocked = 0x80000000u;

// Hovering in place, the gun (field 8) on or off.
client::ControlState Hover(bool gun) {
    client::ControlState controls{};
    controls[5] = 0.5f;
    controls[8] = gun ? 1.0f : 0.0f;
    return controls;
}

template <typename Done>
bool FramesUntil(MatchRig& rig, const client::ControlState& controls, int frames, Done done) {
    for (int frame = 0; frame < frames && !done(); ++frame) rig.Frame(controls);
    return done();
}

TEST(MatchCombatTest, TheOwnGunReachesTheServerInTheControlsAndItsHitsDestroyTheLockedTargetWhichReturns) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    MatchCombat& combat = *rig.match.Combat();
    combat.HoldEnemyFire(true);
    for (int frame = 0; frame < 10; ++frame) rig.Frame(Hover(false));
    // Both enemies stand before the tank, in the client's table.
    for (const std::uint32_t id : {MatchCombat::kGunner, MatchCombat::kLaser}) {
        ASSERT_TRUE(rig.Session().World().Entities().contains(static_cast<std::int32_t>(id))) << id;
        EXPECT_EQ(rig.Session().World().Entities().at(static_cast<std::int32_t>(id)).team, 2);
    }
    EXPECT_TRUE(combat.OwnShots().empty());

    rig.Session().ConnectionOf().SetControlHeader(kMatchTank, static_cast<std::int32_t>(kGunner), true);
    ASSERT_TRUE(FramesUntil(rig, Hover(true), 200, [&] { return combat.RemotesDestroyed() == 1; }));
    // The datagrams that carried the shots: the wrapper names the tank and the
    // locked target, and the gun's switch (field 8) is on.
    const std::vector<ClientControls> controls = rig.harness.server.Controls();
    const auto firing = std::find_if(controls.begin(), controls.end(), [](const ClientControls& c) {
        return std::find(c.fields.begin(), c.fields.end(), std::pair<std::uint32_t, float>{8, 1.0f}) != c.fields.end();
    });
    ASSERT_NE(firing, controls.end());
    EXPECT_TRUE(firing->wrapped);
    EXPECT_EQ(firing->own_vehicle_id, static_cast<std::uint32_t>(kMatchTank));
    EXPECT_EQ(firing->target_word, kGunner | kLocked);
    // Ten shots of a tenth of the health each, all at the locked target.
    ASSERT_EQ(combat.OwnShots().size(), 10u);
    for (const OwnShot& shot : combat.OwnShots()) {
        EXPECT_EQ(shot.target_word, kGunner | kLocked);
        EXPECT_EQ(shot.target, kGunner);
    }
    // While the gun was on, the own-vehicle block selected it.
    EXPECT_EQ(rig.Session().Gauges().slot_mask, MatchCombat::kGunMask);

    // The explosion and the removal with its cause reach the client.
    for (int frame = 0; frame < 5; ++frame) rig.Frame(Hover(false));
    EXPECT_FALSE(rig.Session().World().Entities().contains(static_cast<std::int32_t>(kGunner)));
    EXPECT_EQ(rig.Session().Gauges().slot_mask, 0u) << "the gun is off again";
    EXPECT_EQ(combat.OwnShots().size(), 10u) << "no shot without the gun";
    EXPECT_EQ(rig.Session().World().Entities().at(MatchCombat::kLaser).health, 1.0f) << "the other was not hit";

    // It comes back where it stood, at full health.
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 250, [&] {
        return rig.Session().World().Entities().contains(static_cast<std::int32_t>(kGunner));
    }));
    EXPECT_EQ(combat.RemoteHealth(kGunner), 1.0f);
    EXPECT_NEAR(rig.Session().World().Entities().at(static_cast<std::int32_t>(kGunner)).position[0], 430.0f, 2.0f);
}

TEST(MatchCombatTest, WithoutALockTheGunHitsTheEnemyInFront) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    MatchCombat& combat = *rig.match.Combat();
    combat.HoldEnemyFire(true);
    ASSERT_TRUE(FramesUntil(rig, Hover(true), 60, [&] { return !combat.OwnShots().empty(); }));
    EXPECT_EQ(combat.OwnShots().front().target_word, 0u);
    EXPECT_EQ(combat.OwnShots().front().target, kGunner) << "the gunner stands straight ahead";
}

TEST(MatchCombatTest, TheEnemysHitsReachTheGaugesUntilTheTankIsDestroyedAndRespawnsAtFullHealth) {
    MatchRig rig(CombatSetup());
    ASSERT_TRUE(rig.Start());
    MatchCombat& combat = *rig.match.Combat();
    combat.SetEnemyDamage(0.3f);
    client::GameSession& session = rig.Session();

    // The gunner's first burst starts 2 s after the spawn.
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 200, [&] { return session.Gauges().health < 1.0f; }));
    // The gunner's hit and the laser's graze.
    EXPECT_NEAR(session.Gauges().health, 0.68f, 0.001f);
    EXPECT_NEAR(session.World().Entities().at(kMatchTank).health, 0.68f, 0.001f) << "the tank's record too";
    // Its fire: the weapon block selects the gun and the link names the tank.
    const client::Entity& gunner = session.World().Entities().at(static_cast<std::int32_t>(kGunner));
    EXPECT_EQ(gunner.status_value_3, static_cast<std::int32_t>(MatchCombat::kGunMask));
    EXPECT_EQ(gunner.stack_value, kMatchTank);
    // Its pulse shell flies at the tank and bursts behind it.
    constexpr std::int32_t kShell = 701;
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 10, [&] { return session.World().Entities().contains(kShell); }));
    EXPECT_EQ(session.World().Entities().at(kShell).unit_kind, 6);
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 60, [&] { return !session.World().Entities().contains(kShell); }));
    EXPECT_EQ(combat.ShellsLaunched(), 1u);

    // At no health the tank stays a wreck, then goes with its player.
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 100, [&] { return session.OwnVehicleId() == 0; }));
    EXPECT_EQ(combat.OwnDeaths(), 1u);
    EXPECT_EQ(session.Counters().deaths, 1u);
    EXPECT_EQ(session.Respawn().lost_vehicle_id, kMatchTank);
    EXPECT_FALSE(session.World().Entities().contains(kMatchTank));

    // A new tank at the spawn, at full health, that the prediction drives.
    ASSERT_TRUE(FramesUntil(rig, Hover(false), 100, [&] { return session.OwnVehicleId() == 2; }));
    EXPECT_EQ(session.Counters().spawns, 2u);
    EXPECT_EQ(session.Gauges().health, 1.0f);
    EXPECT_EQ(rig.Prediction().OwnerId(), 2);
    EXPECT_NEAR(rig.match.Tank().position.x, 360.0f, 1.0f);
}

}  // namespace
}  // namespace quarrix::test
