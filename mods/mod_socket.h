#pragma once
// The mod host's one UDP socket: non-blocking, connected to the game server's
// address on the port the session provider asks for. It answers in the mod
// interface's codes: 0 done, 2 nothing now (would block, nothing pending, or
// a port-unreachable report of an earlier datagram), 4 a socket failure.
//
// A connected datagram socket already keeps other senders out on most
// systems; Receive does not rely on it: it compares every datagram's sender
// with the connected peer (address and port) and drops the others, as it
// drops datagrams larger than the caller's buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "net/socket_api.h"

namespace quarrix::client {

using Ipv4Address = std::array<std::uint8_t, 4>;

// Dotted decimal "a.b.c.d", each part 0..255 in one to three digits.
std::optional<Ipv4Address> ParseIpv4(std::string_view text);

class ModSocket {
public:
    ModSocket() = default;
    ~ModSocket() { Close(); }
    ModSocket(const ModSocket&) = delete;
    ModSocket& operator=(const ModSocket&) = delete;

    bool IsOpen() const { return socket_ != net::sockets::kInvalidSocket; }
    // 0, or 4 when creating, switching or connecting fails (nothing stays open).
    std::int32_t Open(const Ipv4Address& address, std::uint16_t port);
    std::int32_t Send(const std::uint8_t* data, std::size_t size);
    // At most one datagram of the peer into the buffer; `received` is its length.
    std::int32_t Receive(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& received);
    void Close();

private:
    net::sockets::SocketHandle socket_ = net::sockets::kInvalidSocket;
    net::sockets::SocketAddress peer_{};
    std::vector<std::uint8_t> datagram_;
};

}  // namespace quarrix::client
