#pragma once
// The socket layer under the game connection: one TCP stream and one UDP
// socket to the same game server, both non-blocking and polled from the game
// thread. The connection owns exactly one Transport and relies only on the
// operations below; tests hand it another implementation through the factory.
//
// Lifecycle of the two sockets:
//
//   closed --Open--> TCP connecting --PollConnect true--> TCP connected
//          <-Close--                                  --ConnectUdp--> UDP connected
//
// Open may be called again at any point and starts over from closed sockets.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/connection_settings.h"

namespace quarrix::client::net {

// A socket-level failure. It is the one failure after which the connection may
// be resumed with a reconnect ticket, so transports throw it for socket
// failures and for nothing else.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Prepares both sockets and starts the TCP connect without waiting. Reads the
    // settings' host, port and datagram budget only.
    virtual void Open(const ConnectionSettings& settings) = 0;
    // Closes whichever socket is open; harmless at any time, any number of times.
    virtual void Close() = 0;
    // True once the TCP connect has completed, false while it is in progress.
    virtual bool PollConnect() = 0;
    // Connects the UDP socket to the server's UDP port, so that sends need no
    // address and only that peer's datagrams arrive.
    virtual void ConnectUdp(std::uint16_t port) = 0;
    // One read of at most 16384 bytes. False (out untouched) when nothing is
    // waiting; otherwise out holds exactly the bytes read. A TCP read of zero
    // bytes means the server closed the stream and throws.
    virtual bool ReceiveTcp(std::vector<std::uint8_t>& out) = 0;
    // As ReceiveTcp; a zero-length datagram gives true and an empty vector.
    virtual bool ReceiveUdp(std::vector<std::uint8_t>& out) = 0;
    // Sends what the socket takes now and returns that count: possibly fewer
    // than count, 0 when the socket would block. The caller keeps the rest.
    virtual std::uint32_t SendTcp(const std::uint8_t* data, std::uint32_t count) = 0;
    // One datagram: true when the socket took it, false when it would block
    // (the datagram is then dropped).
    virtual bool SendUdp(const std::vector<std::uint8_t>& datagram) = 0;
    // The largest datagram in bytes: 3072 until Open, then the settings' budget.
    virtual std::uint64_t MaxDatagramSize() const = 0;
    // The server's IPv4 address in dotted form.
    virtual std::string PeerAddress() const = 0;
};

// Makes a fresh transport; called once for every fresh connection state.
using TransportFactory = std::function<std::unique_ptr<Transport>()>;

// The operating system's sockets (Winsock 2.2 on Windows). Starts the socket
// library for the object's lifetime; a failed start throws TransportError.
std::unique_ptr<Transport> MakeNativeTransport();

}  // namespace quarrix::client::net
