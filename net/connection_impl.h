#pragma once
// The inner state of a Connection, shared by its four sources:
//
//   connection.cpp          settings, states, Connect, Poll, Reset, the failure rule
//   connection_receive.cpp  the receive step, extension controls, packet handling
//   connection_send.cpp     TCP buffer and flush, datagrams, ordered messages,
//                           id batches, control state, statistics
//   connection_login.cpp    the pump step, the login and readiness sequence and
//                           the reactions to the server messages that move it
//
// Each Connect builds a fresh Impl; only the session-mod flag, the two hooks
// and the diagnostic handler carry over.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/control_state.h"
#include "net/connection.h"
#include "net/datagram_walk.h"
#include "net/incoming_streams.h"
#include "net/ordered_sender.h"
#include "net/protocol/decoder.h"

namespace quarrix::client::net {

// Zeroes the bytes and empties the vector, keeping its capacity. The buffers
// it is used on only grow through AppendWiping, so nothing lies past their
// size.
void WipeBytes(std::vector<std::uint8_t>& bytes);
// Appends to a buffer that may hold a secret: when the buffer must grow, the
// old allocation is wiped before it is freed.
void AppendWiping(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> bytes);

// Milliseconds from since to now; 0 when now is not later.
inline std::uint64_t ElapsedMs(std::uint64_t nowMs, std::uint64_t sinceMs) {
    return nowMs > sinceMs ? nowMs - sinceMs : 0;
}

// Where a handled packet came from; some reactions depend on it.
enum class PacketRoute { Tcp, NotTcp };

struct Connection::Impl final : DatagramWalkHandler {
    explicit Impl(TransportFactory transportFactory);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // --- connection.cpp
    // The failure rule: the last error, Failed, the transport closed.
    void Fail(const std::string& text, bool transportMark);
    void CloseTransport();
    // Wipes the stored password (a secret).
    void WipePassword();
    void WipeReconnectTicket();

    // --- connection_login.cpp
    void Pump();
    // Neither Disconnected nor Failed. A session mod may end the connection
    // from inside its incoming hook; the pump and the receive step stop there.
    bool Alive() const { return state != ConnectionState::Disconnected && state != ConnectionState::Failed; }
    // Moves to the state unless the connection is Disconnected or Failed:
    // packets injected then must not revive it.
    void Enter(ConnectionState next);
    void LoginRequest(std::int32_t mode);
    bool ReadyGateHolds() const;
    // The connection-level reaction to a decoded packet; throws to fail.
    void React(const Packet& packet, PacketRoute route);
    void OnLoginStatus(std::uint32_t code);
    void OnNewWorld();

    // --- connection_receive.cpp
    void ReceiveAll();
    // The queue for Poll holds as many packets as one step may add.
    bool QueueFull() const;
    // Treats the complete frames of the TCP receive buffer in order.
    void TakeTcpFrames();
    void TreatTcpPayload(std::vector<std::uint8_t>& payload);
    void TakeEditorChunk(std::span<const std::uint8_t> payload);
    void HandlePacket(std::span<const std::uint8_t> bytes, PacketRoute route);
    void HandleReconnectControl(std::span<const std::uint8_t> bytes, PacketRoute route);
    void SendAcknowledgement(std::vector<std::uint8_t> acknowledgement) override;
    void HandleMessage(std::span<const std::uint8_t> message) override;
    void StreamMarker(std::uint8_t opcode) override;

    // --- connection_send.cpp
    void SendTcp(std::span<const std::uint8_t> packet);
    void FlushTcp();
    void SendUdp(std::span<const std::uint8_t> datagram);
    void Report(std::int32_t kind, std::uint64_t size = 0, std::int32_t opcode = 0, float value = 0.0f);
    void ResetControlMemory();
    std::uint32_t MillisecondsSinceStart() const;
    std::uint64_t MaxDatagramSize() const;

    // --- Owned and copied in
    TransportFactory factory;
    std::unique_ptr<Transport> transport;
    ConnectionSettings settings;
    ConnectionState state = ConnectionState::Disconnected;
    NetworkStatistics statistics;
    DiagnosticHandler diagnostic_handler;
    server::protocol::Decoder decoder;
    IncomingStreams incoming_streams;
    OrderedSender ordered_sender;
    std::string last_error;
    std::string session_key;
    std::vector<Packet> packets;  // what the next Poll returns

    // --- Times (ms of the caller's clock)
    std::uint64_t now_ms = 0;
    std::uint64_t start_ms = 0;
    std::uint64_t last_receive_ms = 0;
    std::optional<std::uint64_t> last_link_attempt_ms;  // none: no attempt yet
    std::optional<std::uint64_t> last_ping_ms;          // none: the first ping goes out at once

    // --- Progress of the login and readiness sequence
    bool tcp_connected = false;
    bool udp_started = false;
    bool udp_linked = false;
    bool login_started = false;
    bool link_accepted = false;
    bool streams_configured = false;
    bool settings_received = false;
    bool quantizers_received = false;
    bool physics_matched = false;
    bool own_player_received = false;
    bool world_announced = false;
    bool world_loaded = false;
    bool ready_sent = false;
    bool handle_accepted = false;
    std::int32_t world_generation = 0;
    std::uint32_t login_status = 0;
    bool session_mod = false;
    bool mod_readiness_released = false;
    bool mod_physics_applied = false;
    std::uint32_t enter_ready_value = 1;

    // --- Failure
    bool refused = false;
    bool can_reconnect = false;
    std::string reconnect_ticket;  // a secret
    std::uint64_t reconnect_ticket_expiry_ms = 0;

    // --- Receive path
    std::vector<std::uint8_t> tcp_receive_buffer;
    IncomingHook incoming_hook;
    OutgoingHook outgoing_hook;
    std::string editor_receive_buffer;
    std::vector<std::string> editor_messages;  // complete payloads, at most 4 waiting

    // --- Send path
    std::vector<std::uint8_t> tcp_send_buffer;  // may hold the login request: wiped when emptied
    std::size_t tcp_sent_bytes = 0;
    std::string editor_upload;  // pending payload; empty when none
    std::size_t editor_upload_framed = 0;
    ControlState last_controls{};
    std::int32_t control_sequence = 0;
    std::optional<std::uint64_t> last_full_controls_ms;  // none: the next control state is full
    std::optional<std::uint64_t> last_controls_ms;
    std::uint32_t own_vehicle_id = 0;  // 0: none, no wrapper
    std::uint32_t target_word = 0;
};

}  // namespace quarrix::client::net
