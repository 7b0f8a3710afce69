// Feeds server bytes through a whole connection: the TCP stream (framing,
// extension controls, editor chunks, every packet and the connection's
// reaction to it) and datagrams (the stream layer, acknowledgements, the
// link and readiness steps). Poll must never throw and the connection must
// stay consistent whatever arrives.
//
// The input is a list of records:
//
//   flags (8) | length (16, big-endian) | bytes
//     flags bit 0: 0 = bytes arrive on the TCP stream (frames may be split
//                  across records; no bytes: the server closes it), 1 = one
//                  datagram
//     flags bit 1: poll the connection after this record (10 ms later)
//
// A last poll follows the list. While Ready the connection also sends a
// control state each poll, so that server quantiser tables reach the encoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/connection.h"
#include "net/protocol/server_messages.h"

namespace {

using quarrix::client::net::Connection;
using quarrix::client::net::ConnectionSettings;
using quarrix::client::net::ConnectionState;
using quarrix::client::net::Transport;
using Bytes = std::vector<std::uint8_t>;

struct Feed {
    std::deque<Bytes> tcp;
    std::deque<Bytes> udp;
};

// Connects at once, takes everything the client sends, delivers the feed.
class FeedTransport final : public Transport {
public:
    explicit FeedTransport(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
    void Open(const ConnectionSettings& settings) override { limit_ = settings.datagram_budget; }
    void Close() override {}
    bool PollConnect() override { return true; }
    void ConnectUdp(std::uint16_t) override {}
    bool ReceiveTcp(Bytes& out) override {
        if (!Take(feed_->tcp, out)) return false;
        if (out.empty()) throw quarrix::client::net::TransportError("The server closed the connection");
        return true;
    }
    bool ReceiveUdp(Bytes& out) override { return Take(feed_->udp, out); }
    std::uint32_t SendTcp(const std::uint8_t*, std::uint32_t count) override { return count; }
    bool SendUdp(const Bytes&) override { return true; }
    std::uint64_t MaxDatagramSize() const override { return limit_; }
    std::string PeerAddress() const override { return "127.0.0.1"; }

private:
    static bool Take(std::deque<Bytes>& queue, Bytes& out) {
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
    }

    std::shared_ptr<Feed> feed_;
    std::uint64_t limit_ = 3072;
};

void Poll(Connection& connection, std::uint64_t& now) {
    now += 10;
    for (const auto& packet : connection.Poll(now)) {
        if (packet.Holds<quarrix::server::protocol::NewWorld>()) {
            connection.MarkWorldLoaded(connection.WorldGeneration());
        }
    }
    if (connection.GetState() == ConnectionState::Ready) {
        quarrix::client::ControlState controls{};
        controls[1] = 0.5f;
        controls[9] = static_cast<float>(now % 2);
        try {
            connection.SendControls(controls, false);
        } catch (const std::exception&) {
            // A server's quantiser table may leave a control unencodable; the
            // session reports that, the connection stays as it was.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto feed = std::make_shared<Feed>();
    Connection connection([feed] { return std::make_unique<FeedTransport>(feed); });
    std::uint64_t now = 1000;
    connection.Connect(ConnectionSettings{}, now);

    std::span<const std::uint8_t> rest(data, size);
    while (rest.size() >= 3 && connection.GetState() != ConnectionState::Failed) {
        const std::uint8_t flags = rest[0];
        const std::size_t length = std::min<std::size_t>(std::size_t{rest[1]} << 8 | rest[2], rest.size() - 3);
        const Bytes bytes(rest.begin() + 3, rest.begin() + 3 + static_cast<std::ptrdiff_t>(length));
        rest = rest.subspan(3 + length);
        (flags & 1 ? feed->udp : feed->tcp).push_back(bytes);
        if (flags & 2) Poll(connection, now);
    }
    Poll(connection, now);
    connection.TakeEditorMessages();
    return 0;
}
