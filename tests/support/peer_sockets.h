#pragma once
// The server-side socket calls a loopback test peer needs beyond those of the
// client transport (net/socket_api.h): listening, accepting, addressed
// datagrams, abortive close and waiting with a time-out.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/socket_api.h"

namespace quarrix::test::peer_sockets {

using client::net::sockets::SocketAddress;
using client::net::sockets::SocketHandle;

// 127.0.0.1 with the port.
inline SocketAddress LoopbackAddress(std::uint16_t port) {
    SocketAddress address{};
    std::memcpy(address.data(), &client::net::sockets::kFamilyIpv4, sizeof client::net::sockets::kFamilyIpv4);
    address[2] = static_cast<std::uint8_t>(port >> 8);
    address[3] = static_cast<std::uint8_t>(port & 0xFF);
    address[4] = 127;
    address[7] = 1;
    return address;
}

inline std::uint16_t PortOf(const SocketAddress& address) {
    return static_cast<std::uint16_t>(address[2] << 8 | address[3]);
}

bool Listen(SocketHandle socket);
SocketHandle Accept(SocketHandle listener);
// The port the socket is bound to; 0 when it cannot be read.
std::uint16_t LocalPort(SocketHandle socket);

// The client's own recvfrom.
inline long long ReceiveFrom(SocketHandle socket, std::uint8_t* buffer, std::size_t size, SocketAddress& from) {
    return client::net::sockets::ReceiveFrom(socket, buffer, size, from);
}
long long SendTo(SocketHandle socket, const std::uint8_t* data, std::size_t size, const SocketAddress& to);

// Closing the socket afterwards resets the stream instead of ending it.
bool SetAbortiveClose(SocketHandle socket);
bool SetReceiveBufferBytes(SocketHandle socket, int bytes);

// Waits up to timeoutMs: 1 when ready, 0 on time-out, negative on failure.
int WaitReadable(SocketHandle socket, int timeoutMs);
int WaitWritable(SocketHandle socket, int timeoutMs);

}  // namespace quarrix::test::peer_sockets
