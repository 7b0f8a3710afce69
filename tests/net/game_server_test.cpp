// The connection over the native transport against the test game server on
// 127.0.0.1: in this process, and as a program of its own (under Wine both
// are Windows programs talking over the host's loopback).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/connection.h"
#include "net/protocol/bit_writer.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::client::net {
namespace {

using test::ConnectionHarness;
using test::ServerPhase;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A capability message as a client writes it: name, empty value, number.
test::Bytes CapabilityMessage(const std::string& name, std::uint32_t number) {
    // The three fields are written in order into a bit writer, which MakePacket wraps under opcode
    // 84.
    server::protocol::BitWriter writer;
    writer.WriteString(name);
    writer.WriteString("");
    writer.Write(number, 32);
    return server::protocol::MakePacket(84, writer);
}

// Each case puts framed bytes on the scripted TCP link as if a client had sent them; pumping the
// server must throw a runtime_error whose text holds the case's complaint.
TEST(GameServer, AClientThatBreaksTheProtocolFailsTheTest) {
    // The last two bytes, read together as 0x4E89, give 20105, the figure the first two complaints
    // name; the first case differs only in that last byte.
    const test::Bytes hello{19, 0, 0, 0, 0x4E, 0x89};
    const test::Bytes login{33, 3, 0, 1, 0, 0, 1, 0};
    struct Case {
        const char* name;
        std::vector<test::Bytes> frames;
        const char* complaint;
    };
    const Case cases[] = {
        {"another hello value", {{19, 0, 0, 0, 0x4E, 0x8A}}, "value 20105"},
        {"login first", {login}, "value 20105"},
        {"no capability after the hello", {hello, login}, "capability message does not follow"},
        {"an unknown capability", {hello, CapabilityMessage("want_video_data", 0)}, "unknown capability"},
        {"another number", {hello, CapabilityMessage("want_voice_data", 1)}, "another value"},
        {"physics before the quantisers", {hello, CapabilityMessage("portable_physics_v2", 1)}, "quantiser table"},
        {"login before the link", {hello, CapabilityMessage("want_voice_data", 0), login}, "before the UDP link"},
    };
    for (const Case& c : cases) {
        auto script = std::make_shared<test::TransportScript>();
        test::TestGameServer server(test::MakeScriptedLink(script));
        // The script reports a connected stream that was opened once, so the server reads tcp_sent
        // straight away.
        script->tcp_connected = true;
        script->open_count = 1;
        for (const test::Bytes& frame : c.frames) {
            // Each frame is wrapped by Framed before it is appended, so the server can tell
            // consecutive frames apart.
            const test::Bytes framed = test::Framed(frame);
            script->tcp_sent.insert(script->tcp_sent.end(), framed.begin(), framed.end());
        }
        // The case name is appended to any failure so the broken case can be told apart.
        EXPECT_THAT([&] { server.Pump(0); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.complaint))) << c.name;
    }
}

TEST(GameServer, AClientReachesReadyOverLoopback) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    // Settings returns the harness defaults after the lambda has edited them; only the handle
    // changes here.
    harness.Connect(harness.Settings([](ConnectionSettings& s) { s.handle = "Looper"; }));
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    // A Ready client does not by itself show the server's phase, so the test waits for InGame
    // separately.
    ASSERT_TRUE(harness.RunUntil([&] { return harness.server.Phase() == ServerPhase::InGame; }));
    EXPECT_EQ(harness.server.LoginRequests().at(0).handle, "Looper");
    EXPECT_EQ(harness.connection.PeerAddress(), "127.0.0.1");
    // The client's datagrams go to the UDP port this server listens on.
    EXPECT_EQ(harness.connection.Statistics().udp_destination, harness.server.UdpPort());
    EXPECT_GT(harness.connection.Statistics().received_datagrams, 0u);
}

TEST(GameServer, ADroppedStreamFailsWithATransportErrorAndKeepsTheTicket) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    const std::string ticket = harness.server.Script().reconnect_ticket;
    harness.server.SendReconnectTicket(ticket);
    // The ticket reaches the client over the running connection, so the test polls until the
    // client has stored it.
    ASSERT_TRUE(harness.RunUntil([&] { return !harness.connection.ReconnectTicket().empty(); }));

    harness.server.DropClient();
    // Dropping the stream must end in the transport failure text, not in a refusal.
    EXPECT_EQ(harness.RunToFailure(), ProtectedTextString(41));
    // After a dropped stream the connection stays open to reconnecting and keeps the ticket it was
    // given.
    EXPECT_TRUE(harness.connection.CanReconnect());
    EXPECT_FALSE(harness.connection.IsRefused());
    EXPECT_EQ(harness.connection.ReconnectTicket(), ticket);

    // The session resumes with the ticket as the password of a new login.
    ConnectionSettings resume = harness.connection.Settings();
    // The earlier settings are kept except for the password, which becomes the ticket.
    resume.password = harness.connection.ReconnectTicket();
    harness.Connect(resume);
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    // The second login is a new client on the same server, which makes two.
    EXPECT_EQ(harness.server.ClientCount(), 2u);
    EXPECT_EQ(harness.server.LoginRequests().at(0).password, ticket);
}

TEST(GameServer, ChangedFieldControlDatagramsCarryOnlyWhatChanged) {
    ConnectionHarness harness(ConnectionHarness::Loopback{});
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady()) << harness.connection.LastError();
    Connection& connection = harness.connection;
    ControlState values{};
    // The harness clock moves on before each send, by 10 and then by 20 each time.
    connection.Poll(harness.now += 10);
    // The first send after Ready carries every field, 21 of them.
    connection.SendControls(values, false);  // full
    values[4] = 1.0f;
    values[7] = 0.5f;
    connection.Poll(harness.now += 20);
    // Only fields 4 and 7 differ from the last send, so only they travel.
    connection.SendControls(values, false);
    values[4] = 0.0f;
    connection.Poll(harness.now += 20);
    // Field 4 went back to 0 while field 7 stayed at 0.5, so one field is sent.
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
    // The controls are numbered from 1, so the third datagram carries 3.
    EXPECT_EQ(controls[2].sequence, 3u);
}

TEST(GameServer, AClientReachesReadyAgainstTheServerProgram) {
    using Clock = std::chrono::steady_clock;
    test::TempDir folder;
    const auto portFile = folder / "ports";
    // The server program writes its two ports into the file and is limited to 120 seconds.
    test::BackgroundProcess server(test::HelperProgram("test_game_server"), {portFile.string(), "--seconds", "120"});
    std::uint32_t tcpPort = 0;
    std::uint32_t udpPort = 0;
    // Bounds for a busy machine, on which the server and the way in may each
    // take many seconds.
    auto deadline = Clock::now() + std::chrono::seconds(60);
    // Reading fails while the file is missing or incomplete, so it is retried every 5 ms until
    // both ports are read or the deadline passes.
    while (!(std::ifstream(portFile) >> tcpPort >> udpPort) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // tcpPort stays 0 when no read ever succeeded.
    ASSERT_NE(tcpPort, 0u) << "the server did not start";
    // Connecting gets its own 60 second budget, separate from the server's start.
    deadline = Clock::now() + std::chrono::seconds(60);

    Connection connection(MakeNativeTransport);
    ConnectionSettings settings;
    settings.port = tcpPort;
    connection.Connect(settings, 0);
    std::uint64_t now = 0;
    // The loop ends on Ready, on Failed or at the deadline, whichever comes first.
    while (Clock::now() < deadline && connection.GetState() != ConnectionState::Ready &&
           connection.GetState() != ConnectionState::Failed) {
        // Each poll advances the connection's clock by 10 while only 1 ms of real time passes, and
        // each packet with opcode 22 is answered by marking the current world generation loaded.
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
    // The exit code is awaited for up to 20 seconds; 0 means the server saw a whole game.
    EXPECT_EQ(server.Wait(std::chrono::seconds(20)), 0);
}

}  // namespace
}  // namespace quarrix::client::net
