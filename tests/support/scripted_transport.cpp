/*
 * Implements the socket-free transport against one shared TransportScript. Each call first uses up
 * any one-shot failure scripted for it, then takes queued input from the script or appends what
 * was sent to it. Open and Close keep the script's counters.
 */
#include "scripted_transport.h"

#include <algorithm>
#include <utility>

namespace quarrix::test {

using client::net::TransportError;

std::vector<std::uint8_t> TransportScript::TakeTcpSent() {
    return std::exchange(tcp_sent, {});
}

std::vector<std::vector<std::uint8_t>> TransportScript::TakeUdpSent() {
    return std::exchange(udp_sent, {});
}

ScriptedTransport::ScriptedTransport(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {
    ++script_->transports_made;
}

ScriptedTransport::~ScriptedTransport() {
    Close();
}

// The text is copied before erase makes the iterator invalid. Because the entry is removed, only
// the next call of that kind throws.
void ScriptedTransport::FailIfScripted(TransportCall call) {
    const auto failure = script_->failures.find(call);
    if (failure == script_->failures.end()) return;
    const std::string text = failure->second;
    script_->failures.erase(failure);
    throw TransportError(text);
}

// Host, port and open_count are recorded before a scripted Open failure, so a failed Open still
// shows them. open_ stays false in that case, and a later Close adds no close_count.
void ScriptedTransport::Open(const client::net::ConnectionSettings& settings) {
    Close();
    ++script_->open_count;
    datagram_limit_ = settings.datagram_budget;
    script_->opened_host = settings.host;
    script_->opened_port = settings.port;
    script_->tcp_connected = false;
    polls_left_ = script_->connect_polls;
    FailIfScripted(TransportCall::Open);
    open_ = true;
}

void ScriptedTransport::Close() {
    if (!open_) return;
    open_ = false;
    ++script_->close_count;
}

// With connect_polls 2, the first two calls return false and the third returns true.
bool ScriptedTransport::PollConnect() {
    FailIfScripted(TransportCall::PollConnect);
    if (polls_left_ > 0) {
        --polls_left_;
        return false;
    }
    script_->tcp_connected = true;
    return true;
}

void ScriptedTransport::ConnectUdp(std::uint16_t port) {
    FailIfScripted(TransportCall::ConnectUdp);
    script_->udp_ports.push_back(port);
}

bool ScriptedTransport::ReceiveTcp(std::vector<std::uint8_t>& out) {
    FailIfScripted(TransportCall::ReceiveTcp);
    if (script_->tcp_incoming.empty()) {
        // The closure is reported only once every queued TCP entry has been taken.
        if (script_->close_after_incoming) throw TransportError("The server closed the connection");
        return false;
    }
    out = std::move(script_->tcp_incoming.front());
    script_->tcp_incoming.pop_front();
    return true;
}

bool ScriptedTransport::ReceiveUdp(std::vector<std::uint8_t>& out) {
    FailIfScripted(TransportCall::ReceiveUdp);
    if (script_->udp_incoming.empty()) return false;
    out = std::move(script_->udp_incoming.front());
    script_->udp_incoming.pop_front();
    return true;
}

std::uint32_t ScriptedTransport::SendTcp(const std::uint8_t* data, std::uint32_t count) {
    FailIfScripted(TransportCall::SendTcp);
    // With a limit of 10, a 25-byte send records 10 bytes and returns 10. A limit of 0 returns 0.
    const std::uint32_t taken = std::min(count, script_->tcp_send_limit);
    script_->tcp_sent.insert(script_->tcp_sent.end(), data, data + taken);
    return taken;
}

bool ScriptedTransport::SendUdp(const std::vector<std::uint8_t>& datagram) {
    FailIfScripted(TransportCall::SendUdp);
    // A blocked datagram is not added to udp_sent.
    if (script_->udp_would_block) return false;
    script_->udp_sent.push_back(datagram);
    return true;
}

// The lambda holds the shared_ptr by value, so the test and every transport made see the same
// script.
client::net::TransportFactory MakeScriptedTransportFactory(std::shared_ptr<TransportScript> script) {
    return
        [script]() -> std::unique_ptr<client::net::Transport> { return std::make_unique<ScriptedTransport>(script); };
}

}  // namespace quarrix::test
