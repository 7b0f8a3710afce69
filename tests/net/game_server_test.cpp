// The connection over the native transport against the test game server on
// 127.0.0.1: in this process, and as a program of its own (under Wine both
// are Windows programs talking over the host's loopback).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/connection.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::client::net {
namespace {

using test::ConnectionHarness;
using test::ServerPhase;

TEST(GameServer, AClientReachesReadyOverLoopback) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    harness.Connect(harness.Settings([](ConnectionSettings& s) { s.handle = "Looper"; }));
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    ASSERT_TRUE(harness.RunUntil([&] { return harness.server.Phase() == ServerPhase::InGame; }));
    EXPECT_EQ(harness.server.LoginRequests().at(0).handle, "Looper");
    EXPECT_EQ(harness.connection.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(harness.connection.Statistics().udp_destination, harness.server.UdpPort());
    EXPECT_GT(harness.connection.Statistics().received_datagrams, 0u);
}

TEST(GameServer, ADroppedStreamFailsWithATransportErrorAndKeepsTheTicket) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    const std::string ticket = harness.server.Script().reconnect_ticket;
    harness.server.SendReconnectTicket(ticket);
    ASSERT_TRUE(harness.RunUntil([&] { return !harness.connection.ReconnectTicket().empty(); }));

    harness.server.DropClient();
    EXPECT_EQ(harness.RunToFailure(), ProtectedTextString(41));
    EXPECT_TRUE(harness.connection.CanReconnect());
    EXPECT_FALSE(harness.connection.IsRefused());
    EXPECT_EQ(harness.connection.ReconnectTicket(), ticket);

    // The session resumes with the ticket as the password of a new login.
    ConnectionSettings resume = harness.connection.Settings();
    resume.password = harness.connection.ReconnectTicket();
    harness.Connect(resume);
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    EXPECT_EQ(harness.server.ClientCount(), 2u);
    EXPECT_EQ(harness.server.LoginRequests().at(0).password, ticket);
}

TEST(GameServer, ChangedFieldControlDatagramsCarryOnlyWhatChanged) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    Connection& connection = harness.connection;
    ControlState values{};
    connection.Poll(harness.now += 10);
    connection.SendControls(values, false);  // full
    values[4] = 1.0f;
    values[7] = 0.5f;
    connection.Poll(harness.now += 20);
    connection.SendControls(values, false);
    values[4] = 0.0f;
    connection.Poll(harness.now += 20);
    connection.SendControls(values, false);
    ASSERT_TRUE(harness.RunUntil([&] { return harness.server.Controls().size() >= 3; }));

    const auto controls = harness.server.Controls();
    ASSERT_EQ(controls.size(), 3u) << "no keep-alive: the harness sends no controls itself";
    EXPECT_TRUE(controls[0].full);
    EXPECT_EQ(controls[0].fields.size(), 21u);
    EXPECT_FALSE(controls[1].full);
    ASSERT_EQ(controls[1].fields.size(), 2u);
    EXPECT_EQ(controls[1].fields[0], (std::pair<std::uint32_t, float>{4, 1.0f}));
    EXPECT_EQ(controls[1].fields[1].first, 7u);
    EXPECT_NEAR(controls[1].fields[1].second, 0.5f, 0.05f);  // quantised with the default table
    ASSERT_EQ(controls[2].fields.size(), 1u);
    EXPECT_EQ(controls[2].fields[0], (std::pair<std::uint32_t, float>{4, 0.0f}));
    EXPECT_EQ(controls[2].sequence, 3u);
}

TEST(GameServer, AClientReachesReadyAgainstTheServerProgram) {
    using Clock = std::chrono::steady_clock;
    test::TempDir folder;
    const auto portFile = folder / "ports";
    test::BackgroundProcess server(test::HelperProgram("test_game_server"), {portFile.string(), "--seconds", "30"});
    std::uint32_t tcpPort = 0;
    std::uint32_t udpPort = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(std::ifstream(portFile) >> tcpPort >> udpPort) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(tcpPort, 0u) << "the server did not start";

    Connection connection(MakeNativeTransport);
    ConnectionSettings settings;
    settings.port = tcpPort;
    connection.Connect(settings, 0);
    std::uint64_t now = 0;
    while (Clock::now() < deadline && connection.GetState() != ConnectionState::Ready &&
           connection.GetState() != ConnectionState::Failed) {
        for (const Packet& packet : connection.Poll(now += 10)) {
            if (packet.opcode == 22) connection.MarkWorldLoaded(connection.WorldGeneration());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(connection.GetState(), ConnectionState::Ready) << connection.LastError();
    EXPECT_EQ(connection.Statistics().udp_destination, udpPort);
    // The enter-Ready message left with the poll that reached Ready; ending the
    // stream now shows the server a whole game, and it exits 0.
    connection.Reset();
    EXPECT_EQ(server.Wait(std::chrono::seconds(20)), 0);
}

}  // namespace
}  // namespace quarrix::client::net
