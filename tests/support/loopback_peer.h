#pragma once
// A scriptable stand-in for the game server on 127.0.0.1: one listening TCP
// socket and one UDP socket on ports the system chooses. Tests drive it step
// by step from their own thread (accept, read, write, close, reset), waiting
// with a time-out wherever the client must act first; the client's
// non-blocking sockets never need the peer to run concurrently.
//
// An optional impairment makes the UDP side lossy: each datagram the peer
// sends or receives may be dropped, duplicated or held back behind the next.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "net/connection_settings.h"
#include "net/socket_api.h"

namespace quarrix::test {

inline constexpr std::chrono::milliseconds kPeerWait{5000};

struct DatagramImpairment {
    double drop = 0.0;       // share of datagrams lost, 0..1
    double duplicate = 0.0;  // share delivered twice
    double reorder = 0.0;    // share held back and delivered after the next one
    std::uint32_t seed = 1;
};

struct LinkCounts {
    std::uint32_t dropped = 0;
    std::uint32_t duplicated = 0;
    std::uint32_t reordered = 0;
};

// Applies an impairment to a stream of datagrams, deterministically for a seed.
class LossyLink {
public:
    explicit LossyLink(const DatagramImpairment& impairment);
    // What the far side receives when this datagram is offered now: nothing,
    // it once or twice, a held-back earlier one after it, or both.
    std::vector<std::vector<std::uint8_t>> Pass(std::vector<std::uint8_t> datagram);
    const LinkCounts& Counts() const { return counts_; }

private:
    bool Chance(double share);

    DatagramImpairment impairment_;
    std::mt19937 random_;
    std::optional<std::vector<std::uint8_t>> held_;
    LinkCounts counts_;
};

class LoopbackPeer {
public:
    // Throws std::runtime_error when the sockets cannot be set up.
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t TcpPort() const { return tcp_port_; }
    std::uint16_t UdpPort() const { return udp_port_; }
    // Host 127.0.0.1 and the TCP port; everything else at its default.
    client::net::ConnectionSettings Settings() const;

    // Limits the receive buffer of the next accepted stream, so that a client
    // fills it quickly.
    void SetReceiveBufferBytes(int bytes);
    // Accepts one client; false on time-out. A client accepted earlier is closed.
    bool Accept(std::chrono::milliseconds timeout = kPeerWait);
    // Reads until count bytes have come; fewer only on time-out or when the
    // client closed its stream.
    std::vector<std::uint8_t> ReceiveTcp(std::size_t count, std::chrono::milliseconds timeout = kPeerWait);
    // Everything that arrives within the time-out or until the client closes.
    std::vector<std::uint8_t> DrainTcp(std::chrono::milliseconds timeout);
    // What has arrived, waiting up to the time-out for the first byte: empty on
    // time-out, nothing at all once the client has ended its stream.
    std::optional<std::vector<std::uint8_t>> ReceiveTcpAvailable(std::chrono::milliseconds timeout);
    bool SendTcp(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout = kPeerWait);
    // Ends the stream in order (the client reads zero bytes).
    void CloseClient();
    // Resets the stream (the client's next read fails).
    void ResetClient();

    // The next datagram, through the impairment; remembers the sender as the
    // address of SendDatagram. Empty on time-out.
    std::optional<std::vector<std::uint8_t>> ReceiveDatagram(std::chrono::milliseconds timeout = kPeerWait);
    // Sends to the last sender, through the impairment. False before any
    // datagram came or when the socket refuses it.
    bool SendDatagram(std::span<const std::uint8_t> datagram);
    // Both directions get the impairment, each with its own random sequence.
    void SetImpairment(const DatagramImpairment& impairment);
    // What the impairment did so far, both directions together.
    LinkCounts ImpairmentCounts() const;

private:
    using SocketHandle = client::net::sockets::SocketHandle;

    std::vector<std::uint8_t>& ReceiveBuffer();

    SocketHandle listener_;
    SocketHandle client_;
    SocketHandle udp_;
    std::uint16_t tcp_port_ = 0;
    std::uint16_t udp_port_ = 0;
    std::optional<client::net::sockets::SocketAddress> udp_client_;
    std::optional<LossyLink> inbound_;
    std::optional<LossyLink> outbound_;
    std::deque<std::vector<std::uint8_t>> arrived_;  // datagrams past the inbound impairment
    std::vector<std::uint8_t> receive_buffer_;
};

// A loopback TCP port that refuses connections: bound, never listening. The
// port stays reserved while the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const { return port_; }

private:
    client::net::sockets::SocketHandle socket_;
    std::uint16_t port_ = 0;
};

}  // namespace quarrix::test
