// The scripted transport follows its script the way the native one follows
// the sockets: the connection tests rely on it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/scripted_transport.h"

namespace quarrix::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using client::net::TransportError;

// Covers the counted connect polls, capped TCP sends, UDP would-block, the receive order, closing
// after the incoming data, and failures that fire once.
TEST(ScriptedTransport, FollowsTheScriptAndRecordsWhatWasSent) {
    auto script = std::make_shared<TransportScript>();
    script->connect_polls = 2;
    script->tcp_send_limit = 3;
    script->PushTcp(Bytes{1, 2});
    script->PushDatagram(Bytes{});
    script->close_after_incoming = true;
    const client::net::TransportFactory factory = MakeScriptedTransportFactory(script);
    std::unique_ptr<client::net::Transport> transport = factory();

    client::net::ConnectionSettings settings;
    settings.host = "example";
    settings.datagram_budget = 512;
    transport->Open(settings);
    EXPECT_EQ(script->opened_host, "example");
    EXPECT_EQ(transport->MaxDatagramSize(), 512u);
    // connect_polls of 2 gives two false polls before the true one.
    EXPECT_FALSE(transport->PollConnect());
    EXPECT_FALSE(transport->PollConnect());
    EXPECT_TRUE(transport->PollConnect());
    transport->ConnectUdp(4000);
    EXPECT_EQ(script->udp_ports, std::vector<std::uint16_t>{4000});

    const Bytes message{10, 11, 12, 13, 14};
    // tcp_send_limit caps each send at 3 bytes, so the caller resends the last 2; the recorded
    // bytes join up into the whole message.
    EXPECT_EQ(transport->SendTcp(message.data(), 5), 3u);
    EXPECT_EQ(transport->SendTcp(message.data() + 3, 2), 2u);
    EXPECT_EQ(script->TakeTcpSent(), message);
    EXPECT_TRUE(transport->SendUdp(Bytes{1}));
    script->udp_would_block = true;
    EXPECT_FALSE(transport->SendUdp(Bytes{2}));
    EXPECT_EQ(script->TakeUdpSent(), std::vector<Bytes>{Bytes{1}});

    Bytes out{9};
    // The scripted empty datagram arrives as empty and clears out's earlier byte.
    EXPECT_TRUE(transport->ReceiveUdp(out));
    EXPECT_TRUE(out.empty());
    // No datagrams remain, so the next receive returns false.
    EXPECT_FALSE(transport->ReceiveUdp(out));
    EXPECT_TRUE(transport->ReceiveTcp(out));
    EXPECT_EQ(out, (Bytes{1, 2}));
    // With close_after_incoming, the read after the last queued TCP bytes throws instead of
    // returning false.
    EXPECT_THROW(transport->ReceiveTcp(out), TransportError);

    // A scripted failure fires once; a new transport shares the script.
    script->failures[TransportCall::SendUdp] = "Sending a datagram to the server failed (socket 5)";
    script->udp_would_block = false;
    transport = factory();
    // By this point the shared script has counted two transports and one close.
    EXPECT_EQ(script->transports_made, 2u);
    EXPECT_EQ(script->close_count, 1u);
    try {
        transport->SendUdp(Bytes{3});
        FAIL() << "no failure";
    } catch (const TransportError& error) {
        EXPECT_STREQ(error.what(), "Sending a datagram to the server failed (socket 5)");
    }
    // The scripted failure was used up by the previous send, so this one succeeds.
    EXPECT_TRUE(transport->SendUdp(Bytes{3}));
}

}  // namespace
}  // namespace quarrix::test
