/*
 * A scripted game server for tests that serves one client at a time through a link: either a
 * loopback peer or an in-memory TransportScript. It reassembles the client's TCP frames, walks its
 * datagrams through the client's incoming streams, checks each step of the handshake and answers
 * with packets from the server message writers. Pump drives everything. It accepts a client,
 * drains TCP, handles datagrams and then sends the ordered records that are due. The phase moves
 * from WaitingForHello through LinkingUdp, WaitingForLogin, SettingUpStreams, WaitingForReady and
 * WaitingForEnterReady to InGame, and Violation throws when the client skips a step. Replies go
 * through Reply, where the script may replace or extend the default sends for each event.
 * Everything received is recorded for later inspection.
 */
#include "test_game_server.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <utility>

#include "loopback_peer.h"
#include "net/datagram_walk.h"
#include "net/extension_controls.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/codec_error.h"
#include "physics/support_jets.h"
#include "physics/vehicle_parameters.h"
#include "server_message_writer.h"

namespace quarrix::test {
namespace {

namespace protocol = server::protocol;
using protocol::BitReader;

// Reported as the UDP port by the scripted link, which has no socket. The client sees it through
// the kind 1 server hello unless the script sets announced_udp_port.
constexpr std::uint16_t kScriptedUdpPort = 2628;

// Opcodes of the client's messages that the server answers.
constexpr std::uint8_t kStreamControl = 2;
constexpr std::uint8_t kStreamSetup = 3;
constexpr std::uint8_t kFullControls = 9;
constexpr std::uint8_t kChangedControls = 10;
constexpr std::uint8_t kPing = 11;
constexpr std::uint8_t kPingAnswer = 12;
constexpr std::uint8_t kHello = 19;
constexpr std::uint8_t kLoginRequest = 33;
constexpr std::uint8_t kReady = 51;
constexpr std::uint8_t kEnterReady = 57;
constexpr std::uint8_t kUdpLinkConfirmed = 77;
constexpr std::uint8_t kCapability = 84;
// The login status that means acceptance. It is the answer when the script lists none, and it is
// the only code that moves the phase on.
constexpr std::uint8_t kLoggedIn = 8;

// What the client must send first on its stream: the hello of kind 0 with the
// protocol value 20105 (0x4E89).
constexpr std::uint8_t kReadyMessage[] = {kReady, 0, 0, 0, 1};
constexpr std::uint8_t kClientHello[] = {kHello, 0, 0x00, 0x00, 0x4E, 0x89};

// The capabilities a client may announce, with the number each carries.
struct KnownCapability {
    const char* name;
    std::uint32_t number;
};
// OnCapability relies on this order. Index 0 has no timing rule of its own, indexes 1 and 2 need
// the world setup already sent, and index 2 must directly follow index 1.
constexpr KnownCapability kCapabilities[] = {
    {"want_voice_data", 0}, {"portable_physics_v2", 1}, {"portable_physics_v1", 1}};

// Throws instead of recording, so a protocol break aborts the Pump call that saw it and fails the
// test there.
[[noreturn]] void Violation(const std::string& what) {
    throw std::runtime_error("test game server: the client broke the protocol: " + what);
}

// The extension tags, spelled out here as the server writes them.
constexpr std::uint8_t kReconnectTag[] = {0xFE, 'Q', 'X', 'R', 'C'};
constexpr std::uint8_t kEditorTag[] = {0xFE, 'Q', 'X', 'E', '1'};
constexpr std::uint8_t kControlWrapperTag[] = {0xFE, 'Q', 'X', 'A', '1'};
// Five tag bytes plus three little-endian 32-bit words at offsets 5, 9 and 13 make 17. The control
// message starts right after them.
constexpr std::size_t kWrapperBytes = 17;

// A shorter input never matches, so the comparison cannot run past its end.
bool Begins(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tag) {
    return bytes.size() >= tag.size() && std::equal(tag.begin(), tag.end(), bytes.begin());
}

// Takes the first four bytes, least significant first, and the caller must supply at least four.
// For example, 01 02 00 00 gives 0x0201.
std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The client's stream setup has the layout of the server's stream table:
// value, 0, groups (name, opcodes), then (opcode, mode) pairs, 32 bits each.
protocol::StreamTable ReadStreamSetup(std::span<const std::uint8_t> message) {
    // The reader starts after the opcode byte, as it does for every client message read here.
    BitReader reader(message, 1);
    protocol::StreamTable table;
    table.first_value = reader.Read(32);
    table.second_value = reader.Read(32);
    const std::uint32_t groups = reader.Read(32);
    // Each loop stops at 87 entries even if the client's count is larger. Group names are read and
    // dropped because the table keeps only opcodes.
    for (std::uint32_t g = 0; g < groups && g < 87; ++g) {
        reader.ReadString();
        auto& opcodes = table.groups.emplace_back();
        const std::uint32_t count = reader.Read(32);
        for (std::uint32_t i = 0; i < count && i < 87; ++i) opcodes.push_back(reader.Read(32));
    }
    const std::uint32_t modes = reader.Read(32);
    for (std::uint32_t i = 0; i < modes && i < 87; ++i) {
        const auto opcode = static_cast<std::uint8_t>(reader.Read(32));
        const auto mode = static_cast<std::uint8_t>(reader.Read(32));
        table.modes.push_back({opcode, mode});
    }
    return table;
}

// The big-endian length counts its own two bytes plus the payload, so a 4-byte payload gets the
// header 00 06. TakeTcp reads the client's frames the same way.
Bytes Frame(std::span<const std::uint8_t> payload) {
    const std::size_t length = payload.size() + 2;
    Bytes frame{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// The field number decides how many bits follow. Field 5 uses quantiser entry 10, fields 1, 2, 3,
// 6 and 7 use entry 11, and any other field is one bit returned as 0.0 or 1.0.
float ReadControlField(BitReader& reader, const protocol::QuantizerTable& quantizers, std::uint32_t field) {
    switch (field) {
        case 5:
            return reader.ReadQuantized(quantizers[10]);
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
            return reader.ReadQuantized(quantizers[11]);
        default:
            return static_cast<float>(reader.Read(1));
    }
}

// --- Links

class LoopbackLink final : public GameServerLink {
public:
    // Polls without waiting. Once a client is accepted it stays current until CloseClient.
    bool AcceptClient() override {
        if (!client_) client_ = peer_.Accept(std::chrono::milliseconds(0));
        return client_;
    }
    // An empty optional from the peer is taken as the end of the connection, so the link closes
    // its side too and Pump then marks the client gone. Empty bytes only mean nothing arrived.
    std::optional<Bytes> ReceiveTcp() override {
        if (!client_) return std::nullopt;
        std::optional<Bytes> bytes = peer_.ReceiveTcpAvailable(std::chrono::milliseconds(0));
        if (!bytes) CloseClient();
        return bytes;
    }
    std::optional<Bytes> ReceiveDatagram() override { return peer_.ReceiveDatagram(std::chrono::milliseconds(0)); }
    void SendTcp(std::span<const std::uint8_t> bytes) override {
        // A failed send throws, so a broken connection stops the test instead of silently losing a
        // reply.
        if (!peer_.SendTcp(bytes)) throw std::runtime_error("test game server: TCP send failed");
    }
    void SendDatagram(std::span<const std::uint8_t> datagram) override { peer_.SendDatagram(datagram); }
    void CloseClient() override {
        peer_.CloseClient();
        client_ = false;
    }
    std::uint16_t UdpPort() const override { return peer_.UdpPort(); }
    client::net::ConnectionSettings ClientSettings() const override { return peer_.Settings(); }

private:
    LoopbackPeer peer_;
    bool client_ = false;
};

// Plays the server side of a TransportScript in memory: it takes the client's sends from the
// script and pushes the server's sends into it.
class ScriptedLink final : public GameServerLink {
public:
    explicit ScriptedLink(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {}

    bool AcceptClient() override {
        if (client_) return true;
        // A client is accepted only when the transport is connected, has been opened again since
        // the last accept and is not already closed. Accepting clears close_after_incoming and any
        // datagrams left from the previous connection.
        if (!script_->tcp_connected || script_->open_count == accepted_open_count_ || ClientClosed()) return false;
        client_ = true;
        accepted_open_count_ = script_->open_count;
        script_->close_after_incoming = false;
        datagrams_.clear();
        return true;
    }
    std::optional<Bytes> ReceiveTcp() override {
        if (!client_) return std::nullopt;
        Bytes bytes = script_->TakeTcpSent();
        // An empty take means nothing is pending while the transport is open, but it means the
        // connection ended once the transport has been closed.
        if (bytes.empty() && ClientClosed()) {
            client_ = false;
            return std::nullopt;
        }
        return bytes;
    }
    std::optional<Bytes> ReceiveDatagram() override {
        // All pending client datagrams move into a local queue, so each call returns one of them
        // in sending order.
        for (Bytes& datagram : script_->TakeUdpSent()) datagrams_.push_back(std::move(datagram));
        if (datagrams_.empty()) return std::nullopt;
        Bytes datagram = std::move(datagrams_.front());
        datagrams_.pop_front();
        return datagram;
    }
    void SendTcp(std::span<const std::uint8_t> bytes) override { script_->PushTcp(bytes); }
    void SendDatagram(std::span<const std::uint8_t> datagram) override { script_->PushDatagram(datagram); }
    void CloseClient() override {
        // Closing is left to the script: it is only flagged through close_after_incoming, and this
        // side drops the client at once.
        script_->close_after_incoming = true;
        client_ = false;
    }
    std::uint16_t UdpPort() const override { return kScriptedUdpPort; }
    client::net::ConnectionSettings ClientSettings() const override { return {}; }

private:
    // The client's current transport is closed (every Open has its Close).
    bool ClientClosed() const { return script_->close_count >= script_->open_count; }

    std::shared_ptr<TransportScript> script_;
    bool client_ = false;
    std::uint32_t accepted_open_count_ = 0;
    std::deque<Bytes> datagrams_;
};

}  // namespace

std::unique_ptr<GameServerLink> MakeLoopbackLink() {
    return std::make_unique<LoopbackLink>();
}

std::unique_ptr<GameServerLink> MakeScriptedLink(std::shared_ptr<TransportScript> script) {
    return std::make_unique<ScriptedLink>(std::move(script));
}

GameServerScript::GameServerScript() : quantizers(protocol::DefaultQuantizerTable()) {
    stream_table.groups.emplace_back(std::begin(kScriptOrderedOpcodes), std::end(kScriptOrderedOpcodes));
    for (const std::uint8_t opcode : kScriptOrderedOpcodes) stream_table.modes.push_back({opcode, 3});
    physics.tick_ms = 40;
    physics.defaults = physics::BuiltInVehicleDefaults();
    const physics::SupportJetSet sets[] = {physics::SupportJetsTank1(), physics::SupportJetsTank2(),
                                           physics::SupportJetsScout1(), physics::SupportJetsScout2()};
    // Slot i takes jet i % 4 of set i / 4. For example, slot 9 is jet 1 of the third set, the
    // first scout set.
    for (std::size_t i = 0; i < physics.support_jets.size(); ++i) physics.support_jets[i] = sets[i / 4][i % 4];
    reconnect_ticket = std::string(client::net::kReconnectTicketPrefix) + "abcdefghij-KLMNOPQRS_09";
    // resize cuts a longer string or pads it with zero bytes, so the ticket has exactly
    // kReconnectTicketLength characters.
    reconnect_ticket.resize(client::net::kReconnectTicketLength);
}

// Decodes one control datagram, bare or behind the wrapper, into its sequence and its (field,
// value) pairs. Any other opcode throws.
ClientControls ReadClientControls(std::span<const std::uint8_t> datagram, const protocol::QuantizerTable& quantizers) {
    ClientControls controls;
    std::span<const std::uint8_t> message = datagram;
    if (Begins(datagram, kControlWrapperTag)) {
        // A wrapper must be followed by at least one byte so there is a control opcode to check.
        if (datagram.size() <= kWrapperBytes) throw std::runtime_error("control wrapper without a message");
        controls.wrapped = true;
        controls.own_vehicle_id = LittleEndian32(datagram.subspan(5));
        controls.target_word = LittleEndian32(datagram.subspan(9));
        controls.wrapper_sequence = LittleEndian32(datagram.subspan(13));
        message = datagram.subspan(kWrapperBytes);
    }
    if (message.empty() || (message[0] != kFullControls && message[0] != kChangedControls)) {
        throw std::runtime_error("not a control datagram");
    }
    BitReader reader(message, 1);
    controls.full = message[0] == kFullControls;
    if (controls.full) {
        // The full form carries fields 1 to 21 in order without field numbers. The 32-bit word
        // after the sequence is skipped.
        controls.sequence = reader.Read(32);
        reader.Read(32);
        for (std::uint32_t field = 1; field <= 21; ++field) {
            controls.fields.emplace_back(field, ReadControlField(reader, quantizers, field));
        }
    } else {
        // The changed form starts with an 8-bit count, before the sequence and the skipped word.
        const std::uint32_t count = reader.Read(8);
        controls.sequence = reader.Read(32);
        reader.Read(32);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each changed field is numbered with a prefix as wide as quantiser entry 15's
            // prefix_bits, and its value follows.
            const std::uint32_t field = reader.Read(quantizers[15].prefix_bits);
            controls.fields.emplace_back(field, ReadControlField(reader, quantizers, field));
        }
    }
    // The whole message must be consumed.
    reader.ExpectEnd();
    return controls;
}

// Hands the server what the stream layer takes out of a client datagram.
class TestGameServer::Walker final : public client::net::DatagramWalkHandler {
public:
    explicit Walker(TestGameServer& server) : server_(server) {}
    // Acknowledgements produced by the stream layer go straight back over UDP.
    void SendAcknowledgement(Bytes acknowledgement) override { server_.link_->SendDatagram(acknowledgement); }
    void HandleMessage(std::span<const std::uint8_t> message) override {
        // Messages on any stream whose mode is not Unreliable are recorded as Ordered and the rest
        // as Datagram. OnClientMessage branches on this route.
        const bool ordered = server_.client_streams_.ModeOf(message[0]) != client::net::StreamMode::Unreliable;
        server_.OnClientMessage(ordered ? ClientRoute::Ordered : ClientRoute::Datagram, message);
    }
    void StreamMarker(std::uint8_t) override {}

private:
    TestGameServer& server_;
};

TestGameServer::TestGameServer(std::unique_ptr<GameServerLink> link, GameServerScript script)
    : link_(std::move(link)), script_(std::move(script)) {}

TestGameServer::~TestGameServer() = default;

// Resets every per-connection field, so a reconnecting client starts again from the hello with
// fresh streams, ordered sender and records. clients_ counts the connections.
void TestGameServer::StartClient() {
    ++clients_;
    phase_ = ServerPhase::WaitingForHello;
    tcp_buffer_.clear();
    client_streams_ = client::net::IncomingStreams();
    streams_configured_ = false;
    ordered_ = client::net::OrderedSender();
    login_count_ = 0;
    reached_game_ = false;
    world_sent_ = false;
    editor_buffer_.clear();
    editor_payloads_.clear();
    received_.clear();
    logins_.clear();
    malformed_ = 0;
    capabilities_.clear();
    udp_link_confirmed_ = false;
    logged_in_ = false;
    ready_received_ = false;
}

void TestGameServer::Pump(std::uint64_t nowMs) {
    now_ms_ = nowMs;
    // A new client is taken only while none is connected. Until AcceptClient succeeds, Pump does
    // nothing else.
    if (phase_ == ServerPhase::WaitingForClient || phase_ == ServerPhase::ClientGone) {
        if (!link_->AcceptClient()) return;
        StartClient();
    }
    for (;;) {
        const std::optional<Bytes> bytes = link_->ReceiveTcp();
        if (!bytes) {
            phase_ = ServerPhase::ClientGone;
            return;
        }
        // Empty bytes mean nothing more is pending on TCP for now, while a missing value above
        // means the client is gone.
        if (bytes->empty()) break;
        TakeTcp(*bytes);
        // Stops if handling a frame left the client gone.
        if (phase_ == ServerPhase::ClientGone) return;
    }
    while (const std::optional<Bytes> datagram = link_->ReceiveDatagram()) TakeDatagram(*datagram);
    // Each record that ordered_.Tick reports for now_ms_ goes out as its own datagram.
    for (const Bytes& record : ordered_.Tick(now_ms_)) link_->SendDatagram(record);
}

// Frames may arrive split or several to a read, so bytes accumulate and whole frames are cut off
// the front. For example, the buffer 00 05 13 00 00 00 yields the payload 13 00 00 and keeps the
// last 00.
void TestGameServer::TakeTcp(const Bytes& bytes) {
    tcp_buffer_.insert(tcp_buffer_.end(), bytes.begin(), bytes.end());
    while (tcp_buffer_.size() >= 2) {
        const std::size_t length = std::size_t{tcp_buffer_[0]} << 8 | tcp_buffer_[1];
        // The length counts its own two bytes, so a value under 3 would leave no opcode byte.
        if (length < 3)
            throw std::runtime_error("test game server: the client sent a frame of length " + std::to_string(length));
        if (tcp_buffer_.size() < length) return;
        const Bytes payload(tcp_buffer_.begin() + 2, tcp_buffer_.begin() + static_cast<std::ptrdiff_t>(length));
        tcp_buffer_.erase(tcp_buffer_.begin(), tcp_buffer_.begin() + static_cast<std::ptrdiff_t>(length));
        OnTcpFrame(payload);
    }
}

// A datagram the stream layer cannot decode only increments malformed_ rather than failing the
// test.
void TestGameServer::TakeDatagram(const Bytes& datagram) {
    Walker walker(*this);
    try {
        client::net::WalkDatagram(client_streams_, datagram, walker);
    } catch (const protocol::DecodeError&) {
        ++malformed_;
    }
}

void TestGameServer::OnTcpFrame(const Bytes& payload) {
    // Every frame is recorded before any check. Reconnect and editor frames are handled outside
    // the handshake checks below.
    received_.push_back({ClientRoute::Tcp, payload});
    if (Begins(payload, kReconnectTag)) {
        // Only the 6-byte request (tag plus request code) is answered, with the tag, the grant
        // code and the script's ticket. Other reconnect frames are ignored.
        if (payload.size() == 6 && payload[5] == client::net::kReconnectTicketRequest) {
            Bytes grant(std::begin(kReconnectTag), std::end(kReconnectTag));
            grant.push_back(client::net::kReconnectTicketGrant);
            grant.insert(grant.end(), script_.reconnect_ticket.begin(), script_.reconnect_ticket.end());
            Reply(ClientEvent::TicketRequest, {OverTcp(std::move(grant))});
        }
        return;
    }
    if (Begins(payload, kEditorTag) && payload.size() >= 6) {
        // Editor chunks add everything after their 6-byte header. A flag byte of 1 completes the
        // payload and leaves the buffer empty for the next one.
        editor_buffer_.append(payload.begin() + 6, payload.end());
        if (payload[5] == 1) editor_payloads_.push_back(std::exchange(editor_buffer_, {}));
        return;
    }
    // Before the hello, the first frame must equal kClientHello exactly. Right after the hello,
    // the next frame must be a capability.
    if (phase_ == ServerPhase::WaitingForHello) {
        if (!std::equal(payload.begin(), payload.end(), std::begin(kClientHello), std::end(kClientHello))) {
            Violation("its first frame is not the hello 19/0 with the value 20105");
        }
    } else if (phase_ == ServerPhase::LinkingUdp && capabilities_.empty() && payload[0] != kCapability) {
        Violation("the capability message does not follow the hello");
    }
    if (payload[0] == kCapability) {
        OnCapability(payload);
        return;
    }
    // A kind 0 hello is answered with a kind 2 hello carrying the session key and a kind 1 hello
    // carrying the UDP port. The phase advances only from WaitingForHello, so a repeated hello is
    // answered again without moving the phase back.
    if (payload[0] == kHello && payload.size() >= 2 && payload[1] == 0) {
        if (phase_ == ServerPhase::WaitingForHello) phase_ = ServerPhase::LinkingUdp;
        protocol::ServerHello key;
        key.kind = 2;
        key.session_key = script_.session_key;
        protocol::ServerHello port;
        port.kind = 1;
        port.port = script_.announced_udp_port.value_or(link_->UdpPort());
        Reply(ClientEvent::Hello, {OverTcp(WriteServerMessage(key)), OverTcp(WriteServerMessage(port))});
    } else if (payload[0] == kLoginRequest) {
        // A login needs the UDP link first. Its mode must be 1 to 3, followed by the handle and
        // password strings.
        if (!udp_link_confirmed_) Violation("a login request before the UDP link was confirmed");
        BitReader reader(payload, 1);
        LoginRequestRecord login;
        login.mode = reader.Read(8);
        if (login.mode < 1 || login.mode > 3) Violation("login request mode " + std::to_string(login.mode));
        login.handle = reader.ReadString();
        login.password = reader.ReadString();
        logins_.push_back(std::move(login));
        const std::vector<std::uint8_t>& answers = script_.login_answers;
        // Answers are used in turn and the last one repeats. With {5, 8}, the first login gets 5
        // and every later one gets 8; with none, every login gets kLoggedIn.
        const std::uint8_t code = answers.empty() ? kLoggedIn : answers[std::min(login_count_, answers.size() - 1)];
        ++login_count_;
        std::vector<ServerSend> reply{OverTcp(WriteServerMessage(protocol::LoginStatus{true, code}))};
        // Only acceptance sets logged_in_ and also sends the kind 3 hello over UDP.
        if (code == kLoggedIn) {
            logged_in_ = true;
            phase_ = ServerPhase::SettingUpStreams;
            protocol::ServerHello accepted;
            accepted.kind = 3;
            reply.push_back(OverUdp(WriteServerMessage(accepted)));
        }
        Reply(ClientEvent::LoginRequest, reply);
    } else if (payload[0] == kEnterReady) {
        // Each ready message allows one enter Ready. When the script sets a value, the 32-bit
        // field must equal it.
        if (!ready_received_) Violation("enter Ready before the ready message");
        if (script_.enter_ready_value) {
            BitReader reader(payload, 1);
            if (reader.Read(32) != *script_.enter_ready_value) Violation("enter Ready with another value");
        }
        // Clearing the flag means a second enter Ready needs a new ready message.
        ready_received_ = false;
        phase_ = ServerPhase::InGame;
        reached_game_ = true;
        Reply(ClientEvent::EnterReady, {});
    }
}

void TestGameServer::OnClientMessage(ClientRoute route, std::span<const std::uint8_t> message) {
    received_.push_back({route, Bytes(message.begin(), message.end())});
    // On ordered streams only the ready message is checked. Everything else is dispatched by
    // opcode from plain datagrams.
    if (route == ClientRoute::Ordered) {
        if (message[0] == kReady) {
            if (!world_sent_) Violation("the ready message before the world setup");
            // The ready message must equal kReadyMessage: its opcode, then a 32-bit value of 1.
            if (!std::equal(message.begin(), message.end(), std::begin(kReadyMessage), std::end(kReadyMessage))) {
                Violation("the ready message does not carry the value 1");
            }
            ready_received_ = true;
            phase_ = ServerPhase::WaitingForEnterReady;
            Reply(ClientEvent::Ready, {});
        }
        return;
    }
    switch (message[0]) {
        case kHello: {
            // The kind 1 UDP hello confirms the link. It must follow the TCP hello and a
            // capability, and it must carry the session key handed out in the kind 2 hello.
            if (phase_ == ServerPhase::WaitingForHello) Violation("a UDP link before the hello");
            if (capabilities_.empty()) Violation("a UDP link before the capability message");
            BitReader reader(message, 1);
            if (reader.Read(8) != 1) Violation("a UDP hello of another kind than the link");
            if (reader.ReadString() != script_.session_key) Violation("a UDP link with another session key");
            udp_link_confirmed_ = true;
            if (phase_ == ServerPhase::LinkingUdp) phase_ = ServerPhase::WaitingForLogin;
            Reply(ClientEvent::UdpLink, {OverUdp({kUdpLinkConfirmed})});
            break;
        }
        case kStreamSetup: {
            if (!logged_in_) Violation("a stream setup request before the login was accepted");
            // The client's stream table is taken from its first setup only. Every setup gets the
            // server's table back.
            if (!streams_configured_) {
                client_streams_ = client::net::IncomingStreams::FromTable(ReadStreamSetup(message));
                streams_configured_ = true;
            }
            std::vector<ServerSend> reply{OverUdp(WriteServerMessage(script_.stream_table))};
            // The first setup also sends the world setup over TCP in this order: settings,
            // quantisers, physics if enabled, own player and world.
            if (!world_sent_) {
                world_sent_ = true;
                phase_ = ServerPhase::WaitingForReady;
                reply.push_back(OverTcp(WriteServerMessage(script_.settings)));
                reply.push_back(OverTcp(WriteServerMessage(script_.quantizers)));
                if (script_.send_physics) reply.push_back(OverTcp(WriteServerMessage(script_.physics)));
                reply.push_back(OverTcp(WriteServerMessage(script_.own_player)));
                reply.push_back(OverTcp(WriteServerMessage(script_.world)));
            }
            Reply(ClientEvent::StreamSetup, reply);
            break;
        }
        case kStreamControl:
            // Only a 5-byte control with 1 in its second byte is an acknowledgement: a stream
            // byte, then a big-endian 16-bit number. For example, 02 01 03 01 2C acknowledges 300
            // on stream 3.
            if (message.size() == 5 && message[1] == 1) {
                ordered_.Acknowledge(message[2], static_cast<std::uint16_t>(message[3] << 8 | message[4]), now_ms_);
            }
            break;
        case kPing: {
            BitReader reader(message, 1);
            const std::uint32_t sent = reader.Read(32);
            // Pings are answered at once, bypassing Reply. The answer is either the short 5-byte
            // form with the value big-endian or the writer's form with a second value of 0.
            if (script_.short_pings) {
                link_->SendDatagram(Bytes{kPingAnswer, static_cast<std::uint8_t>(sent >> 24),
                                          static_cast<std::uint8_t>(sent >> 16), static_cast<std::uint8_t>(sent >> 8),
                                          static_cast<std::uint8_t>(sent)});
            } else {
                link_->SendDatagram(WriteServerMessage(protocol::PingMessage{sent, 0}, kPingAnswer));
            }
            break;
        }
        default:
            break;
    }
}

// A capability is a name, a value string that must be empty, and a 32-bit number that must match
// the kCapabilities entry.
void TestGameServer::OnCapability(const Bytes& payload) {
    BitReader reader(payload, 1);
    const std::string name = reader.ReadString();
    const std::string value = reader.ReadString();
    const std::uint32_t number = reader.Read(32);
    reader.ExpectEnd();
    const auto known = std::find_if(std::begin(kCapabilities), std::end(kCapabilities),
                                    [&](const KnownCapability& c) { return name == c.name; });
    if (known == std::end(kCapabilities)) Violation("an unknown capability \"" + name + "\"");
    if (!value.empty() || number != known->number) Violation("capability \"" + name + "\" with another value");
    // The portable physics pair answers the quantiser table, v2 first.
    const std::size_t index = static_cast<std::size_t>(known - std::begin(kCapabilities));
    if (index > 0 && !world_sent_) Violation("capability \"" + name + "\" before the quantiser table");
    // v1 is accepted only when the capability recorded just before it is v2.
    if (index == 2 && (capabilities_.empty() || capabilities_.back() != kCapabilities[1].name)) {
        Violation("portable_physics_v1 without portable_physics_v2 just before it");
    }
    capabilities_.push_back(name);
}

// The script's replace_reply for the event, if present, is sent instead of the defaults, so an
// empty list silences the reply. The after_reply sends follow in either case.
void TestGameServer::Reply(ClientEvent event, const std::vector<ServerSend>& defaults) {
    const auto replaced = script_.replace_reply.find(event);
    for (const ServerSend& send : replaced != script_.replace_reply.end() ? replaced->second : defaults) Send(send);
    const auto after = script_.after_reply.find(event);
    if (after == script_.after_reply.end()) return;
    for (const ServerSend& send : after->second) Send(send);
}

void TestGameServer::SendTcp(std::span<const std::uint8_t> message) {
    // Frame adds the two-byte length the client expects before each TCP message.
    link_->SendTcp(Frame(message));
}

void TestGameServer::SendDatagram(std::span<const std::uint8_t> datagram) {
    link_->SendDatagram(datagram);
}

void TestGameServer::SendOrdered(std::span<const std::uint8_t> message) {
    // Ordered messages are only queued here. They leave as datagrams when Pump calls
    // ordered_.Tick.
    ordered_.Enqueue(message);
}

void TestGameServer::Send(const ServerSend& send) {
    switch (send.carrier) {
        case Carrier::Tcp:
            SendTcp(send.message);
            break;
        case Carrier::Datagram:
            SendDatagram(send.message);
            break;
        case Carrier::Ordered:
            SendOrdered(send.message);
            break;
    }
}

void TestGameServer::SendUpdate(const protocol::Update& update) {
    // Uses the script's quantisers and settings, the same ones sent to the client in the world
    // setup.
    SendDatagram(WriteServerMessage(update, script_.quantizers, &script_.settings));
}

void TestGameServer::SendOwnSpawn(const protocol::OwnSpawn& spawn) {
    SendDatagram(WriteServerMessage(spawn, script_.quantizers, &script_.settings));
}

void TestGameServer::SendReconnectTicket(const std::string& ticket) {
    Bytes grant(std::begin(kReconnectTag), std::end(kReconnectTag));
    grant.push_back(client::net::kReconnectTicketGrant);
    grant.insert(grant.end(), ticket.begin(), ticket.end());
    SendTcp(grant);
}

void TestGameServer::SendRestartNotice() {
    Bytes notice(std::begin(kReconnectTag), std::end(kReconnectTag));
    notice.push_back(client::net::kReconnectServerRestarting);
    SendTcp(notice);
}

// Splits the payload into chunks of at most chunkBytes behind the editor tag, with the flag byte
// set to 1 only on the last chunk. For example, 10 bytes in chunks of 4 go out as 4, 4 and 2. The
// do-while sends one flagged chunk even for an empty payload.
void TestGameServer::SendEditorPayload(const std::string& payload, std::size_t chunkBytes) {
    std::size_t offset = 0;
    do {
        const std::size_t count = std::min(chunkBytes, payload.size() - offset);
        Bytes chunk(std::begin(kEditorTag), std::end(kEditorTag));
        chunk.push_back(offset + count == payload.size() ? 1 : 0);
        chunk.insert(chunk.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                     payload.begin() + static_cast<std::ptrdiff_t>(offset + count));
        SendTcp(chunk);
        offset += count;
    } while (offset < payload.size());
}

// Marking the client gone makes the next Pump wait for a new connection and restart it with
// StartClient.
void TestGameServer::DropClient() {
    link_->CloseClient();
    phase_ = ServerPhase::ClientGone;
}

// Matches on the first byte over every route, keeping arrival order.
std::vector<ClientMessage> TestGameServer::ReceivedWith(std::uint8_t opcode) const {
    std::vector<ClientMessage> matching;
    for (const ClientMessage& message : received_) {
        if (message.bytes[0] == opcode) matching.push_back(message);
    }
    return matching;
}

// Decodes only plain datagrams that are control messages or wrapped ones, using the script's
// quantisers. A malformed one throws from ReadClientControls.
std::vector<ClientControls> TestGameServer::Controls() const {
    std::vector<ClientControls> controls;
    for (const ClientMessage& message : received_) {
        if (message.route != ClientRoute::Datagram) continue;
        const std::uint8_t opcode = message.bytes[0];
        if (opcode == kFullControls || opcode == kChangedControls || Begins(message.bytes, kControlWrapperTag)) {
            controls.push_back(ReadClientControls(message.bytes, script_.quantizers));
        }
    }
    return controls;
}

// Hands over the completed payloads and empties the list, so each payload is returned once.
std::vector<std::string> TestGameServer::TakeEditorPayloads() {
    return std::exchange(editor_payloads_, {});
}

}  // namespace quarrix::test
