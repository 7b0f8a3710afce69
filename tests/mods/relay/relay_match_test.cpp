// A match through the relay: the client on its native sockets against the
// test game server serving a relay session and the test relay peer, both on
// 127.0.0.1, with the built-in provider as the session provider.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/control_state.h"
#include "mods/mod_harness.h"
#include "net/socket_api.h"
#include "net/transport.h"
#include "session/prediction_seam.h"
#include "support/peer_sockets.h"
#include "support/relay_session_script.h"
#include "support/test_match.h"
#include "support/test_relay_peer.h"

namespace quarrix::test {
namespace {

constexpr std::uint64_t kFrameMs = 20;

class RelayMatch {
public:
    // With the peer the relay answers; without it the relay port is a socket
    // that never does.
    explicit RelayMatch(bool relayAnswers)
        : peer(RelayPeerScript{kRelaySessionKey}),
          server(MakeLoopbackLink(), RelaySessionScript()),
          match(server, MatchSetup{DemoDataFolder()}),
          session(DemoDataFolder(), client::net::MakeNativeTransport) {
        session.SetPredictionFactory(client::MakePrediction);
        silent_ = client::net::sockets::OpenUdp();
        client::net::sockets::Bind(silent_, peer_sockets::LoopbackAddress(0));
        client::ModOptions options;
        options.modsDir = dir / "mods";
        options.logPath = dir / "mods.log";
        options.relayPort = relayAnswers ? peer.Port() : peer_sockets::LocalPort(silent_);
        host = std::make_unique<client::ModHost>(session, DemoDataFolder());
        host->Initialize(options);
        session.Connect(server.ClientSettings(), now);
    }
    ~RelayMatch() {
        host.reset();
        client::net::sockets::Close(silent_);
    }

    void Frame(const client::ControlState& controls = {}) {
        session.Pump(now);
        session.SubmitActions(controls, now);
        session.Tick(now);
        server.Pump(now);
        match.Pump(now);
        peer.Pump();
        now += kFrameMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client::net::ConnectionState State() const { return session.ConnectionOf().GetState(); }

    TempDir dir;
    TestRelayPeer peer;
    TestGameServer server;
    TestMatch match;
    client::GameSession session;
    std::unique_ptr<client::ModHost> host;
    std::uint64_t now = 100000;

private:
    client::net::sockets::SocketHandle silent_;
};

// Forward with the jets at half, turning by `turn`.
client::ControlState Drive(float turn) {
    client::ControlState controls{};
    controls[1] = turn;
    controls[2] = 1.0f;
    controls[5] = 0.5f;
    return controls;
}

TEST(RelayMatchTest, AClientDrivesThroughTheRelay) {
    RelayMatch rig(true);
    for (int frame = 0;
         frame < 1000 && !(rig.State() == client::net::ConnectionState::Ready && rig.match.Spawned() &&
                           rig.session.GetPrediction() != nullptr && rig.session.GetPrediction()->OwnerBody());
         ++frame) {
        rig.Frame();
    }
    ASSERT_EQ(rig.State(), client::net::ConnectionState::Ready) << rig.session.ConnectionOf().LastError();
    ASSERT_TRUE(rig.session.GetPrediction()->OwnerBody());
    EXPECT_TRUE(rig.server.ReachedGame());  // the enter-Ready message carried the readiness code
    const physics::Vec3 start = rig.session.GetPrediction()->OwnerBody()->position;
    // The input script: ahead, a turn to the left, ahead again.
    for (int frame = 0; frame < 100; ++frame) rig.Frame(Drive(frame >= 40 && frame < 60 ? -0.5f : 0.0f));
    ASSERT_NE(rig.State(), client::net::ConnectionState::Failed) << rig.session.ConnectionOf().LastError();

    const std::vector<relay::Sample>& samples = rig.peer.Samples();
    ASSERT_GT(samples.size(), 20u);
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].sequence, i + 1);
    EXPECT_EQ(rig.peer.BadTags(), 0u);
    EXPECT_GE(rig.peer.KeepAlives(), 1u);
    // The server's updates reached the prediction as owner policies, not as
    // reconciliations, and moved the tank where the server drove it.
    const client::PredictionStats& stats = rig.session.GetPrediction()->Stats();
    EXPECT_GT(stats.mutation_motion, 0u);
    EXPECT_GT(stats.mutation_forced_pose, 0u);
    EXPECT_EQ(stats.corrections, 0u);
    const physics::Vec3 end = rig.session.GetPrediction()->OwnerBody()->position;
    EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 20.0f);
    EXPECT_NEAR(samples.back().position[0], rig.match.Tank().position.x, 30.0f);
}

TEST(RelayMatchTest, WithoutTheRelayTheSessionEndsAfterTheBindTimeOut) {
    RelayMatch rig(false);
    std::uint64_t bound = 0;
    for (int frame = 0; frame < 1000 && rig.State() != client::net::ConnectionState::Failed; ++frame) {
        if (bound == 0 && rig.State() == client::net::ConnectionState::LoadingWorld) bound = rig.now;
        rig.Frame();
    }
    ASSERT_EQ(rig.State(), client::net::ConnectionState::Failed);
    EXPECT_EQ(rig.session.ConnectionOf().LastError(),
              "relay bind timed out; check relay port and authenticated game session");
    // The HELLO goes out at the first session tick in Loading world, and the
    // session fails one frame after 15,000 ms of session time.
    EXPECT_GE(rig.now - bound, 15000u);
    EXPECT_LE(rig.now - bound, 15000u + 3 * kFrameMs);
}

}  // namespace
}  // namespace quarrix::test
