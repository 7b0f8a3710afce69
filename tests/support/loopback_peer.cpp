/*
 * Plays the server end of a client connection on loopback: a listening TCP socket whose accepted
 * stream is read and written against deadlines, and a non-blocking UDP socket whose last sender
 * becomes the target of replies. Each wait turns a deadline into a poll or select through
 * peer_sockets, and each loop treats would-block as a cue to wait. Datagrams may pass through one
 * LossyLink per direction; inbound ones queue in arrived_ and are handed out one per call. The
 * constructor throws unless every socket is set up.
 */
#include "loopback_peer.h"

#include <algorithm>
#include <stdexcept>

#include "peer_sockets.h"

namespace quarrix::test {
namespace {

namespace sockets = client::net::sockets;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBufferBytes = 65536;

// The message carries the platform's last socket error code.
[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("loopback peer: ") + step + " failed (socket " +
                             std::to_string(sockets::LastError()) + ")");
}

// Clamped at zero, so a passed deadline becomes a wait that returns at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Leaves the handle invalid, so a second call does nothing.
void CloseSocket(sockets::SocketHandle& socket) {
    if (socket != sockets::kInvalidSocket) sockets::Close(socket);
    socket = sockets::kInvalidSocket;
}

}  // namespace

LossyLink::LossyLink(const DatagramImpairment& impairment) : impairment_(impairment), random_(impairment.seed) {}

// Each call draws one number, so outcomes for a seed depend on the exact order of draws in Pass.
bool LossyLink::Chance(double share) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

std::vector<std::vector<std::uint8_t>> LossyLink::Pass(std::vector<std::uint8_t> datagram) {
    std::vector<std::vector<std::uint8_t>> delivered;
    // A drop does not release a held datagram; it stays held until one gets through.
    if (Chance(impairment_.drop)) {
        ++counts_.dropped;
        return delivered;
    }
    // At most one datagram is held, and the reorder draw is skipped while one is. Example: A is
    // held, then B passes and the far side gets B, then A.
    if (!held_ && Chance(impairment_.reorder)) {
        ++counts_.reordered;
        held_ = std::move(datagram);
        return delivered;
    }
    const bool twice = Chance(impairment_.duplicate);
    delivered.push_back(datagram);
    if (twice) {
        ++counts_.duplicated;
        delivered.push_back(std::move(datagram));
    }
    if (held_) {
        delivered.push_back(std::move(*held_));
        held_.reset();
    }
    return delivered;
}

LoopbackPeer::LoopbackPeer()
    : listener_(sockets::kInvalidSocket), client_(sockets::kInvalidSocket), udp_(sockets::kInvalidSocket) {
    if (!sockets::StartLibrary()) throw std::runtime_error("loopback peer: socket library failed");
    listener_ = sockets::OpenTcp();
    udp_ = sockets::OpenUdp();
    if (listener_ == sockets::kInvalidSocket || udp_ == sockets::kInvalidSocket) Fail("socket");
    // Port 0 lets the system pick free ports, read back below.
    if (!sockets::Bind(listener_, peer_sockets::LoopbackAddress(0)) || !peer_sockets::Listen(listener_)) {
        Fail("listen");
    }
    if (!sockets::Bind(udp_, peer_sockets::LoopbackAddress(0)) || !sockets::SetNonBlocking(udp_)) Fail("UDP bind");
    tcp_port_ = peer_sockets::LocalPort(listener_);
    udp_port_ = peer_sockets::LocalPort(udp_);
    if (tcp_port_ == 0 || udp_port_ == 0) Fail("port");
}

LoopbackPeer::~LoopbackPeer() {
    CloseSocket(client_);
    CloseSocket(listener_);
    CloseSocket(udp_);
    sockets::StopLibrary();
}

client::net::ConnectionSettings LoopbackPeer::Settings() const {
    client::net::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = tcp_port_;
    return settings;
}

void LoopbackPeer::SetReceiveBufferBytes(int bytes) {
    // Set on the listener so the accepted stream starts with it (a window
    // advertised at the handshake cannot be shrunk afterwards).
    peer_sockets::SetReceiveBufferBytes(listener_, bytes);
}

// A pending connection makes the listener readable, so accept does not block.
bool LoopbackPeer::Accept(std::chrono::milliseconds timeout) {
    CloseSocket(client_);
    if (peer_sockets::WaitReadable(listener_, static_cast<int>(timeout.count())) <= 0) return false;
    client_ = peer_sockets::Accept(listener_);
    if (client_ == sockets::kInvalidSocket) return false;
    // Non-blocking lets the read and write loops stop at their deadlines.
    if (!sockets::SetNonBlocking(client_)) Fail("non-blocking");
    return true;
}

std::vector<std::uint8_t> LoopbackPeer::ReceiveTcp(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(kBufferBytes);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (bytes.size() < count) {
        // Asking only for what is missing leaves bytes past count in the socket for the next call.
        const long long got = sockets::Receive(client_, buffer.data(), std::min(buffer.size(), count - bytes.size()));
        if (got == 0) break;
        if (got > 0) {
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
            continue;
        }
        // Any error other than would-block ends the read with what has arrived.
        if (!sockets::IsWouldBlock(sockets::LastError())) break;
        if (peer_sockets::WaitReadable(client_, RemainingMs(deadline)) <= 0) break;
    }
    return bytes;
}

std::vector<std::uint8_t> LoopbackPeer::DrainTcp(std::chrono::milliseconds timeout) {
    // The largest size_t keeps reading until the client closes or time runs out.
    return ReceiveTcp(static_cast<std::size_t>(-1), timeout);
}

std::optional<std::vector<std::uint8_t>> LoopbackPeer::ReceiveTcpAvailable(std::chrono::milliseconds timeout) {
    if (peer_sockets::WaitReadable(client_, static_cast<int>(timeout.count())) <= 0) {
        return std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t>& buffer = ReceiveBuffer();
    const long long got = sockets::Receive(client_, buffer.data(), buffer.size());
    // Zero after readiness means the client ended its stream; a failed read returns empty, like a
    // time-out.
    if (got == 0) return std::nullopt;
    return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + std::max(got, 0LL));
}

bool LoopbackPeer::SendTcp(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        const long long sent = sockets::Send(client_, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
            continue;
        }
        // A zero-byte send falls through to waiting, like would-block.
        if (sent < 0 && !sockets::IsWouldBlock(sockets::LastError())) return false;
        if (peer_sockets::WaitWritable(client_, RemainingMs(deadline)) <= 0) return false;
    }
    return true;
}

void LoopbackPeer::CloseClient() {
    CloseSocket(client_);
}

void LoopbackPeer::ResetClient() {
    // A zero linger makes the close below reset the stream.
    if (client_ != sockets::kInvalidSocket) peer_sockets::SetAbortiveClose(client_);
    CloseSocket(client_);
}

std::optional<std::vector<std::uint8_t>> LoopbackPeer::ReceiveDatagram(std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t>& buffer = ReceiveBuffer();
    const Clock::time_point deadline = Clock::now() + timeout;
    // The inbound link may drop or hold what arrives, so reading continues until something is
    // queued; a duplicate queues two entries.
    while (arrived_.empty()) {
        sockets::SocketAddress from{};
        const long long got = peer_sockets::ReceiveFrom(udp_, buffer.data(), buffer.size(), from);
        if (got >= 0) {
            // The sender is recorded even for datagrams the impairment then drops.
            udp_client_ = from;
            std::vector<std::uint8_t> datagram(buffer.begin(), buffer.begin() + got);
            if (!inbound_) {
                arrived_.push_back(std::move(datagram));
            } else {
                for (auto& passed : inbound_->Pass(std::move(datagram))) arrived_.push_back(std::move(passed));
            }
            continue;
        }
        if (!sockets::IsWouldBlock(sockets::LastError())) {
            // A stray error report (an earlier datagram to a closed port) is
            // not a datagram; keep waiting.
            if (Clock::now() >= deadline) return std::nullopt;
            continue;
        }
        const int wait = RemainingMs(deadline);
        if (wait == 0 || peer_sockets::WaitReadable(udp_, wait) <= 0) return std::nullopt;
    }
    std::vector<std::uint8_t> datagram = std::move(arrived_.front());
    arrived_.pop_front();
    return datagram;
}

// A server polls every millisecond: the buffer is made once, not per poll.
std::vector<std::uint8_t>& LoopbackPeer::ReceiveBuffer() {
    // Shared by ReceiveTcpAvailable and ReceiveDatagram, which copy out of it before returning.
    if (receive_buffer_.empty()) receive_buffer_.resize(kBufferBytes);
    return receive_buffer_;
}

bool LoopbackPeer::SendDatagram(std::span<const std::uint8_t> datagram) {
    if (!udp_client_) return false;
    std::vector<std::vector<std::uint8_t>> out;
    if (!outbound_) {
        out.emplace_back(datagram.begin(), datagram.end());
    } else {
        out = outbound_->Pass(std::vector<std::uint8_t>(datagram.begin(), datagram.end()));
    }
    bool all = true;
    for (const auto& each : out) {
        // Sending before the && sends every copy even after a failure. A dropped datagram leaves
        // out empty and returns true.
        all = peer_sockets::SendTo(udp_, each.data(), each.size(), *udp_client_) >= 0 && all;
    }
    return all;
}

void LoopbackPeer::SetImpairment(const DatagramImpairment& impairment) {
    // Replaces any earlier links, discarding their counts and held datagram.
    inbound_.emplace(impairment);
    DatagramImpairment other = impairment;
    other.seed = impairment.seed * 2654435761u + 1;  // the two directions lose different datagrams
    outbound_.emplace(other);
}

LinkCounts LoopbackPeer::ImpairmentCounts() const {
    LinkCounts total;
    for (const std::optional<LossyLink>* link : {&inbound_, &outbound_}) {
        if (!*link) continue;
        total.dropped += (*link)->Counts().dropped;
        total.duplicated += (*link)->Counts().duplicated;
        total.reordered += (*link)->Counts().reordered;
    }
    return total;
}

RefusingPort::RefusingPort() : socket_(sockets::kInvalidSocket) {
    // Bound but never listening, so connects to the port are refused while the object lives.
    if (!sockets::StartLibrary()) throw std::runtime_error("refusing port: socket library failed");
    socket_ = sockets::OpenTcp();
    if (socket_ == sockets::kInvalidSocket || !sockets::Bind(socket_, peer_sockets::LoopbackAddress(0))) {
        Fail("bind");
    }
    port_ = peer_sockets::LocalPort(socket_);
}

RefusingPort::~RefusingPort() {
    CloseSocket(socket_);
    sockets::StopLibrary();
}

}  // namespace quarrix::test
