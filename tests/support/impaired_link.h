#pragma once
// A bad network between the test game server and its client, made inside the
// test on top of any GameServerLink (loopback sockets or the scripted
// transport): every datagram either way passes a LossyLink (lost, doubled or
// held behind the next, by the seed) and then waits a fixed delay; the
// stream's bytes wait the same delay and are never lost, as TCP's would be.
//
// Time comes from the clock the test gives (its simulated milliseconds, or a
// steady clock for the test_game_server program): the same seed and the same
// order of sends give the same losses, so a scripted run repeats exactly.
// Nothing waits without bound: at most kMaxHeld datagrams wait per
// direction, and any more are dropped and counted.
//
// The server's sends go out while it reads (in ReceiveTcp and
// ReceiveDatagram, which every Pump calls), the first time their delay has
// passed.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "loopback_peer.h"
#include "test_game_server.h"

namespace quarrix::test {

struct LinkImpairment {
    std::uint32_t delay_ms = 0;  // each way
    double loss = 0.0;           // share of datagrams lost each way, 0..1
    double duplicate = 0.0;
    double reorder = 0.0;
    std::uint32_t seed = 1;
};

class ImpairedLink final : public GameServerLink {
public:
    static constexpr std::size_t kMaxHeld = 4096;

    ImpairedLink(std::unique_ptr<GameServerLink> inner, const LinkImpairment& impairment,
                 std::function<std::uint64_t()> clockMs);

    // From now on: the new delay for what is sent next, and the losses drawn
    // afresh from the seed.
    void Impair(const LinkImpairment& impairment);

    bool AcceptClient() override;
    std::optional<Bytes> ReceiveTcp() override;
    std::optional<Bytes> ReceiveDatagram() override;
    void SendTcp(std::span<const std::uint8_t> bytes) override;
    void SendDatagram(std::span<const std::uint8_t> datagram) override;
    void CloseClient() override;
    std::uint16_t UdpPort() const override { return inner_->UdpPort(); }
    client::net::ConnectionSettings ClientSettings() const override { return inner_->ClientSettings(); }

    // What the LossyLinks did to the client's datagrams and to the server's,
    // and the datagrams dropped because too many waited.
    const LinkCounts& InboundCounts() const { return inbound_.Counts(); }
    const LinkCounts& OutboundCounts() const { return outbound_.Counts(); }
    std::uint32_t Overflowed() const { return overflowed_; }

private:
    struct Held {
        std::uint64_t due_ms = 0;
        std::optional<Bytes> bytes;  // none: the client ended its stream
    };
    void Hold(std::deque<Held>& queue, std::optional<Bytes> bytes, bool datagram);
    void SendDue();
    void Clear();

    std::unique_ptr<GameServerLink> inner_;
    LinkImpairment impairment_;
    std::function<std::uint64_t()> clock_ms_;
    LossyLink inbound_;
    LossyLink outbound_;
    std::deque<Held> tcp_in_;
    std::deque<Held> datagrams_in_;
    std::deque<Held> tcp_out_;
    std::deque<Held> datagrams_out_;
    bool client_ended_ = false;  // the inner link reported the stream's end
    bool accepted_ = false;
    std::uint32_t overflowed_ = 0;
};

}  // namespace quarrix::test
