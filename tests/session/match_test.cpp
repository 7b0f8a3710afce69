// The session in a match against the test game server, whose tank moves by
// the same physics as the client's prediction.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/transport.h"
#include "session/game_session.h"
#include "session/match_rig.h"
#include "support/background_process.h"
#include "support/temp_dir.h"

namespace quarrix::test {
namespace {

using client::ControlState;
using physics::Vec3;
constexpr std::int32_t kTank = kMatchTank;

TEST(MatchTest, TheServersTankMovesByTheClientsControlsAndItsUpdatesRoundPositionsUp) {
    MatchRig rig;
    ASSERT_TRUE(rig.Start());
    const Vec3 spawn = rig.match.History().at(0).position;
    for (int frame = 0; frame < 50; ++frame) rig.Frame(Drive());
    rig.ClientReceives();

    EXPECT_GT(rig.match.AppliedSequence(), 0);
    EXPECT_GT(Size(Minus(rig.match.Tank().position, spawn)), 5.0) << "the tank did not drive";
    // The last update the client took describes the last even tick; each
    // position component it carries lies at most one step above the server's.
    const std::uint64_t tick = rig.match.Tick() - rig.match.Tick() % 2;
    const Vec3 server = rig.match.History().at(tick).position;
    const std::array<float, 3> shown = rig.Session().World().Entities().at(kTank).position;
    const float truth[3] = {server.x, server.y, server.z};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(shown[i], truth[i] - 1e-5f) << i;
        EXPECT_LT(shown[i] - truth[i], kPositionStep) << i;
    }
}

TEST(MatchTest, AServerCorrectionFadesFromTheOldPictureWhileThePredictionFollowsTheServer) {
    MatchRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Prediction().OwnerBody().has_value());
    for (int frame = 0; frame < 50; ++frame) rig.Frame(Drive());
    client::Prediction& prediction = *rig.Session().GetPrediction();
    ASSERT_GT(prediction.Stats().corrections, 10u);
    EXPECT_LE(prediction.Stats().max_position_error, kPositionTolerance) << "prediction and server agree at first";

    // The server pushes the tank 5 units sideways, which the client cannot
    // foresee; the next update tells it.
    rig.match.Displace({0.0f, 5.0f, 0.0f});
    std::uint64_t t0 = 0;
    Vec3 correction;
    for (int frame = 0; frame < 10 && t0 == 0; ++frame) {
        prediction.Advance(rig.Now(), false);  // as the reconciliation first does
        const Vec3 before = prediction.OwnerPresentation(rig.Now()).position;
        const std::uint64_t corrections = prediction.Stats().corrections;
        rig.ClientReceives();
        if (prediction.Stats().corrections > corrections && prediction.Stats().last_position_error > 4.0) {
            t0 = rig.Now();
            const Vec3 after = prediction.OwnerPresentation(t0).position;
            EXPECT_LT(Size(Minus(after, before)), 1e-3) << "the picture jumped";
            correction = Minus(after, prediction.LocalOwnerState(t0).position);
        }
        rig.ClientActs(Drive());
        rig.ServerActs();
    }
    ASSERT_NE(t0, 0u) << "no update carried the push";
    EXPECT_NEAR(Size(correction), 5.0, 0.5);

    // From there the drawn tank goes from the old picture to the prediction
    // by exp(-t / 100 ms), through the updates that arrive meanwhile...
    while (rig.Now() <= t0 + 500) {
        rig.ClientReceives();
        rig.ClientActs(Drive());
        const std::uint64_t now = rig.Now();
        const Vec3 shown = Minus(prediction.OwnerPresentation(now).position, prediction.LocalOwnerState(now).position);
        const double k = std::exp(-static_cast<double>(now - t0) / 100.0);
        EXPECT_NEAR(shown.x, correction.x * k, 0.01) << now - t0;
        EXPECT_NEAR(shown.y, correction.y * k, 0.01) << now - t0;
        EXPECT_NEAR(shown.z, correction.z * k, 0.01) << now - t0;
        rig.ServerActs();
    }
    // ... and the prediction holds the server's tank within the tolerance again.
    EXPECT_LE(prediction.Stats().last_position_error, kPositionTolerance);
}

TEST(MatchTest, TheClientRecordsEachControlStateItSendsAsThePredictionsInput) {
    MatchRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Prediction().OwnerBody().has_value());
    ControlState controls{};
    controls[1] = 0.5f;    // turn
    controls[2] = 1.0f;    // move
    controls[3] = -0.25f;  // strafe
    controls[4] = 1.0f;    // jump switch
    controls[5] = 0.75f;   // jet
    controls[6] = 2.0f;    // tilt, clamped
    controls[7] = -0.5f;   // roll
    rig.ClientReceives();
    rig.Session().SubmitActions(controls, rig.Now());

    // What the server decodes from a 16-bit code over -1000..1000, clamped.
    const auto wire = [](double x) {
        const double step = 2000.0 / 65534.0;
        const double decoded = 1000.0 - std::floor((1000.0 - x) / step) * step;
        return static_cast<float>(std::clamp(decoded, -1.0, 1.0));
    };
    const auto& history = rig.Prediction().InputHistory();
    ASSERT_FALSE(history.empty());
    const client::Prediction::InputRecord record = history.back();
    EXPECT_EQ(record.frame_time_ms, rig.Now());
    EXPECT_EQ(record.tick, rig.Prediction().PredictionTick() + 1);
    const physics::ControlValues expected{-wire(0.5), wire(1.0), -wire(-0.25), wire(0.75), wire(2.0), wire(-0.5), 1.0f};
    EXPECT_EQ(record.axes, expected);
    rig.ServerActs();
    EXPECT_EQ(record.control_sequence, static_cast<std::int32_t>(rig.harness.server.Controls().back().sequence));
}

// The client over real sockets against the test_game_server program, in real
// time, with the server's two other tanks beside the spawn: on a clean link,
// and over one that delays everything by 80 ms each way and loses 2 % of the
// datagrams.
struct ProgramCase {
    const char* name;
    std::vector<std::string> link;  // the server's options for a bad link
    std::uint64_t most_misses;
};

class ProgramMatchTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramMatchTest, TheTankGoesWhereDrivenAndThePredictionStaysWithinTheUpdateTolerance) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    TempDir folder;
    const auto portFile = folder / "ports";
    std::vector<std::string> arguments = {
        portFile.string(), "--seconds", "120", "--match", SessionDemoDataFolder().string(), "--traffic", "1"};
    arguments.insert(arguments.end(), GetParam().link.begin(), GetParam().link.end());
    BackgroundProcess server(HelperProgram("test_game_server"), arguments);
    std::uint32_t tcpPort = 0;
    std::uint32_t udpPort = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(std::ifstream(portFile) >> tcpPort >> udpPort) && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_NE(tcpPort, 0u) << "the server did not start";

    client::GameSession session(SessionDemoDataFolder(), client::net::MakeNativeTransport);
    session.SetPredictionFactory(client::MakePrediction);
    client::net::ConnectionSettings settings;
    settings.port = tcpPort;
    const auto start = Clock::now();
    const auto sessionMs = [&] {
        return 1000 +
               static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
    };
    session.Connect(settings, sessionMs());
    // In the tank: straight on for 1.5 s, round for 1.5 s, then at rest until
    // more than 20 frames have reconciled updates (a frame of a busy machine
    // may take a second and reconcile many at once); the way in may take long.
    constexpr std::size_t kLoggedFrames = 21;
    const auto driveDeadline = Clock::now() + std::chrono::seconds(100);
    ControlState rest{};
    rest[5] = 0.5f;
    std::uint64_t spawned = 0;
    std::uint64_t turned = 0;
    std::uint64_t stopped = 0;
    std::optional<std::array<float, 3>> straight;
    ErrorLog log;
    const auto own = [&] { return session.World().Entities().at(session.OwnVehicleId()); };
    while (Clock::now() < driveDeadline) {
        const std::uint64_t now = sessionMs();
        session.Pump(now);
        if (spawned == 0 && session.OwnVehicleId() != 0) spawned = now;
        if (spawned != 0 && turned == 0 && now - spawned >= 1500) {
            turned = now;
            straight = own().position;
        }
        if (turned != 0 && stopped == 0 && now - turned >= 1500) stopped = now;
        if (stopped != 0 && log.errors.size() >= kLoggedFrames) break;
        session.SubmitActions(stopped != 0 ? rest : turned != 0 ? Drive(0.5f) : Drive(), now);
        session.Tick(now);
        if (session.GetPrediction() != nullptr) log.Take(*session.GetPrediction());
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_NE(spawned, 0u) << (session.Notices().empty() ? "" : session.Notices().back());
    ASSERT_NE(stopped, 0u) << "the drive did not end";
    EXPECT_EQ(session.MapName(), "melee");
    ASSERT_NE(session.GetPrediction(), nullptr);
    const client::PredictionStats& stats = session.GetPrediction()->Stats();
    EXPECT_GE(stats.corrections, 25u) << "an update every 80 ms";
    EXPECT_LE(stats.history_misses, GetParam().most_misses);
    EXPECT_GT(log.errors.size(), 20u);
    EXPECT_LE(log.Max(), kPositionTolerance);
    // As the server reports it: along +x from the spawn at (360, 1320), then
    // round to the right, towards -y.
    ASSERT_TRUE(straight.has_value());
    EXPECT_GT((*straight)[0], 375.0f);
    EXPECT_NEAR((*straight)[1], 1320.0f, 1.0f);
    EXPECT_LT(own().position[1], (*straight)[1] - 2.0f);
    // The other tanks are in the table and bodies of the prediction.
    for (const std::int32_t id : {21, 22}) {
        EXPECT_TRUE(session.World().Entities().contains(id)) << id;
        EXPECT_TRUE(session.GetPrediction()->Remotes().contains(id)) << id;
    }
    // On a clean link even the updates before the first acknowledgement agree.
    if (GetParam().link.empty()) {
        EXPECT_LE(stats.max_position_error, kPositionTolerance);
    }
    // Ending the stream shows the server a whole game, and it exits 0.
    session.ConnectionOf().Reset();
    EXPECT_EQ(server.Wait(std::chrono::seconds(20)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ProgramMatchTest,
    ::testing::Values(ProgramCase{"Clean", {}, 1},
                      ProgramCase{"Over80MsAnd2PercentLoss", {"--delay", "80", "--loss", "2", "--seed", "7"}, 2}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrix::test
