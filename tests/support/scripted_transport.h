#pragma once
// The connection's transport without sockets: a test scripts what the "server"
// delivers and how the sockets behave, and reads back everything the
// connection sent. The script is shared between the test and every transport
// its factory makes, so a test keeps seeing the transport the connection
// currently owns (the connection makes a fresh one at each connect).

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/transport.h"

namespace quarrix::test {

enum class TransportCall { Open, PollConnect, ConnectUdp, ReceiveTcp, ReceiveUdp, SendTcp, SendUdp };

struct TransportScript {
    // --- How the sockets behave.
    // PollConnect calls that answer "still connecting" before the connect completes.
    std::uint32_t connect_polls = 0;
    // Bytes the stream takes per SendTcp call (0: it would block).
    std::uint32_t tcp_send_limit = std::numeric_limits<std::uint32_t>::max();
    bool udp_would_block = false;
    std::string peer_address = "127.0.0.1";
    // The next call of that operation throws TransportError with the text
    // (once; the entry is then removed).
    std::map<TransportCall, std::string> failures;

    // --- What the server delivers, one entry per receive call.
    std::deque<std::vector<std::uint8_t>> tcp_incoming;
    std::deque<std::vector<std::uint8_t>> udp_incoming;
    // Once tcp_incoming is used up, the next ReceiveTcp reports the stream closed.
    bool close_after_incoming = false;

    // --- What the connection did.
    std::uint32_t transports_made = 0;
    std::uint32_t open_count = 0;
    std::uint32_t close_count = 0;
    std::string opened_host;  // from the last Open
    std::uint32_t opened_port = 0;
    std::vector<std::uint16_t> udp_ports;  // each ConnectUdp
    std::vector<std::uint8_t> tcp_sent;    // the stream as sent, back to back
    std::vector<std::vector<std::uint8_t>> udp_sent;
    bool tcp_connected = false;  // PollConnect has answered true since the last Open

    void PushTcp(std::span<const std::uint8_t> bytes) { tcp_incoming.emplace_back(bytes.begin(), bytes.end()); }
    void PushDatagram(std::span<const std::uint8_t> bytes) { udp_incoming.emplace_back(bytes.begin(), bytes.end()); }
    // Takes what was sent so far.
    std::vector<std::uint8_t> TakeTcpSent();
    std::vector<std::vector<std::uint8_t>> TakeUdpSent();
};

class ScriptedTransport final : public client::net::Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<TransportScript> script);
    ~ScriptedTransport() override;

    void Open(const client::net::ConnectionSettings& settings) override;
    void Close() override;
    bool PollConnect() override;
    void ConnectUdp(std::uint16_t port) override;
    bool ReceiveTcp(std::vector<std::uint8_t>& out) override;
    bool ReceiveUdp(std::vector<std::uint8_t>& out) override;
    std::uint32_t SendTcp(const std::uint8_t* data, std::uint32_t count) override;
    bool SendUdp(const std::vector<std::uint8_t>& datagram) override;
    std::uint64_t MaxDatagramSize() const override { return datagram_limit_; }
    std::string PeerAddress() const override { return script_->peer_address; }

private:
    void FailIfScripted(TransportCall call);

    std::shared_ptr<TransportScript> script_;
    std::uint64_t datagram_limit_ = 3072;
    std::uint32_t polls_left_ = 0;
    bool open_ = false;
};

// Makes ScriptedTransports that all follow the one script.
client::net::TransportFactory MakeScriptedTransportFactory(std::shared_ptr<TransportScript> script);

}  // namespace quarrix::test
