// The transport against the loopback peer running as a process of its own
// (under Wine both are Windows programs talking over the host's loopback).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "net/transport.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarrix::client::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Calls the step about once a millisecond until it returns true, and gives up after ten seconds of
// steady-clock time, so a change to the wall clock cannot stretch or cut the wait. Callers wrap it
// in ASSERT_TRUE, so a silent peer fails the test instead of hanging it.
template <typename Step>
bool WithinTenSeconds(Step step) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(PeerProcess, EchoesOverBothSocketsUntilTheClientCloses) {
    test::TempDir folder;
    const auto portFile = folder / "ports";
    test::BackgroundProcess peer(test::HelperProgram("loopback_peer"), {portFile.string(), "30"});
    std::uint32_t tcpPort = 0;
    std::uint32_t udpPort = 0;
    // Until the peer has written both port numbers, opening or parsing the file fails and the step
    // returns false, so the same loop also covers a file that is only half written.
    ASSERT_TRUE(WithinTenSeconds([&] { return std::ifstream(portFile) >> tcpPort >> udpPort ? true : false; }));

    const std::unique_ptr<Transport> transport = MakeNativeTransport();
    ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = tcpPort;
    transport->Open(settings);
    ASSERT_TRUE(WithinTenSeconds([&] { return transport->PollConnect(); }));
    transport->ConnectUdp(static_cast<std::uint16_t>(udpPort));

    const Bytes stream{'p', 'i', 'n', 'g'};
    ASSERT_EQ(transport->SendTcp(stream.data(), 4), 4u);
    Bytes echoed;
    // TCP may split the echo across several reads, so chunks are appended until at least the four
    // sent bytes have come back.
    ASSERT_TRUE(WithinTenSeconds([&] {
        Bytes chunk;
        if (transport->ReceiveTcp(chunk)) echoed.insert(echoed.end(), chunk.begin(), chunk.end());
        return echoed.size() >= stream.size();
    }));
    EXPECT_EQ(echoed, stream);

    // Datagrams may be lost even on loopback in principle; offer it until echoed.
    Bytes datagram;
    ASSERT_TRUE(WithinTenSeconds([&] {
        transport->SendUdp(Bytes{3, 1, 4});
        return transport->ReceiveUdp(datagram);
    }));
    EXPECT_EQ(datagram, (Bytes{3, 1, 4}));

    // Closing the client side is what lets the peer finish; it must then exit with code 0 within
    // ten seconds.
    transport->Close();
    EXPECT_EQ(peer.Wait(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace quarrix::client::net
