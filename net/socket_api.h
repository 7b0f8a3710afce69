#pragma once
// The few socket calls the native transport makes, behind one interface:
// socket_api_win32.cpp implements them on Winsock 2.2 for the product,
// socket_api_posix.cpp on BSD sockets so the same transport runs in Linux
// tests. Error codes are the platform's own (WSAGetLastError or errno).

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrix::client::net::sockets {

// SOCKET on Windows, a file descriptor elsewhere.
using SocketHandle = std::uint64_t;
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};

// An IPv4 address and port, both in host byte order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Starts and stops the socket library; each successful start is paired with
// one stop.
bool StartLibrary();
void StopLibrary();

// The calling thread's last socket error.
int LastError();
// The codes that mean "try again later": 10035 and 10036 on Windows, EAGAIN,
// EWOULDBLOCK and EINPROGRESS elsewhere.
bool IsWouldBlock(int error);

struct Resolution {
    int status = 0;        // getaddrinfo's return code
    bool found = false;    // an IPv4 address came back
    Ipv4Endpoint endpoint; // the first one, with the port asked for
};
// Resolves host and port (decimal text) to IPv4 stream addresses.
Resolution Resolve(const std::string& host, const std::string& port);

SocketHandle OpenTcp();
SocketHandle OpenUdp();
void Close(SocketHandle socket);

bool SetNonBlocking(SocketHandle socket);
bool SetNoDelay(SocketHandle socket);
bool Bind(SocketHandle socket, const Ipv4Endpoint& local);
// True for immediate success; false with LastError() set otherwise.
bool Connect(SocketHandle socket, const Ipv4Endpoint& remote);

struct ConnectPoll {
    bool ok = false;          // the poll itself worked
    bool writable = false;    // the connect has finished (either way)
    bool failed = false;      // the socket reports a failed connect
};
// Asks, without waiting, how a non-blocking connect stands.
ConnectPoll PollConnect(SocketHandle socket);
// The socket's pending error (SO_ERROR); false when it cannot be read.
bool PendingError(SocketHandle socket, int& error);

// One recv or send; negative on failure with LastError() set. Sends never
// raise a signal on a broken stream.
long long Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t size);
long long Send(SocketHandle socket, const std::uint8_t* data, std::size_t size);

}  // namespace quarrix::client::net::sockets
