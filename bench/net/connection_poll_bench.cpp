// One Connection::Poll over floods of the cheapest messages a server can send,
// and the cost of rejecting a malformed datagram.
//
// Flood: 64 TCP reads of 16384 bytes of three-byte frames, or 256 datagrams of
// 3072 one-byte messages, waiting at once. A poll stops taking input once it
// holds Connection::kMaxPacketsPerPoll packets, so its time and memory are
// bounded by that cap whatever waits; the counters report the packets handed
// over per poll and the packet size.
//
// Rejection: a datagram whose stream-control record is cut short, and a
// packet whose stream-control kind is unknown, both refused with a text of the
// protected text store. The error's text is looked up only when it is read;
// the "ReadingTheText" runs pay for reading it at once, as every rejection
// did when the text was looked up at the throw: the ratio is the saving.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "net/connection.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/decoder.h"
#include "net/transport.h"

namespace {

using quarrix::client::net::Connection;
using quarrix::client::net::ConnectionSettings;
using quarrix::client::net::Packet;
using Bytes = std::vector<std::uint8_t>;

// A transport that is connected at once and hands out what the benchmark
// queued; everything sent is accepted and dropped.
struct Feed {
    std::deque<Bytes> tcp;
    std::deque<Bytes> udp;
};

class FeedTransport final : public quarrix::client::net::Transport {
public:
    explicit FeedTransport(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
    void Open(const ConnectionSettings&) override {}
    void Close() override {}
    bool PollConnect() override { return true; }
    void ConnectUdp(std::uint16_t) override {}
    bool ReceiveTcp(std::vector<std::uint8_t>& out) override { return Take(feed_->tcp, out); }
    bool ReceiveUdp(std::vector<std::uint8_t>& out) override { return Take(feed_->udp, out); }
    std::uint32_t SendTcp(const std::uint8_t*, std::uint32_t count) override { return count; }
    bool SendUdp(const std::vector<std::uint8_t>&) override { return true; }
    std::uint64_t MaxDatagramSize() const override { return 3072; }
    std::string PeerAddress() const override { return "127.0.0.1"; }

private:
    static bool Take(std::deque<Bytes>& queue, std::vector<std::uint8_t>& out) {
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
    }
    std::shared_ptr<Feed> feed_;
};

// A connection with TCP up and UDP started (the server's UDP port arrived).
std::unique_ptr<Connection> LinkedConnection(const std::shared_ptr<Feed>& feed) {
    auto connection = std::make_unique<Connection>([feed] { return std::make_unique<FeedTransport>(feed); });
    ConnectionSettings settings;
    settings.receive_timeout_ms = 60000;
    connection->Connect(settings, 0);
    // ServerHello kind 1: port 2628 (16 bits) and no strings (16-bit count).
    feed->tcp.push_back(Bytes{0, 8, 19, 1, 0x0A, 0x44, 0, 0});
    connection->Poll(1);
    return connection;
}

void QueueTcpFlood(Feed& feed) {
    for (int read = 0; read < 64; ++read) {
        Bytes bytes;
        while (bytes.size() + 3 <= 16384) bytes.insert(bytes.end(), {0, 3, 200});
        feed.tcp.push_back(std::move(bytes));
    }
}

void QueueDatagramFlood(Feed& feed) {
    for (int datagram = 0; datagram < 256; ++datagram) feed.udp.push_back(Bytes(3072, 77));
}

void PollOverFlood(benchmark::State& state, void (*queue)(Feed&)) {
    auto feed = std::make_shared<Feed>();
    std::unique_ptr<Connection> connection = LinkedConnection(feed);
    std::uint64_t now = 2;
    std::size_t handed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (feed->tcp.empty() && feed->udp.empty()) queue(*feed);
        state.ResumeTiming();
        const std::vector<Packet> packets = connection->Poll(now++);
        handed += packets.size();
        benchmark::DoNotOptimize(packets.data());
    }
    if (connection->GetState() == quarrix::client::net::ConnectionState::Failed) {
        state.SkipWithError(connection->LastError().c_str());
    }
    state.counters["packets_per_poll"] =
        benchmark::Counter(static_cast<double>(handed) / static_cast<double>(state.iterations()));
    state.counters["packet_bytes"] = static_cast<double>(sizeof(Packet));
}

void BM_PollOverTcpFlood(benchmark::State& state) {
    PollOverFlood(state, QueueTcpFlood);
}
BENCHMARK(BM_PollOverTcpFlood)->Unit(benchmark::kMicrosecond);

void BM_PollOverDatagramFlood(benchmark::State& state) {
    PollOverFlood(state, QueueDatagramFlood);
}
BENCHMARK(BM_PollOverDatagramFlood)->Unit(benchmark::kMicrosecond);

// 256 datagrams (the most one poll takes), each a stream control cut short.
void RejectedDatagrams(benchmark::State& state, bool readText) {
    auto feed = std::make_shared<Feed>();
    std::unique_ptr<Connection> connection = LinkedConnection(feed);
    std::uint64_t now = 2;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 256; ++i) feed->udp.push_back(Bytes{2});
        state.ResumeTiming();
        if (readText) {
            // What each rejection cost when the text was looked up at the throw.
            for (int i = 0; i < 256; ++i) {
                try {
                    throw quarrix::server::protocol::DecodeError::Protected(11);
                } catch (const quarrix::server::protocol::DecodeError& error) {
                    benchmark::DoNotOptimize(error.what());
                }
            }
        }
        benchmark::DoNotOptimize(connection->Poll(now++));
    }
    state.counters["malformed"] = static_cast<double>(connection->Statistics().malformed_datagrams);
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_PollRejecting256Datagrams(benchmark::State& state) {
    RejectedDatagrams(state, false);
}
BENCHMARK(BM_PollRejecting256Datagrams)->Unit(benchmark::kMicrosecond);

void BM_PollRejecting256DatagramsReadingTheText(benchmark::State& state) {
    RejectedDatagrams(state, true);
}
BENCHMARK(BM_PollRejecting256DatagramsReadingTheText)->Unit(benchmark::kMicrosecond);

void DecodeRejected(benchmark::State& state, bool readText) {
    const Bytes packet{2, 7, 0, 0, 0, 0};  // stream control of unknown kind 7
    quarrix::server::protocol::Decoder decoder;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(decoder.Decode(packet));
        } catch (const quarrix::server::protocol::DecodeError& error) {
            if (readText) benchmark::DoNotOptimize(error.what());
        }
    }
}

void BM_DecodeRejected(benchmark::State& state) {
    DecodeRejected(state, false);
}
BENCHMARK(BM_DecodeRejected);

void BM_DecodeRejectedReadingTheText(benchmark::State& state) {
    DecodeRejected(state, true);
}
BENCHMARK(BM_DecodeRejectedReadingTheText);

}  // namespace
