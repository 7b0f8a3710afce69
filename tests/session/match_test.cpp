// The session in a match against the test game server, whose tank moves by
// the same physics as the client's prediction.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "session/game_session.h"
#include "session/prediction_seam.h"
#include "session/session_harness.h"
#include "support/test_match.h"

namespace quarrix::test {
namespace {

using client::ControlState;
using physics::Vec3;

constexpr std::int32_t kTank = 1;
constexpr std::uint64_t kFrameMs = 20;
// One step of the default position quantiser (16384 units over a 16-bit
// code): the server's value lies at most this far above the true one.
constexpr double kPositionStep = 16384.0 / 65534.0;

// Forward with the jets at half, turning by `turn`.
ControlState Drive(float turn = 0.0f) {
    ControlState controls{};
    controls[1] = turn;
    controls[2] = 1.0f;
    controls[5] = 0.5f;
    return controls;
}

double Size(const Vec3& v) {
    return std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
}

Vec3 Minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The session and the match on the scripted transport, one frame at a time:
// the client takes what arrived, sends its controls and moves its
// prediction; then the server takes the controls and steps its world.
class MatchRig {
public:
    MatchRig() : match(harness.server, MatchSetup{SessionDemoDataFolder()}) {
        harness.session.SetPredictionFactory(client::MakePrediction);
    }

    client::GameSession& Session() { return harness.session; }
    const client::Prediction& Prediction() { return *harness.session.GetPrediction(); }
    std::uint64_t Now() const { return harness.now; }

    // Logged in, in the game, the tank spawned and a prediction made.
    bool Start() {
        harness.Connect();
        if (!harness.RunToReady()) return false;
        for (int i = 0; i < 10 && Session().OwnVehicleId() == 0; ++i) Frame({});
        return Session().OwnVehicleId() == kTank && Session().GetPrediction() != nullptr;
    }
    void ClientReceives() { harness.session.Pump(harness.now); }
    void ClientActs(const ControlState& controls) {
        harness.session.SubmitActions(controls, harness.now);
        harness.session.Tick(harness.now);
    }
    void ServerActs() {
        harness.server.Pump(harness.now);
        match.Pump(harness.now);
        harness.now += kFrameMs;
    }
    void Frame(const ControlState& controls) {
        ClientReceives();
        ClientActs(controls);
        ServerActs();
    }

    SessionHarness harness;
    TestMatch match;
};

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

}  // namespace
}  // namespace quarrix::test
