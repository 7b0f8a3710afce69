// The built-in provider in a session on the test game server binds to the
// test relay peer over loopback UDP and keeps the relay alive.
#include <gtest/gtest.h>

#include "mods/mod_harness.h"
#include "support/relay_session_script.h"
#include "support/test_relay_peer.h"

namespace quarrix::test {
namespace {

class RelaySessionRig {
public:
    RelaySessionRig() : peer(RelayPeerScript{kRelaySessionKey}), harness(RelaySessionScript()) {
        client::ModOptions options = harness.Options();
        options.configPath.clear();  // the defaults: the built-in provider
        options.relayPort = peer.Port();
        host = std::make_unique<client::ModHost>(harness.session, DemoDataFolder());
        host->Initialize(options);
        harness.Connect();
    }
    void Run(std::uint64_t ms, bool pumpRelay = true) {
        for (const std::uint64_t end = harness.now + ms; harness.now < end;) {
            harness.session.Tick(harness.now);
            harness.Step(20);
            if (pumpRelay) peer.Pump();
        }
    }

    TestRelayPeer peer;
    ModHarness harness;
    std::unique_ptr<client::ModHost> host;
};

TEST(RelayEndToEndTest, ASessionBindsToTheRelayAndKeepsItAlive) {
    RelaySessionRig rig;
    rig.Run(4000);
    EXPECT_NE(rig.harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed)
        << rig.harness.session.ConnectionOf().LastError();
    EXPECT_EQ(rig.peer.WrongHelloKeys(), 0u);
    EXPECT_EQ(rig.peer.Binds(), 1u);
    EXPECT_GE(rig.peer.KeepAlives(), 2u);
    EXPECT_EQ(rig.peer.BadTags(), 0u);

    // A bind reply from another port while the relay is silent binds nothing;
    // the HELLO is repeated until the relay itself answers.
    rig.peer.SetSilent(true);
    rig.peer.RequestRebind();
    rig.Run(200);
    rig.peer.SendBindReplyFromAnotherPort();
    const std::uint32_t keepAlives = rig.peer.KeepAlives();
    rig.Run(1200);
    EXPECT_EQ(rig.peer.KeepAlives(), keepAlives);
    EXPECT_GE(rig.peer.Hellos(), 3u);
    rig.peer.SetSilent(false);
    rig.Run(2500);
    EXPECT_EQ(rig.peer.Binds(), 2u);
    EXPECT_GT(rig.peer.KeepAlives(), keepAlives);
    EXPECT_EQ(rig.peer.BadTags(), 0u);
    EXPECT_NE(rig.harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed)
        << rig.harness.session.ConnectionOf().LastError();
}

// A frame slower than the HELLO interval sends the HELLO again before the
// first reply is read: both reach the relay, which binds once, so the client
// keeps the key the relay checks and no reply of the second is refused.
TEST(RelayEndToEndTest, ARepeatedHelloBindsOnceAndKeepsTheFirstKey) {
    RelaySessionRig rig;
    rig.Run(1200, false);
    rig.Run(4000);
    EXPECT_GE(rig.peer.Hellos(), 2u);
    EXPECT_EQ(rig.peer.Binds(), 1u);
    EXPECT_GE(rig.peer.KeepAlives(), 2u);
    EXPECT_EQ(rig.peer.BadTags(), 0u);
    EXPECT_NE(rig.harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Failed)
        << rig.harness.session.ConnectionOf().LastError();
}

}  // namespace
}  // namespace quarrix::test
