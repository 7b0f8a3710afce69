// The connection's settings check, states and the failure rule.

#include "net/connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "connection_harness.h"
#include "net/protocol/server_messages.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"

namespace quarrix::client::net {
namespace {

namespace protocol = server::protocol;
using test::Bytes;
using test::ConnectionHarness;
using test::Framed;
using test::Note;
using test::WriteServerMessage;

// Each case names a settings change and whether Connect should accept the result.
struct SettingsCase {
    const char* name;
    std::function<void(ConnectionSettings&)> change;
    bool accepted;
};

TEST(Connection, ConnectChecksTheSettings) {
    // The boundaries tested: a handle of 1 to 64 characters, or an empty handle with interactive
    // login; a time-out of at least 1000 ms; a budget from 256 to 3072; ports up to 65535, with
    // port 0 refused.
    const SettingsCase cases[] = {
        {"defaults", [](ConnectionSettings&) {}, true},
        {"handle of 64", [](ConnectionSettings& s) { s.handle.assign(64, 'h'); }, true},
        {"handle of 65", [](ConnectionSettings& s) { s.handle.assign(65, 'h'); }, false},
        {"empty handle", [](ConnectionSettings& s) { s.handle.clear(); }, false},
        {"empty handle, interactive",
         [](ConnectionSettings& s) {
             s.handle.clear();
             s.interactive_login = true;
         },
         true},
        {"time-out 999", [](ConnectionSettings& s) { s.receive_timeout_ms = 999; }, false},
        {"time-out 1000", [](ConnectionSettings& s) { s.receive_timeout_ms = 1000; }, true},
        {"budget 255", [](ConnectionSettings& s) { s.datagram_budget = 255; }, false},
        {"budget 256", [](ConnectionSettings& s) { s.datagram_budget = 256; }, true},
        {"budget 3072", [](ConnectionSettings& s) { s.datagram_budget = 3072; }, true},
        {"budget 3073", [](ConnectionSettings& s) { s.datagram_budget = 3073; }, false},
        {"port 0", [](ConnectionSettings& s) { s.port = 0; }, false},
        {"port 65535", [](ConnectionSettings& s) { s.port = 65535; }, true},
        {"port 65536", [](ConnectionSettings& s) { s.port = 65536; }, false},
        {"UDP port 65535", [](ConnectionSettings& s) { s.udp_port = 65535; }, true},
        {"UDP port 65536", [](ConnectionSettings& s) { s.udp_port = 65536; }, false},
    };
    for (const SettingsCase& c : cases) {
        auto script = std::make_shared<test::TransportScript>();
        Connection connection(test::MakeScriptedTransportFactory(script));
        std::vector<DiagnosticEvent> events;
        connection.SetDiagnosticHandler([&](const DiagnosticEvent& event) { events.push_back(event); });
        ConnectionSettings settings;
        // A password is set so that a rejected Connect can be seen to wipe it.
        settings.password = "secret";
        c.change(settings);
        if (c.accepted) {
            EXPECT_NO_THROW(connection.Connect(settings, 50)) << c.name;
            EXPECT_EQ(connection.GetState(), ConnectionState::Connecting) << c.name;
        } else {
            try {
                connection.Connect(settings, 50);
                ADD_FAILURE() << c.name << " accepted";
            } catch (const std::invalid_argument& error) {
                EXPECT_EQ(error.what(), ProtectedTextString(21)) << c.name;
            }
            EXPECT_EQ(connection.GetState(), ConnectionState::Disconnected) << c.name;
            // A rejected Connect opens no transport, leaves the connection Disconnected and clears
            // the password.
            EXPECT_EQ(script->open_count, 0u) << c.name;
            EXPECT_TRUE(connection.Settings().password.Empty()) << c.name;
        }
        // Accepted or not, a fresh inner state with its own transport, and the event.
        EXPECT_EQ(script->transports_made, 2u) << c.name;
        ASSERT_EQ(events.size(), 1u) << c.name;
        // The one event carries the time passed to Connect, 50.
        EXPECT_EQ(events[0], (DiagnosticEvent{kDiagnosticConnectStarted, 50, 0, 0, 0.0f})) << c.name;
    }
}

TEST(Connection, StateNames) {
    const std::pair<std::uint32_t, const char*> names[] = {
        {0, "Disconnected"},   {1, "Connecting"},        {2, "Linking UDP"}, {3, "Enter handle"},
        {4, "Enter password"}, {5, "Choose password"},   {6, "Logging in"},  {7, "Loading world"},
        {8, "Ready"},          {9, "Connection failed"}, {10, "Unknown"},
    };
    // Values 0 to 9 have names; 10 lies outside the states and is named "Unknown".
    for (const auto& [value, name] : names) {
        EXPECT_EQ(Connection::StateName(static_cast<ConnectionState>(value)), name) << value;
    }
}

TEST(Connection, AFailedStartEndsInFailedWithItsText) {
    auto script = std::make_shared<test::TransportScript>();
    // The Open failure's text becomes LastError unchanged.
    script->failures[test::TransportCall::Open] = "Cannot resolve server nowhere (-2)";
    Connection connection(test::MakeScriptedTransportFactory(script));
    connection.Connect(ConnectionSettings{}, 0);
    EXPECT_EQ(connection.GetState(), ConnectionState::Failed);
    EXPECT_EQ(connection.LastError(), "Cannot resolve server nowhere (-2)");
    // A transport failure still allows a reconnect, and polling in Failed returns nothing.
    EXPECT_TRUE(connection.CanReconnect()) << "a transport failure";
    EXPECT_TRUE(connection.Poll(10).empty());
}

TEST(Connection, AFactoryThatThrowsAtConnectEndsInFailed) {
    int made = 0;
    auto script = std::make_shared<test::TransportScript>();
    Connection connection([&]() -> std::unique_ptr<Transport> {
        // The first call comes at construction and succeeds; the call at Connect throws.
        if (++made > 1) throw TransportError("Could not start the socket library");
        return std::make_unique<test::ScriptedTransport>(script);
    });
    connection.Connect(ConnectionSettings{}, 0);
    EXPECT_EQ(connection.GetState(), ConnectionState::Failed);
    EXPECT_EQ(connection.LastError(), "Could not start the socket library");
    EXPECT_TRUE(connection.Poll(10).empty());
    EXPECT_TRUE(connection.PeerAddress().empty());
    // Reset is called on a connection that failed without a transport.
    connection.Reset();
}

TEST(Connection, PollOutsideAConnectionOnlyHandsOverWhatIsQueued) {
    auto script = std::make_shared<test::TransportScript>();
    Connection connection(test::MakeScriptedTransportFactory(script));
    // Packets delivered through the unwrapped route are queued, and Poll returns them without
    // opening a transport.
    connection.DeliverRaw(kRouteUnwrappedPacket, Note("one"));
    const std::vector<Packet> packets = connection.Poll(10);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].opcode, 17);
    EXPECT_EQ(script->open_count, 0u);

    connection.DeliverRaw(kRouteUnwrappedPacket, Note("dropped by the reset"));
    // Reset drops what is still queued.
    connection.Reset();
    EXPECT_TRUE(connection.Poll(20).empty());

    connection.DeliverRaw(kRouteUnwrappedPacket, Note("dropped by the failure"));
    // Fail drops queued packets too. A failure set through Fail, unlike a transport failure,
    // allows no reconnect.
    connection.Fail("Left the game");
    EXPECT_TRUE(connection.Poll(30).empty());
    EXPECT_EQ(connection.GetState(), ConnectionState::Failed);
    EXPECT_EQ(connection.LastError(), "Left the game");
    EXPECT_FALSE(connection.CanReconnect());
}

TEST(Connection, PacketsDecodedBeforeAFailureAreStillReturned) {
    ConnectionHarness harness;
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady());
    harness.packets.clear();
    Bytes stream = Framed(Note("before"));
    // The length counts its own two bytes, so 2 would mean an empty frame, which is below the
    // smallest frame.
    const Bytes badFrame{0, 2};  // a length below the smallest frame
    stream.insert(stream.end(), badFrame.begin(), badFrame.end());
    harness.transport->PushTcp(stream);
    harness.Step();
    EXPECT_EQ(harness.connection.GetState(), ConnectionState::Failed);
    EXPECT_FALSE(harness.connection.CanReconnect()) << "malformed TCP data";
    // The note decoded before the bad frame is still returned, even though the same step fails.
    ASSERT_EQ(harness.CountPackets(17), 1u);
    EXPECT_EQ(harness.transport->close_count, harness.transport->open_count) << "the transport is closed";
}

TEST(Connection, NoReconnectAfterARefusalEvenOnATransportFailure) {
    ConnectionHarness harness;
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady());
    // An injected refusal throws to the mod host and marks the connection refused.
    EXPECT_THROW(harness.connection.DeliverRaw(kRouteTcpPacket, WriteServerMessage(protocol::VersionRejected{1, 2})),
                 std::runtime_error);
    EXPECT_TRUE(harness.connection.IsRefused());
    EXPECT_EQ(harness.connection.GetState(), ConnectionState::Ready);
    harness.server.DropClient();
    // A refused connection allows no reconnect, even when the failure that ends it comes from the
    // transport.
    EXPECT_EQ(harness.RunToFailure(), "The server closed the connection");
    EXPECT_FALSE(harness.connection.CanReconnect());
}

TEST(Connection, ConnectStartsAfreshButKeepsHooksAndHandler) {
    auto script = std::make_shared<test::TransportScript>();
    Connection connection(test::MakeScriptedTransportFactory(script));
    int connectEvents = 0;
    connection.SetDiagnosticHandler(
        [&](const DiagnosticEvent& event) { connectEvents += event.kind == kDiagnosticConnectStarted ? 1 : 0; });
    std::vector<std::uint32_t> offered;
    // The route hook returns true, so every packet offered to it is taken and Poll returns
    // nothing.
    connection.SetModHooks(true,
                           [&](std::uint32_t route, const std::vector<std::uint8_t>&) {
                               offered.push_back(route);
                               return true;
                           },
                           {});
    connection.Connect(ConnectionSettings{}, 0);
    connection.Fail("first try");
    ConnectionSettings settings;
    settings.host = "second.example";
    settings.password = "pw";
    connection.Connect(settings, 1000);
    EXPECT_EQ(connection.GetState(), ConnectionState::Connecting);
    EXPECT_TRUE(connection.LastError().empty());
    // Three transports: one at construction and one for each Connect.
    EXPECT_EQ(script->transports_made, 3u);
    EXPECT_EQ(script->opened_host, "second.example");
    EXPECT_EQ(connectEvents, 2);

    script->PushTcp(Framed(Note("taken by the mod")));
    EXPECT_TRUE(connection.Poll(1010).empty());
    // The hooks survive the failure and the second Connect; only the TCP route was offered here.
    EXPECT_EQ(offered, std::vector<std::uint32_t>{kRouteTcpPacket});
    // Hooks cannot be changed while a connection is running.
    EXPECT_THROW(connection.SetModHooks(false, {}, {}), std::logic_error);
    EXPECT_EQ(connection.Settings().password, "pw");

    connection.Reset();
    EXPECT_EQ(connection.GetState(), ConnectionState::Disconnected);
    // Reset wipes the password and closes every transport that was opened.
    EXPECT_TRUE(connection.Settings().password.Empty());
    EXPECT_EQ(script->close_count, script->open_count);
}

TEST(Connection, ResetWipesTheReconnectTicket) {
    ConnectionHarness harness;
    harness.Connect();
    ASSERT_TRUE(harness.RunToReady());
    harness.server.SendReconnectTicket(harness.server.Script().reconnect_ticket);
    harness.Step();
    ASSERT_FALSE(harness.connection.ReconnectTicket().empty());
    harness.connection.Reset();
    // Reset clears the ticket and sets its expiry to 0.
    EXPECT_TRUE(harness.connection.ReconnectTicket().empty());
    EXPECT_EQ(harness.connection.ReconnectTicketExpiry(), 0u);
}

TEST(Connection, DestructionClosesTheTransport) {
    auto script = std::make_shared<test::TransportScript>();
    script->peer_address = "10.1.2.3";
    {
        Connection connection(test::MakeScriptedTransportFactory(script));
        connection.Connect(ConnectionSettings{}, 0);
        EXPECT_EQ(connection.PeerAddress(), "10.1.2.3");
    }
    // The connection is destroyed without Reset, and its destructor closes the one opened
    // transport.
    EXPECT_EQ(script->close_count, 1u);
}

}  // namespace
}  // namespace quarrix::client::net
