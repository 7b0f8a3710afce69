#pragma once
// The test game server: the server's side of the game protocol, enough to take
// a client through the login and readiness sequence and then to play scripted
// messages to it and record what it sends.
//
// It speaks over a GameServerLink: real sockets on 127.0.0.1 (the loopback
// peer, in-process or in the test_game_server program for tests that run the
// client elsewhere) or the scripted transport (in memory, deterministic). It
// has no thread of its own: the test calls Pump between the client's polls,
// and every reply goes out in the Pump that sees the client's message.
//
// The sequence it answers, each step with a default reply the script may
// replace or extend (ClientEvent):
//
//   client                          server
//   hello (TCP 19/0)        ->      session key (19/2), UDP port (19/1)
//   UDP link (UDP 19/1)     ->      link confirmed (UDP 77)
//   login request (TCP 33)  ->      login status (34), the next of login_answers;
//                                   on 8 also link accepted (UDP 19/3)
//   stream setup (UDP 3)    ->      stream table (UDP 3); the first time also the
//                                   world setup over TCP: settings (36), quantiser
//                                   table (50), physics (86), own player (23),
//                                   new world (22)
//   ready (ordered 51)      ->      acknowledged (the stream layer does it)
//   enter Ready (TCP 57)    ->      nothing; the client is in game
//   ticket request (FE QXRC 0) ->   a reconnect ticket (FE QXRC 1)
//
// Besides it answers the client's pings, acknowledges its ordered records and
// reassembles its editor chunks.
//
// It checks what the protocol fixes on the wire and throws std::runtime_error
// from Pump on a difference, which fails the test: the hello first with its
// value, then the capability message; only known capability names with their
// numbers, the portable physics pair after the quantiser table; the UDP link
// after the hello with the session key; the login request after the link, the
// stream setup after the login, the ready message after the world setup and
// enter Ready after the ready message.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/connection_settings.h"
#include "net/incoming_streams.h"
#include "net/ordered_sender.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"
#include "scripted_transport.h"

namespace quarrix::test {

using Bytes = std::vector<std::uint8_t>;

// The server's end of the wire.
class GameServerLink {
public:
    virtual ~GameServerLink() = default;
    // True while a client's stream is up; takes a waiting client when none is.
    // A client that arrives after the last one left counts as a new client.
    virtual bool AcceptClient() = 0;
    // The bytes that arrived on the client's stream (empty when none);
    // nothing once the client ended it.
    virtual std::optional<Bytes> ReceiveTcp() = 0;
    // The next datagram from the client, if one is waiting.
    virtual std::optional<Bytes> ReceiveDatagram() = 0;
    virtual void SendTcp(std::span<const std::uint8_t> bytes) = 0;
    virtual void SendDatagram(std::span<const std::uint8_t> datagram) = 0;
    // Ends the client's stream in order: its next read sees the stream closed.
    virtual void CloseClient() = 0;
    virtual std::uint16_t UdpPort() const = 0;
    // Settings with which a client reaches this link.
    virtual client::net::ConnectionSettings ClientSettings() const = 0;
};

// Real sockets on 127.0.0.1, ports chosen by the system.
std::unique_ptr<GameServerLink> MakeLoopbackLink();
// The other end of the scripted transport: what the client's transports send
// is read from the script, and replies are queued into it.
std::unique_ptr<GameServerLink> MakeScriptedLink(std::shared_ptr<TransportScript> script);

enum class ServerPhase {
    WaitingForClient,
    WaitingForHello,
    LinkingUdp,
    WaitingForLogin,
    SettingUpStreams,  // logged in, waiting for the stream setup
    WaitingForReady,
    WaitingForEnterReady,
    InGame,
    ClientGone,  // the client ended its stream or the server dropped it
};

enum class ClientEvent { Hello, UdpLink, LoginRequest, StreamSetup, Ready, EnterReady, TicketRequest };

// How the server sends one message.
enum class Carrier {
    Tcp,       // one TCP frame
    Datagram,  // one datagram of its own (unreliable)
    Ordered,   // a reliable record of an ordered stream the stream table configures
};

struct ServerSend {
    Carrier carrier = Carrier::Tcp;
    Bytes message;  // opcode byte first
};

inline ServerSend OverTcp(Bytes message) {
    return {Carrier::Tcp, std::move(message)};
}
inline ServerSend OverUdp(Bytes message) {
    return {Carrier::Datagram, std::move(message)};
}
inline ServerSend Ordered(Bytes message) {
    return {Carrier::Ordered, std::move(message)};
}

// Opcodes the default stream table makes ordered (one group) for SendOrdered:
// chat (31), server text (17), player info (26), player removed (27).
inline constexpr std::uint8_t kScriptOrderedOpcodes[] = {31, 17, 26, 27};

struct GameServerScript {
    std::string session_key = "test-session-key";
    // The UDP port of the hello; none: the server's own.
    std::optional<std::uint16_t> announced_udp_port;
    // The status code answered to each login request in turn; the last repeats.
    std::vector<std::uint8_t> login_answers{8};
    server::protocol::StreamTable stream_table;  // as built: kScriptOrderedOpcodes ordered
    // The world setup.
    server::protocol::SessionSettings settings;
    server::protocol::QuantizerTable quantizers;     // as built: the default table
    server::protocol::PhysicsSessionRecord physics;  // as built: the built-in physics, 40 ms ticks
    bool send_physics = true;                        // a server for a session mod sends no physics record
    server::protocol::OwnPlayer own_player{7, false};
    server::protocol::NewWorld world{"melee", 6, 6, 1.0f};
    // What a ticket request is answered with (24 characters).
    std::string reconnect_ticket;  // as built: the prefix and 22 characters
    // A session for a session provider that takes the packets over (see
    // relay_session_script.h): pings answered with their one value only, and
    // the value the enter-Ready message must carry.
    bool short_pings = false;
    std::optional<std::uint32_t> enter_ready_value;
    // In place of the default reply to an event, and after the (default or
    // replaced) reply.
    std::map<ClientEvent, std::vector<ServerSend>> replace_reply;
    std::map<ClientEvent, std::vector<ServerSend>> after_reply;

    GameServerScript();
};

// One message from the client, as the server took it apart.
enum class ClientRoute {
    Tcp,       // one TCP frame's payload
    Datagram,  // an unreliable message out of a datagram
    Ordered,   // a released ordered record (opcode byte and body)
};

struct ClientMessage {
    ClientRoute route = ClientRoute::Tcp;
    Bytes bytes;
};

// A login request as the server read it. Tests only: it holds the password.
struct LoginRequestRecord {
    std::uint32_t mode = 0;
    std::string handle;
    std::string password;
};

// A control-state datagram (opcode 9 or 10, bare or inside the wrapper) read
// back with the quantisers of the script.
struct ClientControls {
    bool wrapped = false;
    std::uint32_t own_vehicle_id = 0;  // wrapper fields, when wrapped
    std::uint32_t target_word = 0;
    std::uint32_t wrapper_sequence = 0;
    bool full = false;  // opcode 9
    std::uint32_t sequence = 0;
    // (field, value) in message order; switches read 0 or 1.
    std::vector<std::pair<std::uint32_t, float>> fields;
};
// Throws std::runtime_error when the bytes are not a control datagram.
ClientControls ReadClientControls(std::span<const std::uint8_t> datagram,
                                  const server::protocol::QuantizerTable& quantizers);

class TestGameServer {
public:
    explicit TestGameServer(std::unique_ptr<GameServerLink> link, GameServerScript script = {});
    ~TestGameServer();
    TestGameServer(const TestGameServer&) = delete;
    TestGameServer& operator=(const TestGameServer&) = delete;

    // Takes everything that has arrived, answers it, and sends the ordered
    // records due at nowMs (the server's clock for retransmissions).
    void Pump(std::uint64_t nowMs);

    ServerPhase Phase() const { return phase_; }
    client::net::ConnectionSettings ClientSettings() const { return link_->ClientSettings(); }
    std::uint16_t UdpPort() const { return link_->UdpPort(); }
    GameServerScript& Script() { return script_; }
    // The current (or last) client has entered the game.
    bool ReachedGame() const { return reached_game_; }
    // Clients accepted so far (a reconnect makes the second).
    std::uint32_t ClientCount() const { return clients_; }

    // --- Sending to the client (opcode byte first).
    void SendTcp(std::span<const std::uint8_t> message);
    void SendDatagram(std::span<const std::uint8_t> datagram);
    // Needs the opcode in an ordered group of the script's stream table; goes
    // out at the next Pump.
    void SendOrdered(std::span<const std::uint8_t> message);
    void Send(const ServerSend& send);
    // World scripting: an entity update or the own spawn, written with the
    // script's quantisers and settings, as one datagram.
    void SendUpdate(const server::protocol::Update& update);
    void SendOwnSpawn(const server::protocol::OwnSpawn& spawn);
    // An extension control: the reconnect ticket, the restart notice.
    void SendReconnectTicket(const std::string& ticket);
    void SendRestartNotice();
    // A map-editor payload in chunks of at most chunkBytes.
    void SendEditorPayload(const std::string& payload, std::size_t chunkBytes = 8000);
    // Ends the client's stream; the phase becomes ClientGone.
    void DropClient();

    // --- What the client sent, in arrival order since the last client arrived.
    const std::vector<ClientMessage>& Received() const { return received_; }
    // Those with the opcode (first byte), in order.
    std::vector<ClientMessage> ReceivedWith(std::uint8_t opcode) const;
    const std::vector<LoginRequestRecord>& LoginRequests() const { return logins_; }
    // Control-state datagrams, read with the script's quantisers.
    std::vector<ClientControls> Controls() const;
    std::vector<std::string> TakeEditorPayloads();
    // Datagrams of the client that the server could not walk.
    std::uint32_t MalformedDatagrams() const { return malformed_; }

private:
    class Walker;

    void StartClient();
    void TakeTcp(const Bytes& bytes);
    void TakeDatagram(const Bytes& datagram);
    void OnTcpFrame(const Bytes& payload);
    void OnClientMessage(ClientRoute route, std::span<const std::uint8_t> message);
    void OnCapability(const Bytes& payload);
    void Reply(ClientEvent event, const std::vector<ServerSend>& defaults);
    void SendWorldSetup();

    std::unique_ptr<GameServerLink> link_;
    GameServerScript script_;
    ServerPhase phase_ = ServerPhase::WaitingForClient;
    std::uint32_t clients_ = 0;
    std::uint64_t now_ms_ = 0;

    // Per client.
    Bytes tcp_buffer_;
    client::net::IncomingStreams client_streams_;  // configured by the client's stream setup
    bool streams_configured_ = false;
    client::net::OrderedSender ordered_;
    std::size_t login_count_ = 0;
    bool reached_game_ = false;
    bool world_sent_ = false;
    std::string editor_buffer_;
    std::vector<std::string> editor_payloads_;
    std::vector<ClientMessage> received_;
    std::vector<LoginRequestRecord> logins_;
    std::uint32_t malformed_ = 0;
    std::vector<std::string> capabilities_;  // names in the order announced
    bool udp_link_confirmed_ = false;
    bool logged_in_ = false;       // a login request was answered with status 8
    bool ready_received_ = false;  // since the last enter Ready
};

}  // namespace quarrix::test
