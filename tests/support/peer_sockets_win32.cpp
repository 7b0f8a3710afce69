/*
 * Implements the same peer socket calls with Winsock, waiting with select. Handles are cast to
 * SOCKET, and sizes and option values are converted to the int lengths and char pointers Winsock
 * expects.
 */
#include "base/windows_win32.h"
// After the wrapper: it keeps <windows.h> from pulling in the old Winsock 1 header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "peer_sockets.h"

namespace quarrix::test::peer_sockets {
namespace {

SOCKET Native(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

int ClampedSize(std::size_t size) {
    // Winsock takes lengths as int, so larger sizes are capped at INT_MAX.
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

int Wait(SocketHandle socket, bool write, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Native(socket), &set);
    // Example: 1500 ms becomes 1 second and 500000 microseconds.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores select's first argument; the one socket goes in the read set or the write
    // set.
    const int ready = ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &timeout);
    return ready <= 0 ? ready : 1;
}

}  // namespace

bool Listen(SocketHandle socket) {
    return ::listen(Native(socket), 4) == 0;
}

SocketHandle Accept(SocketHandle listener) {
    const SOCKET accepted = ::accept(Native(listener), nullptr, nullptr);
    return accepted == INVALID_SOCKET ? client::net::sockets::kInvalidSocket : static_cast<SocketHandle>(accepted);
}

std::uint16_t LocalPort(SocketHandle socket) {
    sockaddr_in native{};
    int size = sizeof native;
    if (::getsockname(Native(socket), reinterpret_cast<sockaddr*>(&native), &size) != 0) return 0;
    return ntohs(native.sin_port);
}

long long SendTo(SocketHandle socket, const std::uint8_t* data, std::size_t size, const SocketAddress& to) {
    sockaddr_in native{};
    std::memcpy(&native, to.data(), sizeof native);
    // No flag is needed, since a Winsock send raises no signal.
    return ::sendto(Native(socket), reinterpret_cast<const char*>(data), ClampedSize(size), 0,
                    reinterpret_cast<const sockaddr*>(&native), sizeof native);
}

bool SetAbortiveClose(SocketHandle socket) {
    const linger option{1, 0};
    // A zero linger makes the next close reset the stream.
    return ::setsockopt(Native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option) ==
           0;
}

bool SetReceiveBufferBytes(SocketHandle socket, int bytes) {
    return ::setsockopt(Native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) ==
           0;
}

int WaitReadable(SocketHandle socket, int timeoutMs) {
    return Wait(socket, false, timeoutMs);
}
int WaitWritable(SocketHandle socket, int timeoutMs) {
    return Wait(socket, true, timeoutMs);
}

}  // namespace quarrix::test::peer_sockets
