// A game run of the real client objects in a match with combat: the script's
// fire and target rows reach the server, whose answers become the effects'
// impacts, explosion, debris and light; the enemy's hits tint the screen, and
// a death takes the frame through the loss of the tank to the respawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/session_script_commands.h"
#include "game_run_rig.h"
#include "net/protocol/state_messages.h"
#include "support/recording_backend.h"

namespace quarrix::test {
namespace {

using client::GameScreen;
using client::ScreenTint;

constexpr std::int64_t kFrameNs = 20'000'000;

class GameRunCombatTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.UseFixedClock(kFrameNs);
        rig.Start();
        ASSERT_TRUE(rig.StepUntilInGameWithTank()) << rig.Describe();
        combat = rig.match->Combat();
    }
    void Run(const char* command) { client::ExecuteScriptCommand(rig.Screen(), command, rig.Screen().now); }
    // The red the frame's tint added over the window, if any.
    float TintRed() {
        float red = 0.0f;
        for (ge::renderer::Backend* backend : {rig.Screen().backend, rig.Screen().world_backend}) {
            for (const RecordedCall& call : dynamic_cast<RecordingBackend&>(*backend).Calls()) {
                if (const auto* tint = call.As<TintFrameCall>()) red = std::max(red, tint->addition.x);
            }
        }
        return red;
    }

    GameRunRig rig{true, {}, false, {}, true};
    MatchCombat* combat = nullptr;
};

TEST_F(GameRunCombatTest, TheScriptsShotsReachTheServerAndItsAnswerBecomesImpactsAnExplosionDebrisAndALight) {
    GameScreen& screen = rig.Screen();
    combat->HoldEnemyFire(true);
    ASSERT_TRUE(rig.StepUntil(
        [&] { return screen.session->World().Entities().contains(static_cast<std::int32_t>(MatchCombat::kGunner)); }));
    const client::EffectsStatistics before = screen.effects->Statistics();
    Run("target enemy");
    Run("fire 8 1");
    ASSERT_TRUE(rig.StepUntil([&] { return combat->RemotesDestroyed() == 1; }, 300)) << rig.Describe();
    // The enemy the script chose, unlocked, named in the control wrapper: not
    // the own tank, though this match never tells the player's team.
    ASSERT_FALSE(combat->OwnShots().empty());
    EXPECT_EQ(combat->OwnShots().front().target_word, MatchCombat::kGunner);
    EXPECT_EQ(combat->OwnShots().back().target, MatchCombat::kGunner);

    ASSERT_TRUE(rig.StepUntil([&] { return !screen.effects->Debris().empty(); }, 50));
    Run("fire 8 0");
    ASSERT_TRUE(rig.Step());
    const client::EffectsStatistics& after = screen.effects->Statistics();

    // The own gun's shots, drawn while the server's block selected the gun.
    EXPECT_GT(after.weapon_fires, before.weapon_fires);
    // Ten hits and the explosion.
    EXPECT_GE(after.effect_events, before.effect_events + 11);
    EXPECT_EQ(after.explosions, before.explosions + 1);
    EXPECT_EQ(screen.effects->Debris().front().unit_id, static_cast<std::int32_t>(MatchCombat::kGunner));
    EXPECT_EQ(screen.effects->Debris().front().cause, 1);
    // The explosion's flash lights the world.
    EXPECT_FALSE(screen.effects->Flashes().empty());
    EXPECT_FALSE(screen.world_renderer->dynamic_lights.empty());
}

TEST_F(GameRunCombatTest, TheEnemysHitsTintTheScreenAndADeathTakesTheFrameToTheLobbyUntilTheRespawn) {
    GameScreen& screen = rig.Screen();
    // Four of the gunner's hits and the laser's graze leave the tank alive until its
    // pulse shell bursts at the end of the first burst.
    combat->SetEnemyDamage(0.2f);
    const std::int32_t first = screen.session->OwnVehicleId();
    ASSERT_TRUE(rig.StepUntil([&] { return screen.effects->Tint().Mode() == ScreenTint::kHitFlash; }, 300))
        << rig.Describe();
    EXPECT_LT(screen.session->Gauges().health, 1.0f);
    // The enemies' fire as the effects see it: the gunner's gun simulated,
    // the laser tank's laser selected.
    EXPECT_TRUE(screen.effects->NextShots().contains(static_cast<std::int32_t>(MatchCombat::kGunner)));
    const client::Entity& laser = screen.session->World().Entities().at(static_cast<std::int32_t>(MatchCombat::kLaser));
    EXPECT_TRUE(server::protocol::IsWeaponSlotSelected(screen.session->ConnectionOf().GetDecoder().Settings(),
                                                       static_cast<std::uint32_t>(laser.status_value_1), 11,
                                                       static_cast<std::uint32_t>(laser.status_value_3)));
    for (int frame = 0; frame < 3 && TintRed() == 0.0f; ++frame) ASSERT_TRUE(rig.Step());
    EXPECT_GT(TintRed(), 0.0f) << "the hit flash reddens the frame";

    // The gunner's pulse shell: launched, heard in flight, bursting behind the tank.
    const client::EffectsStatistics before = screen.effects->Statistics();
    ASSERT_TRUE(rig.StepUntil([&] { return screen.effects->Statistics().explosions > before.explosions; }, 300))
        << rig.Describe();
    EXPECT_GE(combat->ShellsLaunched(), 1u);

    // At no health: the death fade, then the loss of the tank.
    ASSERT_TRUE(rig.StepUntil([&] { return screen.effects->Tint().Mode() == ScreenTint::kDeathFade; }, 200));
    ASSERT_TRUE(rig.StepUntil([&] { return screen.session->OwnVehicleId() == 0; }, 100));
    EXPECT_EQ(screen.session->Counters().deaths, 1u);
    // The lobby's page for the next spawn, with the world's effects off.
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(screen.lobby_mode, 1);
    EXPECT_FALSE(screen.effects->Active());

    // The respawn brings a new tank and the game view back, untinted.
    ASSERT_TRUE(rig.StepUntil([&] { return screen.session->OwnVehicleId() != 0 && screen.lobby_mode == 0; }, 200))
        << rig.Describe();
    EXPECT_NE(screen.session->OwnVehicleId(), first);
    EXPECT_EQ(screen.session->Counters().spawns, 2u);
    EXPECT_EQ(screen.session->Gauges().health, 1.0f);
    EXPECT_EQ(screen.effects->Tint().Mode(), ScreenTint::kNone);
}

}  // namespace
}  // namespace quarrix::test
