// BSD sockets, for running the native transport in Linux tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/socket_api.h"

namespace quarrix::client::net::sockets {
namespace {

// kInvalidSocket becomes -1, a descriptor every system call rejects; any other handle narrows back
// to the int that Handle widened.
int Descriptor(SocketHandle socket) {
    return socket == kInvalidSocket ? -1 : static_cast<int>(socket);
}

// socket returns -1 on failure, and any negative value becomes kInvalidSocket, so callers compare
// against one constant on both platforms.
SocketHandle Handle(int descriptor) {
    return descriptor < 0 ? kInvalidSocket : static_cast<SocketHandle>(descriptor);
}

// SocketAddress already holds sockaddr_in's bytes in the same layout (family in host order, port
// and address big-endian), so a byte copy is the whole conversion. The static_assert fails the
// build wherever the sizes differ.
sockaddr_in ToSockaddr(const SocketAddress& address) {
    static_assert(sizeof(sockaddr_in) == std::tuple_size_v<SocketAddress>);
    sockaddr_in native{};
    std::memcpy(&native, address.data(), sizeof native);
    return native;
}

}  // namespace

// POSIX sockets need no start-up, so start always succeeds and stop does nothing.
bool StartLibrary() {
    return true;
}
void StopLibrary() {}

// errno is per thread, which makes this the calling thread's error; it has to be read before
// another failing call overwrites it.
int LastError() {
    return errno;
}

// EINPROGRESS is what a non-blocking connect reports, so it is treated like a read or send that
// must wait. EAGAIN and EWOULDBLOCK are both compared because systems may give them different
// values.
bool IsWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// A connected UDP socket reports the port-unreachable reply to an earlier send as ECONNREFUSED on
// a later call.
bool IsDatagramRefused(int error) {
    return error == ECONNREFUSED;
}

// Only IPv4 stream results are asked for, so the first entry is a sockaddr_in. found also requires
// ai_addrlen to cover all 16 bytes before they are copied. The list is freed whenever one came
// back.
int Resolve(const std::string& host, const std::string& port, SocketAddress& address, bool& found) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    found = status == 0 && list != nullptr && list->ai_addrlen >= address.size();
    if (found) std::memcpy(address.data(), list->ai_addr, address.size());
    if (list != nullptr) freeaddrinfo(list);
    return status;
}

// SOCK_CLOEXEC keeps the descriptor out of any process started through exec.
SocketHandle OpenTcp() {
    return Handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}
SocketHandle OpenUdp() {
    return Handle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
}

void Close(SocketHandle socket) {
    ::close(Descriptor(socket));
}

// The current flags are read first and O_NONBLOCK is added, so other flags survive. A failed read
// returns false without changing anything.
bool SetNonBlocking(SocketHandle socket) {
    const int flags = ::fcntl(Descriptor(socket), F_GETFL, 0);
    return flags >= 0 && ::fcntl(Descriptor(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

// TCP_NODELAY turns off Nagle's algorithm, so small writes go out at once instead of waiting to be
// merged.
bool SetNoDelay(SocketHandle socket) {
    const int on = 1;
    return ::setsockopt(Descriptor(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool Bind(SocketHandle socket, const SocketAddress& local) {
    const sockaddr_in native = ToSockaddr(local);
    return ::bind(Descriptor(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

// On a non-blocking socket this normally fails with EINPROGRESS, which IsWouldBlock accepts. The
// outcome is then learned through PollConnect and PendingError.
bool Connect(SocketHandle socket, const SocketAddress& remote) {
    const sockaddr_in native = ToSockaddr(remote);
    return ::connect(Descriptor(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

ConnectPoll PollConnect(SocketHandle socket) {
    // poll rather than select: select cannot watch descriptors past FD_SETSIZE.
    // poll would skip a closed socket silently; report it as select does.
    ConnectPoll result;
    // A zero time-out makes poll return at once. POLLERR and POLLNVAL appear in revents without
    // being requested.
    pollfd entry{Descriptor(socket), POLLOUT, 0};
    if (entry.fd < 0) {
        errno = EBADF;
        return result;
    }
    if (::poll(&entry, 1, 0) < 0) return result;
    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return result;
    }
    result.ok = true;
    // A refused connect may show POLLOUT together with POLLERR, so callers check failed, or
    // PendingError, before taking writable as connected.
    result.writable = (entry.revents & POLLOUT) != 0;
    result.failed = (entry.revents & POLLERR) != 0;
    return result;
}

// After a finished connect SO_ERROR holds 0 for success or the errno value of the failure. error
// is left untouched when getsockopt fails.
bool PendingError(SocketHandle socket, int& error) {
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &value, &size) != 0) return false;
    error = value;
    return true;
}

long long Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    return ::recv(Descriptor(socket), buffer, size, 0);
}

// MSG_NOSIGNAL makes a send on a stream the peer has closed fail with EPIPE instead of raising
// SIGPIPE.
long long Send(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    return ::send(Descriptor(socket), data, size, MSG_NOSIGNAL);
}

// sender is cleared first and filled only when the kernel reports a full sockaddr_in, so a failure
// or another address length leaves it all zero.
long long ReceiveFrom(SocketHandle socket, std::uint8_t* buffer, std::size_t size, SocketAddress& sender) {
    sockaddr_in native{};
    socklen_t length = sizeof native;
    const long long got =
        ::recvfrom(Descriptor(socket), buffer, size, 0, reinterpret_cast<sockaddr*>(&native), &length);
    sender = {};
    if (got >= 0 && length == sizeof native) std::memcpy(sender.data(), &native, sizeof native);
    return got;
}

}  // namespace quarrix::client::net::sockets
