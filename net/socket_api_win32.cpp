// Winsock 2.2, the product's sockets.

#include "base/windows_win32.h"
// After the wrapper: it keeps <windows.h> from pulling in the old Winsock 1 header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/socket_api.h"

namespace quarrix::client::net::sockets {
namespace {

// The mapping is explicit, so the invalid value translates whatever SOCKET's width.
SOCKET Native(SocketHandle socket) {
    return socket == kInvalidSocket ? INVALID_SOCKET : static_cast<SOCKET>(socket);
}

SocketHandle Handle(SOCKET socket) {
    return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
}

// Winsock takes lengths as int. A larger size is cut to INT_MAX, so the call moves fewer bytes
// instead of receiving a negative length; callers already accept short transfers.
int ClampedSize(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// SocketAddress matches sockaddr_in byte for byte, so a copy converts it; the static_assert fails
// the build if the sizes differ.
sockaddr_in ToSockaddr(const SocketAddress& address) {
    static_assert(sizeof(sockaddr_in) == std::tuple_size_v<SocketAddress>);
    sockaddr_in native{};
    std::memcpy(&native, address.data(), sizeof native);
    return native;
}

}  // namespace

// Asks for Winsock 2.2. WSACleanup lowers Winsock's start count, so each successful StartLibrary
// needs exactly one StopLibrary, and a failed start needs none.
bool StartLibrary() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopLibrary() {
    WSACleanup();
}

// Winsock reports its failures here rather than in errno, so the codes differ in value from the
// POSIX build.
int LastError() {
    return WSAGetLastError();
}

// A non-blocking connect on Winsock reports WSAEWOULDBLOCK, so that code also covers the wait for
// a connect.
bool IsWouldBlock(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

// On Windows a UDP socket reports the port-unreachable reply to an earlier datagram as
// WSAECONNRESET on a later recvfrom.
bool IsDatagramRefused(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}

// getaddrinfo works only after StartLibrary has started Winsock. found requires at least 16
// address bytes before they are copied, and the list is freed whenever one came back.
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

SocketHandle OpenTcp() {
    return Handle(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}
SocketHandle OpenUdp() {
    return Handle(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

void Close(SocketHandle socket) {
    ::closesocket(Native(socket));
}

// FIONBIO with a nonzero value switches the socket to non-blocking. Unlike fcntl, there are no
// other flags to keep.
bool SetNonBlocking(SocketHandle socket) {
    u_long on = 1;
    return ::ioctlsocket(Native(socket), FIONBIO, &on) == 0;
}

// Winsock declares option values as const char*, hence the cast of the BOOL.
bool SetNoDelay(SocketHandle socket) {
    const BOOL on = TRUE;
    return ::setsockopt(Native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool Bind(SocketHandle socket, const SocketAddress& local) {
    const sockaddr_in native = ToSockaddr(local);
    return ::bind(Native(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

bool Connect(SocketHandle socket, const SocketAddress& remote) {
    const sockaddr_in native = ToSockaddr(remote);
    return ::connect(Native(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

ConnectPoll PollConnect(SocketHandle socket) {
    // A failed non-blocking connect shows in the exception set, a finished one
    // in the write set.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(Native(socket), &writable);
    FD_SET(Native(socket), &failed);
    timeval immediately{0, 0};
    // Winsock ignores select's first argument, and a zero time-out returns at once. A return of 0
    // (nothing ready) still gives ok with both flags false, meaning the connect is still in
    // progress.
    ConnectPoll result;
    if (::select(0, nullptr, &writable, &failed, &immediately) < 0) return result;
    result.ok = true;
    result.writable = FD_ISSET(Native(socket), &writable) != 0;
    result.failed = FD_ISSET(Native(socket), &failed) != 0;
    return result;
}

// Winsock takes the length as int and the value as char*. SO_ERROR then holds the Winsock code of
// a failed connect, and error is untouched when the read fails.
bool PendingError(SocketHandle socket, int& error) {
    int value = 0;
    int size = sizeof value;
    if (::getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &size) != 0) return false;
    error = value;
    return true;
}

// recv returns an int. Widening it to long long keeps SOCKET_ERROR (-1) as the negative failure
// value.
long long Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t size) {
    return ::recv(Native(socket), reinterpret_cast<char*>(buffer), ClampedSize(size), 0);
}

// Winsock raises no signal on a broken stream, so unlike POSIX no flag is needed.
long long Send(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    return ::send(Native(socket), reinterpret_cast<const char*>(data), ClampedSize(size), 0);
}

// sender is cleared first and filled only for a full sockaddr_in, so a failure leaves it all zero.
long long ReceiveFrom(SocketHandle socket, std::uint8_t* buffer, std::size_t size, SocketAddress& sender) {
    sockaddr_in native{};
    int length = sizeof native;
    const int got = ::recvfrom(Native(socket), reinterpret_cast<char*>(buffer), ClampedSize(size), 0,
                               reinterpret_cast<sockaddr*>(&native), &length);
    sender = {};
    if (got >= 0 && length == sizeof native) std::memcpy(sender.data(), &native, sizeof native);
    return got;
}

}  // namespace quarrix::client::net::sockets
