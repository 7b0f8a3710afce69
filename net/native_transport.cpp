// The product's transport: the operating system's sockets behind socket_api.h.
// All behaviour lives here; the platform files only make the calls.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "net/net_text.h"
#include "net/socket_api.h"
#include "net/transport.h"

namespace quarrix::client::net {
namespace {

// MaxDatagramSize reports this until the first Open copies the settings' budget.
constexpr std::uint64_t kDefaultDatagramLimit = 3072;  // bytes
// One receive call reads at most this many bytes into buffer_ before they are copied to the
// caller.
constexpr std::size_t kReceiveBufferBytes = 16384;

// 0.0.0.0 port 0: any local address, a port the system chooses.
sockets::SocketAddress AnyLocalAddress() {
    sockets::SocketAddress address{};
    // Only the family bytes are set; the zeroed rest gives the any address and port 0.
    std::memcpy(address.data(), &sockets::kFamilyIpv4, sizeof sockets::kFamilyIpv4);
    return address;
}

class NativeTransport final : public Transport {
public:
    // Each instance starts the socket library once. The destructor stops it, which happens only if
    // this constructor finished.
    NativeTransport() {
        if (!sockets::StartLibrary()) throw TransportError(NetMessage(NetText::SocketLibrary));
    }
    NativeTransport(const NativeTransport&) = delete;
    NativeTransport& operator=(const NativeTransport&) = delete;
    ~NativeTransport() override {
        Close();
        sockets::StopLibrary();
    }

    void Open(const ConnectionSettings& settings) override {
        // An earlier Open's sockets are released before new ones are made.
        Close();
        datagram_limit_ = settings.datagram_budget;

        bool found = false;
        // Fills server_ with the resolved address and the TCP port; found false means no address
        // came back.
        const int status = sockets::Resolve(settings.host, std::to_string(settings.port), server_, found);
        if (status != 0 || !found) {
            throw TransportError("Cannot resolve server " + settings.host + " (" + std::to_string(status) + ")");
        }

        tcp_ = sockets::OpenTcp();
        udp_ = sockets::OpenUdp();
        // If only one of the two sockets opened, it stays open until the next Close or the
        // destructor.
        if (tcp_ == sockets::kInvalidSocket || udp_ == sockets::kInvalidSocket) {
            ThrowSocketError(NetText::CreateSocket, sockets::LastError());
        }
        if (!sockets::SetNonBlocking(tcp_) || !sockets::SetNonBlocking(udp_)) {
            throw TransportError(NetMessage(NetText::NonBlockingMode));
        }
        sockets::SetNoDelay(tcp_);  // latency only; a failure changes nothing else
        // The UDP socket is bound to any address and a system port before the server's UDP port is
        // known.
        if (!sockets::Bind(udp_, AnyLocalAddress())) ThrowSocketError(NetText::BindUdp, sockets::LastError());
        if (!sockets::Connect(tcp_, server_)) {
            const int error = sockets::LastError();
            // The connect is non-blocking, so would-block means it is still under way; PollConnect
            // finishes it.
            if (!sockets::IsWouldBlock(error)) ThrowSocketError(NetText::StartConnect, error);
        }
    }

    void Close() override {
        for (sockets::SocketHandle* socket : {&tcp_, &udp_}) {
            if (*socket != sockets::kInvalidSocket) {
                sockets::Close(*socket);
                *socket = sockets::kInvalidSocket;
            }
        }
    }

    // Call this after Open until it returns true. It returns false while the connect is still
    // running and throws if it failed.
    bool PollConnect() override {
        const sockets::ConnectPoll poll = sockets::PollConnect(tcp_);
        if (!poll.ok) ThrowSocketError(NetText::PollConnect, sockets::LastError());
        if (poll.failed) {
            // The last socket error says nothing about a connect that failed in
            // the background: the socket's own pending error holds the reason.
            int pending = 0;
            const bool read = sockets::PendingError(tcp_, pending);
            ThrowSocketError(NetText::ConnectFailed, read && pending != 0 ? pending : sockets::LastError());
        }
        if (!poll.writable) return false;
        int pending = 0;
        // Being writable alone is not success; the socket's pending error tells a finished connect
        // from a failed one.
        if (!sockets::PendingError(tcp_, pending)) ThrowSocketError(NetText::ConnectResult, sockets::LastError());
        if (pending != 0) ThrowSocketError(NetText::ConnectFailed, pending);
        return true;
    }

    void ConnectUdp(std::uint16_t port) override {
        // Port bytes 2 and 3 are rewritten high byte first. The resolved address stays, so UDP
        // goes to the same host as TCP.
        server_[2] = static_cast<std::uint8_t>(port >> 8);
        server_[3] = static_cast<std::uint8_t>(port & 0xFF);
        if (!sockets::Connect(udp_, server_)) {
            const int error = sockets::LastError();
            if (!sockets::IsWouldBlock(error)) ThrowSocketError(NetText::ConnectUdp, error);
        }
    }

    // TCP passes stream true, so an orderly close with zero bytes throws. Over UDP, a zero-length
    // datagram comes back as an empty message.
    bool ReceiveTcp(std::vector<std::uint8_t>& out) override { return ReceiveInto(tcp_, out, true); }
    bool ReceiveUdp(std::vector<std::uint8_t>& out) override { return ReceiveInto(udp_, out, false); }

    // Returns the bytes accepted, or 0 when the send buffer is full, and the caller sends the rest
    // later. A count of 3,000,000,000 is offered as 2,147,483,647.
    std::uint32_t SendTcp(const std::uint8_t* data, std::uint32_t count) override {
        // One call never offers more than a signed 32-bit count (Winsock's limit).
        const std::size_t offered = std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max());
        const long long sent = sockets::Send(tcp_, data, offered);
        if (sent < 0) {
            const int error = sockets::LastError();
            if (sockets::IsWouldBlock(error)) return 0;
            ThrowSocketError(NetText::TcpSendFailed, error);
        }
        // A send that takes nothing without reporting an error is treated as a failure.
        if (sent == 0) throw TransportError(NetMessage(NetText::TcpSendNothing));
        return static_cast<std::uint32_t>(sent);
    }

    // Returns false when the socket would block; the datagram is then neither sent nor kept.
    bool SendUdp(const std::vector<std::uint8_t>& datagram) override {
        if (sockets::Send(udp_, datagram.data(), datagram.size()) >= 0) return true;
        const int error = sockets::LastError();
        if (sockets::IsWouldBlock(error)) return false;
        ThrowSocketError(NetText::UdpSendFailed, error);
    }

    std::uint64_t MaxDatagramSize() const override { return datagram_limit_; }

    // Bytes 4 to 7 of server_, written in dotted decimal.
    std::string PeerAddress() const override {
        return std::to_string(server_[4]) + "." + std::to_string(server_[5]) + "." + std::to_string(server_[6]) + "." +
               std::to_string(server_[7]);
    }

private:
    // "TEXT (socket CODE)".
    [[noreturn]] static void ThrowSocketError(NetText text, int code) {
        throw TransportError(std::string(NetMessage(text)) + " (socket " + std::to_string(code) + ")");
    }

    bool ReceiveInto(sockets::SocketHandle socket, std::vector<std::uint8_t>& out, bool stream) {
        const long long received = sockets::Receive(socket, buffer_.data(), buffer_.size());
        if (received < 0) {
            const int error = sockets::LastError();
            if (sockets::IsWouldBlock(error)) return false;
            ThrowSocketError(NetText::ReceiveFailed, error);
        }
        if (received == 0 && stream) throw TransportError(NetMessage(NetText::ServerClosed));
        // out is replaced, not appended to, and holds exactly the bytes received.
        out.assign(buffer_.begin(), buffer_.begin() + received);
        return true;
    }

    sockets::SocketHandle tcp_ = sockets::kInvalidSocket;
    sockets::SocketHandle udp_ = sockets::kInvalidSocket;
    sockets::SocketAddress server_{};  // the port is the TCP port until ConnectUdp
    std::uint64_t datagram_limit_ = kDefaultDatagramLimit;
    std::array<std::uint8_t, kReceiveBufferBytes> buffer_{};
};

}  // namespace

// Can throw TransportError when the socket library does not start.
std::unique_ptr<Transport> MakeNativeTransport() {
    return std::make_unique<NativeTransport>();
}

}  // namespace quarrix::client::net
