// Both halves of the stream layer across a lossy loopback link: the client's
// ordered sender to a server-side receiver, and a server-side sender to the
// client's receiver, over the native transport's real UDP socket. Datagrams
// are dropped, duplicated and reordered in both directions; every message
// must still arrive exactly once and in order.
//
// Time is simulated (10 ms per round), so retransmission time-outs cost
// rounds, not seconds; the sockets are real.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/datagram_walk.h"
#include "net/incoming_streams.h"
#include "net/ordered_sender.h"
#include "net/transport.h"
#include "support/loopback_peer.h"

namespace quarrix::client::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kClientOpcode = 32;  // client -> server
constexpr std::uint8_t kServerOpcode = 45;  // server -> client
constexpr std::uint32_t kMessages = 300;    // each way

Bytes Numbered(std::uint8_t opcode, std::uint32_t index) {
    return {opcode, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index & 0xFF)};
}

// One side of the link: its receiver's output and the acknowledgements it
// must send; acknowledgements that arrive go to its own sender.
class Side final : public DatagramWalkHandler {
public:
    Side(std::uint8_t incomingOpcode, OrderedSender& sender, std::uint64_t& now)
        : streams_(IncomingStreams::FromTable(server::protocol::StreamTable{0, 0, {}, {{incomingOpcode, 3}}})),
          sender_(sender),
          now_(now) {}

    void Walk(const Bytes& datagram) { WalkDatagram(streams_, datagram, *this); }

    void SendAcknowledgement(Bytes acknowledgement) override { outgoing.push_back(std::move(acknowledgement)); }
    void HandleMessage(std::span<const std::uint8_t> message) override {
        if (message.size() == 5 && message[0] == 2 && message[1] == 1) {
            sender_.Acknowledge(message[2], static_cast<std::uint16_t>(message[3] << 8 | message[4]), now_);
        } else {
            delivered.emplace_back(message.begin(), message.end());
        }
    }
    void StreamMarker(std::uint8_t) override {}

    std::vector<Bytes> delivered;
    std::vector<Bytes> outgoing;  // acknowledgements not yet sent

private:
    IncomingStreams streams_;
    OrderedSender& sender_;
    std::uint64_t& now_;
};

TEST(StreamLoss, OrderedMessagesSurviveALossyLinkBothWays) {
    test::LoopbackPeer peer;
    const std::unique_ptr<Transport> transport = MakeNativeTransport();
    transport->Open(peer.Settings());
    ASSERT_TRUE(peer.Accept());
    transport->ConnectUdp(peer.UdpPort());
    ASSERT_TRUE(transport->SendUdp(Bytes{19}));  // lets the peer learn the client's address
    ASSERT_TRUE(peer.ReceiveDatagram());
    peer.SetImpairment({.drop = 0.2, .duplicate = 0.1, .reorder = 0.2, .seed = 7});

    std::uint64_t now = 0;
    OrderedSender clientSender;
    OrderedSender serverSender;
    Side client(kServerOpcode, clientSender, now);
    Side server(kClientOpcode, serverSender, now);
    std::uint32_t queued = 0;

    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int rounds = 0;
    while ((client.delivered.size() < kMessages || server.delivered.size() < kMessages) && rounds < 20000 &&
           Clock::now() < deadline) {
        ++rounds;
        now += 10;
        // Keep both backlogs topped up, as a game would queue over time.
        while (queued < kMessages && clientSender.BacklogSize() + clientSender.InFlightCount() < 64) {
            clientSender.Enqueue(Numbered(kClientOpcode, queued));
            serverSender.Enqueue(Numbered(kServerOpcode, queued));
            ++queued;
        }
        for (const Bytes& record : clientSender.Tick(now)) transport->SendUdp(record);
        for (const Bytes& record : serverSender.Tick(now)) peer.SendDatagram(record);

        while (const auto datagram = peer.ReceiveDatagram(std::chrono::milliseconds(0))) {
            if (!datagram->empty()) server.Walk(*datagram);
        }
        for (const Bytes& ack : std::exchange(server.outgoing, {})) peer.SendDatagram(ack);

        Bytes datagram;
        while (transport->ReceiveUdp(datagram)) {
            if (!datagram.empty()) client.Walk(datagram);
        }
        for (const Bytes& ack : std::exchange(client.outgoing, {})) transport->SendUdp(ack);
    }

    ASSERT_EQ(client.delivered.size(), kMessages) << "after " << rounds << " rounds";
    ASSERT_EQ(server.delivered.size(), kMessages) << "after " << rounds << " rounds";
    for (std::uint32_t i = 0; i < kMessages; ++i) {
        ASSERT_EQ(client.delivered[i], Numbered(kServerOpcode, i)) << "server message " << i;
        ASSERT_EQ(server.delivered[i], Numbered(kClientOpcode, i)) << "client message " << i;
    }
    // The link really was lossy.
    const test::LinkCounts counts = peer.ImpairmentCounts();
    EXPECT_GT(counts.dropped, 10u);
    EXPECT_GT(counts.duplicated, 5u);
    EXPECT_GT(counts.reordered, 10u);
}

}  // namespace
}  // namespace quarrix::client::net
