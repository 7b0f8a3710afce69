// A match with what a real one has around the own tank: other vehicles the
// server drives, a link with latency and loss, a hard synchronisation, a
// respawn and a cargo pod the tank picks up. Throughout, every update the
// client reconciles (once the server has acknowledged a control of the tank)
// must find its prediction within the update tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/protocol/state_messages.h"
#include "session/match_rig.h"

namespace quarrix::test {
namespace {

using client::ControlState;
using physics::Vec3;
namespace protocol = server::protocol;

// Frames of driving with these controls, logging each update's error.
void DriveFor(MatchRig& rig, int frames, const ControlState& controls, ErrorLog& log) {
    for (int frame = 0; frame < frames; ++frame) {
        rig.Frame(controls);
        if (rig.Session().GetPrediction() != nullptr) log.Take(rig.Prediction());
    }
}

// The tank's heading (the Euler angle about z, in 0..2 pi): at 0 it drives
// along +x, and a positive turn control turns it clockwise, towards -y.
float Heading(const physics::BodyState& state) {
    return state.euler.z;
}

// Frames until the server's last update describes its present tick, then the
// client takes it.
void SettleOnAnUpdate(MatchRig& rig, const ControlState& controls) {
    do {
        rig.Frame(controls);
    } while (rig.match.Tick() % 2 != 0);
    rig.ClientReceives();
}

// The other team's tank passing on the left and the own team's turning behind.
constexpr std::uint32_t kPassing = 21;
constexpr std::uint32_t kTurning = 22;

MatchSetup TrafficSetup() {
    MatchSetup setup{SessionDemoDataFolder()};
    setup.remotes = TrafficBesideTheSpawn();
    return setup;
}

TEST(MatchTrafficTest, TheServerDrivesOtherVehiclesBesideTheTankAndTheClientMirrorsThemWherePlaced) {
    MatchRig rig(TrafficSetup());
    ASSERT_TRUE(rig.Start());
    const Vec3 spawn = rig.match.History().at(0).position;
    const Vec3 passing = rig.match.Remote(kPassing).position;
    const float turning = Heading(rig.match.Remote(kTurning));
    ErrorLog log;
    DriveFor(rig, 60, Drive(), log);
    SettleOnAnUpdate(rig, Drive());

    EXPECT_GT(rig.match.Tank().position.x - spawn.x, 20.0f) << "the tank drove forward";
    EXPECT_LT(rig.match.Remote(kPassing).position.x - passing.x, -20.0f) << "the server drove the other tank";
    EXPECT_GT(std::abs(Heading(rig.match.Remote(kTurning)) - turning), 0.5f) << "the server turned its own tank";
    // Each is in the client's table where the server's last update put it,
    // and a body of the prediction.
    for (const std::uint32_t id : {kPassing, kTurning}) {
        const auto& entities = rig.Session().World().Entities();
        ASSERT_TRUE(entities.contains(static_cast<std::int32_t>(id))) << id;
        const client::Entity& entity = entities.at(static_cast<std::int32_t>(id));
        EXPECT_EQ(entity.unit_kind, 0) << id;
        EXPECT_EQ(entity.team, id == kPassing ? 2 : 1) << id;
        const Vec3 truth = rig.match.Remote(id).position;
        const float server[3] = {truth.x, truth.y, truth.z};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(entity.position[i], server[i] - 1e-5f) << id << " " << i;
            EXPECT_LT(entity.position[i] - server[i], kPositionStep) << id << " " << i;
        }
        EXPECT_TRUE(rig.Prediction().Remotes().contains(static_cast<std::int32_t>(id))) << id;
    }
    EXPECT_GT(log.errors.size(), 10u);
    EXPECT_LE(log.Max(), kPositionTolerance);
}

// The own tank drives 2 s straight on and 1.5 s turning, next to the server's
// two, over a link that delays each datagram and stream byte by 80 ms each way
// and loses 2 % of the datagrams; the spawn goes on the ordered stream.
struct LossyRun {
    std::vector<double> errors;
    physics::BodyState straight;
    physics::BodyState turned;
    std::optional<physics::BodyState> predicted;
    std::uint32_t lost_to_server = 0;
    std::uint32_t lost_to_client = 0;
};

LossyRun DriveOverALossyLink(std::uint32_t seed) {
    MatchSetup setup = TrafficSetup();
    setup.reliable_events = true;
    GameServerScript script;
    MakeMatchEventsReliable(script);
    LossyRun run;
    MatchRig rig(setup, script, LinkImpairment{80, 0.02, 0.0, 0.0, seed});
    if (!rig.Start()) return run;
    ErrorLog log;
    DriveFor(rig, 100, Drive(), log);
    run.straight = rig.match.Tank();
    DriveFor(rig, 75, Drive(0.5f), log);
    run.turned = rig.match.Tank();
    // What is in flight arrives.
    DriveFor(rig, 15, Drive(0.5f), log);
    run.predicted = rig.Prediction().OwnerBody();
    run.errors = log.errors;
    run.lost_to_server = rig.Link()->InboundCounts().dropped;
    run.lost_to_client = rig.Link()->OutboundCounts().dropped;
    return run;
}

TEST(MatchTrafficTest, OverALinkWithLatencyAndLossTheTankGoesWhereDrivenAndThePredictionHoldsRepeatably) {
    const LossyRun run = DriveOverALossyLink(1);
    ASSERT_FALSE(run.errors.empty()) << "no update reconciled";
    EXPECT_GT(run.lost_to_client, 0u) << "the link lost datagrams both ways";
    EXPECT_GT(run.lost_to_server, 0u);
    EXPECT_GT(run.errors.size(), 30u);
    EXPECT_LE(*std::max_element(run.errors.begin(), run.errors.end()), kPositionTolerance);
    // Straight on along +x from the spawn at (360, 1320), then round to the right.
    EXPECT_GT(run.straight.position.x, 395.0f);
    EXPECT_NEAR(run.straight.position.y, 1320.0f, 1.0f);
    EXPECT_NEAR(Heading(run.straight), 0.0f, 1e-3f);
    EXPECT_LT(run.turned.position.y, run.straight.position.y - 5.0f);
    EXPECT_LT(std::sin(Heading(run.turned)), -0.3f);
    ASSERT_TRUE(run.predicted.has_value());
    EXPECT_LT(std::sin(run.predicted->euler.z), -0.3f) << "the prediction turned the same way";

    // The same seed loses the same datagrams: the run repeats bit for bit.
    const LossyRun again = DriveOverALossyLink(1);
    EXPECT_EQ(again.errors, run.errors);
    EXPECT_EQ(again.lost_to_server, run.lost_to_server);
    EXPECT_EQ(again.turned.position, run.turned.position);
}

TEST(MatchTrafficTest, AHardSynchronisationMovesTheDrawnTankAtOnceAndThePredictionFollowsTheServer) {
    MatchRig rig;
    ASSERT_TRUE(rig.Start());
    ErrorLog log;
    DriveFor(rig, 50, Drive(), log);
    client::Prediction& prediction = rig.Prediction();
    ASSERT_EQ(prediction.Stats().hard_syncs, 0u);

    // The server puts the tank 5 units to the side, at rest, and says so.
    rig.match.HardSync({0.0f, 5.0f, 0.0f});
    rig.ClientReceives();
    ASSERT_EQ(prediction.Stats().hard_syncs, 1u) << "no update carried the synchronisation";
    EXPECT_NEAR(prediction.Stats().last_position_error, 5.0, 0.5);
    // Drawn where predicted, with no correction left to fade.
    EXPECT_EQ(Size(prediction.CorrectionOffset()), 0.0);
    const Vec3 drawn = prediction.OwnerPresentation(rig.Now()).position;
    EXPECT_LT(Size(Minus(drawn, prediction.LocalOwnerState(rig.Now()).position)), 1e-4);

    ErrorLog after;
    after.Skip(prediction);
    rig.ClientActs(Drive());
    rig.ServerActs();
    DriveFor(rig, 50, Drive(), after);
    EXPECT_GT(after.errors.size(), 10u);
    EXPECT_LE(after.Max(), kPositionTolerance);
    EXPECT_EQ(prediction.Stats().hard_syncs, 1u);
}

TEST(MatchTrafficTest, AfterARespawnThePredictionDrivesTheNewTankWithinTheTolerance) {
    MatchRig rig;
    ASSERT_TRUE(rig.Start());
    ErrorLog log;
    DriveFor(rig, 50, Drive(), log);
    ASSERT_EQ(rig.Session().OwnVehicleId(), kMatchTank);

    rig.match.Respawn(rig.Now(), 2);
    for (int frame = 0; frame < 10 && rig.Session().OwnVehicleId() != 2; ++frame) rig.Frame(Drive());
    ASSERT_EQ(rig.Session().OwnVehicleId(), 2);
    EXPECT_EQ(rig.Session().Counters().spawns, 2u);
    EXPECT_EQ(rig.Prediction().OwnerId(), 2);
    EXPECT_FALSE(rig.Session().World().Entities().contains(kMatchTank)) << "the old tank is gone";
    const Vec3 respawned = rig.match.Tank().position;
    EXPECT_NEAR(respawned.x, 360.0f, 1.0f) << "the new tank stands at the spawn";

    ErrorLog after;
    after.Skip(rig.Prediction());
    DriveFor(rig, 75, Drive(), after);
    EXPECT_GT(rig.match.Tank().position.x - respawned.x, 20.0f) << "the new tank drove";
    EXPECT_GT(after.errors.size(), 10u);
    EXPECT_LE(after.Max(), kPositionTolerance);
    EXPECT_LE(log.Max(), kPositionTolerance);
}

TEST(MatchTrafficTest, TheTankDrivesThroughACargoPodPicksItUpAndCarriesItWithinTheTolerance) {
    constexpr std::uint32_t kPod = 601;
    MatchSetup setup{SessionDemoDataFolder()};
    setup.cargo = CargoPod{kPod, {375.0f, 1320.0f, 0.0f}, 8.0f};
    MatchRig rig(setup);
    ASSERT_TRUE(rig.Start());
    ErrorLog log;
    DriveFor(rig, 10, Drive(), log);
    ASSERT_TRUE(rig.Session().World().Entities().contains(kPod));
    EXPECT_TRUE(rig.Prediction().PairFilterInstalled()) << "a tank that carries nothing drives through cargo";

    DriveFor(rig, 55, Drive(), log);
    ASSERT_TRUE(rig.match.CargoTakenAt().has_value()) << "the tank never reached the pod";
    const auto& cargo = rig.Session().Cargo();
    ASSERT_TRUE(cargo.contains(rig.harness.server.Script().own_player.player_id));
    EXPECT_TRUE(cargo.at(rig.harness.server.Script().own_player.player_id).carrying);
    EXPECT_FALSE(rig.Session().World().Entities().contains(kPod)) << "the server removed the pod";
    EXPECT_FALSE(rig.Prediction().PairFilterInstalled());
    EXPECT_GT(rig.match.Tank().position.x, 385.0f) << "the tank drove on through the pod";
    EXPECT_GT(log.errors.size(), 10u);
    EXPECT_LE(log.Max(), kPositionTolerance);
}

}  // namespace
}  // namespace quarrix::test
