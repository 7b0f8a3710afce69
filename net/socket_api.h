#pragma once
// The few socket calls the native transport makes, behind one interface:
// socket_api_win32.cpp implements them on Winsock 2.2 for the product,
// socket_api_posix.cpp on BSD sockets so the same transport runs in Linux
// tests. Error codes are the platform's own (WSAGetLastError or errno).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrix::client::net::sockets {

// SOCKET on Windows, a file descriptor elsewhere.
using SocketHandle = std::uint64_t;
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};

// An IPv4 socket address as the socket calls take it (sockaddr_in, 16 bytes
// on both platforms):
//
//   0       2       4               8                       16
//   | family| port  | address       | zero                  |
//    host    big-endian big-endian
//    order
using SocketAddress = std::array<std::uint8_t, 16>;

// The address family of IPv4, the same number on both platforms.
inline constexpr std::uint16_t kFamilyIpv4 = 2;

// Starts and stops the socket library; each successful start is paired with
// one stop.
bool StartLibrary();
void StopLibrary();

// The calling thread's last socket error.
int LastError();
// The codes that mean "try again later": 10035 and 10036 on Windows, EAGAIN,
// EWOULDBLOCK and EINPROGRESS elsewhere.
bool IsWouldBlock(int error);
// The codes a datagram socket reports for a port-unreachable answer to an
// earlier datagram (ECONNREFUSED; WSAECONNRESET and WSAECONNREFUSED on
// Windows): that datagram was lost, the socket itself is fine.
bool IsDatagramRefused(int error);

// Resolves host and port (decimal text) to IPv4 stream addresses and copies
// the first into address. Returns getaddrinfo's code; found tells whether an
// address came back.
int Resolve(const std::string& host, const std::string& port, SocketAddress& address, bool& found);

SocketHandle OpenTcp();
SocketHandle OpenUdp();
void Close(SocketHandle socket);

bool SetNonBlocking(SocketHandle socket);
bool SetNoDelay(SocketHandle socket);
bool Bind(SocketHandle socket, const SocketAddress& local);
// True for immediate success; false with LastError() set otherwise.
bool Connect(SocketHandle socket, const SocketAddress& remote);

struct ConnectPoll {
    bool ok = false;        // the poll itself worked
    bool writable = false;  // the connect has finished (either way)
    bool failed = false;    // the socket reports a failed connect
};
// Asks, without waiting, how a non-blocking connect stands.
ConnectPoll PollConnect(SocketHandle socket);
// The socket's pending error (SO_ERROR); false when it cannot be read.
bool PendingError(SocketHandle socket, int& error);

// One recv or send; negative on failure with LastError() set. Sends never
// raise a signal on a broken stream.
long long Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t size);
long long Send(SocketHandle socket, const std::uint8_t* data, std::size_t size);
// One recvfrom: the datagram and its sender's IPv4 address.
long long ReceiveFrom(SocketHandle socket, std::uint8_t* buffer, std::size_t size, SocketAddress& sender);

}  // namespace quarrix::client::net::sockets
