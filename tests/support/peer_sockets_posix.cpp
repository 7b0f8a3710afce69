/*
 * Implements the test peer's server-side socket calls with POSIX sockets, waiting with poll.
 * Handles are descriptors cast to int, and SocketAddress bytes are copied straight into a
 * sockaddr_in.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "peer_sockets.h"

namespace quarrix::test::peer_sockets {
namespace {

int Descriptor(SocketHandle socket) {
    return static_cast<int>(socket);
}

int Wait(SocketHandle socket, short events, int timeoutMs) {
    pollfd entry{Descriptor(socket), events, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    // poll's count is folded to 1; error or hangup also counts as ready, leaving the caller's read
    // to report it.
    return ready <= 0 ? ready : 1;
}

}  // namespace

bool Listen(SocketHandle socket) {
    // Allows four pending connections.
    return ::listen(Descriptor(socket), 4) == 0;
}

SocketHandle Accept(SocketHandle listener) {
    // SOCK_CLOEXEC keeps the accepted descriptor out of child processes.
    const int accepted = ::accept4(Descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return accepted < 0 ? client::net::sockets::kInvalidSocket : static_cast<SocketHandle>(accepted);
}

std::uint16_t LocalPort(SocketHandle socket) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&native), &size) != 0) return 0;
    return ntohs(native.sin_port);
}

long long SendTo(SocketHandle socket, const std::uint8_t* data, std::size_t size, const SocketAddress& to) {
    sockaddr_in native{};
    std::memcpy(&native, to.data(), sizeof native);
    // MSG_NOSIGNAL stops a failed send from raising SIGPIPE.
    return ::sendto(Descriptor(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&native),
                    sizeof native);
}

bool SetAbortiveClose(SocketHandle socket) {
    const linger option{1, 0};
    return ::setsockopt(Descriptor(socket), SOL_SOCKET, SO_LINGER, &option, sizeof option) == 0;
}

bool SetReceiveBufferBytes(SocketHandle socket, int bytes) {
    // The kernel may adjust the requested size.
    return ::setsockopt(Descriptor(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

int WaitReadable(SocketHandle socket, int timeoutMs) {
    return Wait(socket, POLLIN, timeoutMs);
}
int WaitWritable(SocketHandle socket, int timeoutMs) {
    return Wait(socket, POLLOUT, timeoutMs);
}

}  // namespace quarrix::test::peer_sockets
