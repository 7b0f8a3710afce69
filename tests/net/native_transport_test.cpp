// The native transport against a loopback peer, on real sockets: BSD sockets
// on Linux, Winsock under Wine in the Windows build.

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "net/net_text.h"
#include "net/socket_api.h"
#include "net/transport.h"
#include "support/loopback_peer.h"

namespace quarrix::client::net {
namespace {

using test::LoopbackPeer;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

#if defined(_WIN32)
constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
constexpr int kConnectionReset = 10054;    // WSAECONNRESET
#else
constexpr int kConnectionRefused = 111;  // ECONNREFUSED
constexpr int kConnectionReset = 104;    // ECONNRESET
#endif

std::string WithCode(NetText text, int code) {
    return std::string(NetMessage(text)) + " (socket " + std::to_string(code) + ")";
}

// Calls step until it returns true, for at most five seconds.
template <typename Step>
bool Eventually(Step step) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (step()) return true;
    }
    return false;
}

// The message of the TransportError the step throws within five seconds.
template <typename Step>
std::string FailureOf(Step step) {
    try {
        Eventually([&] {
            step();
            return false;
        });
    } catch (const TransportError& error) {
        return error.what();
    }
    return "(no TransportError)";
}

class NativeTransportTest : public ::testing::Test {
protected:
    // Opens the transport to the peer and completes both connects.
    void Connect() {
        transport->Open(peer.Settings());
        ASSERT_TRUE(Eventually([&] { return transport->PollConnect(); }));
        ASSERT_TRUE(peer.Accept());
        transport->ConnectUdp(peer.UdpPort());
    }

    Bytes ReceiveTcp(std::size_t count) {
        Bytes all;
        Eventually([&] {
            Bytes chunk;
            if (transport->ReceiveTcp(chunk)) all.insert(all.end(), chunk.begin(), chunk.end());
            return all.size() >= count;
        });
        return all;
    }

    LoopbackPeer peer;
    std::unique_ptr<Transport> transport = MakeNativeTransport();
};

TEST_F(NativeTransportTest, CarriesBytesBothWaysOnBothSockets) {
    Connect();
    EXPECT_EQ(transport->PeerAddress(), "127.0.0.1");

    Bytes untouched{9, 9};
    EXPECT_FALSE(transport->ReceiveTcp(untouched));
    EXPECT_FALSE(transport->ReceiveUdp(untouched));
    EXPECT_EQ(untouched, (Bytes{9, 9}));

    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(transport->SendTcp(hello.data(), 5), 5u);
    EXPECT_EQ(peer.ReceiveTcp(5), hello);
    ASSERT_TRUE(peer.SendTcp(Bytes{1, 2, 3}));
    EXPECT_EQ(ReceiveTcp(3), (Bytes{1, 2, 3}));

    EXPECT_TRUE(transport->SendUdp(Bytes{7, 8}));
    EXPECT_EQ(peer.ReceiveDatagram(), (Bytes{7, 8}));
    ASSERT_TRUE(peer.SendDatagram(Bytes{4, 5, 6}));
    Bytes datagram;
    ASSERT_TRUE(Eventually([&] { return transport->ReceiveUdp(datagram); }));
    EXPECT_EQ(datagram, (Bytes{4, 5, 6}));

    // A zero-length datagram is a datagram.
    ASSERT_TRUE(peer.SendDatagram(Bytes{}));
    ASSERT_TRUE(Eventually([&] { return transport->ReceiveUdp(datagram); }));
    EXPECT_TRUE(datagram.empty());

    // One receive takes at most 16384 bytes.
    const Bytes big(20000, 0x5A);
    ASSERT_TRUE(peer.SendTcp(big));
    Bytes first;
    ASSERT_TRUE(Eventually([&] { return transport->ReceiveTcp(first); }));
    EXPECT_LE(first.size(), 16384u);
    EXPECT_EQ(first.size() + ReceiveTcp(big.size() - first.size()).size(), big.size());
}

TEST_F(NativeTransportTest, DatagramLimitFollowsTheSettingsAndCloseIsHarmless) {
    EXPECT_EQ(transport->MaxDatagramSize(), 3072u);
    transport->Close();
    transport->Close();
    ConnectionSettings settings = peer.Settings();
    settings.datagram_budget = 256;
    transport->Open(settings);
    EXPECT_EQ(transport->MaxDatagramSize(), 256u);
    transport->Close();
    transport->Close();
    // Opening again starts over.
    transport->Open(peer.Settings());
    EXPECT_EQ(transport->MaxDatagramSize(), 3072u);
    EXPECT_TRUE(Eventually([&] { return transport->PollConnect(); }));
}

TEST_F(NativeTransportTest, ServerEndingTheStreamIsReportedWithoutCode) {
    Connect();
    peer.CloseClient();
    EXPECT_EQ(FailureOf([&] {
                  Bytes out;
                  transport->ReceiveTcp(out);
              }),
              NetMessage(NetText::ServerClosed));
}

TEST_F(NativeTransportTest, ResetStreamFailsTheReceiveWithTheSocketCode) {
    Connect();
    peer.ResetClient();
    EXPECT_EQ(FailureOf([&] {
                  Bytes out;
                  transport->ReceiveTcp(out);
              }),
              WithCode(NetText::ReceiveFailed, kConnectionReset));
}

TEST(NativeTransportConnect, RefusedConnectReportsTheSocketsOwnError) {
    test::RefusingPort refusing;
    const std::unique_ptr<Transport> transport = MakeNativeTransport();
    ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = refusing.Port();
    transport->Open(settings);
    EXPECT_EQ(FailureOf([&] { transport->PollConnect(); }), WithCode(NetText::ConnectFailed, kConnectionRefused));
}

TEST(NativeTransportConnect, UnresolvableHostNamesTheHostAndTheResolverCode) {
    const std::unique_ptr<Transport> transport = MakeNativeTransport();
    ConnectionSettings settings;
    settings.host = "no-such-host.invalid";
    try {
        transport->Open(settings);
        FAIL() << "resolved";
    } catch (const TransportError& error) {
        // The resolver's code differs by platform; it must be there and not 0.
        const std::string text = error.what();
        const std::string prefix = "Cannot resolve server no-such-host.invalid (";
        ASSERT_TRUE(text.starts_with(prefix) && text.ends_with(")")) << text;
        const std::string code = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        int value = 0;
        const auto [end, status] = std::from_chars(code.data(), code.data() + code.size(), value);
        EXPECT_TRUE(status == std::errc() && end == code.data() + code.size() && value != 0) << text;
    }
}

// "localhost" is a name every machine resolves to the loopback address without
// asking DNS (the Wine root's hosts file included), or the local peers of the
// web and map tests become unreachable on a machine without a resolver.
TEST(NativeTransportConnect, LocalhostResolvesToTheLoopbackAddress) {
    ASSERT_TRUE(sockets::StartLibrary());
    sockets::SocketAddress address{};
    bool found = false;
    const int status = sockets::Resolve("localhost", "2627", address, found);
    sockets::StopLibrary();
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(found);
    // Family in host order, port 2627 = 0x0A43 and 127.0.0.1, both big-endian.
    const sockets::SocketAddress expected{2, 0, 0x0A, 0x43, 127, 0, 0, 1};
    EXPECT_EQ(address, expected);
}

TEST_F(NativeTransportTest, FullStreamAcceptsNothingAndCountsWhatItTook) {
    peer.SetReceiveBufferBytes(4096);
    Connect();
    Bytes chunk(65536);
    std::uint64_t accepted = 0;
    std::uint32_t sent = 1;
    // Fill the stream: the last sends are partial, then nothing is taken.
    for (int i = 0; i < 100000 && sent != 0; ++i) {
        for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<std::uint8_t>((accepted + k) % 251);
        sent = transport->SendTcp(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        EXPECT_LE(sent, chunk.size());
        accepted += sent;
    }
    ASSERT_EQ(sent, 0u);
    ASSERT_GT(accepted, 0u);

    // Exactly the bytes it reported arrive, in order.
    const Bytes arrived = peer.ReceiveTcp(accepted);
    ASSERT_EQ(arrived.size(), accepted);
    for (std::size_t k = 0; k < arrived.size(); ++k) {
        ASSERT_EQ(arrived[k], k % 251) << "at byte " << k;
    }
    EXPECT_TRUE(peer.DrainTcp(std::chrono::milliseconds(50)).empty());
    // With room again, sending goes on.
    EXPECT_TRUE(Eventually([&] { return transport->SendTcp(chunk.data(), 1) == 1; }));
}

}  // namespace
}  // namespace quarrix::client::net
