// The connection's protocol state machine: the pump step that Poll runs (TCP
// connect, hello, UDP link, login, stream setup, readiness, pings, receive
// time-out), the reactions to the server messages that move it, and the
// operations by which the session and the session mod take part.
//
// Messages the connection builds itself (widths in bits):
//
//   hello              19 | kind 0 (8) | 20105 (32)
//   UDP link           19 | kind 1 (8) | session key (string)
//   capability         84 | name (string) | value (string, empty) | number (32)
//   stream ctl reply    2 | kind 0 (8) | ms since the start (32)
//   ping               11 | ms since the start (32) | 0 (32)
//   ping answer        12 | the server ping's first value (32) | 0 (32)
//   ready              51 | 1 (32)                   ordered reliable record
//   enter Ready        57 | enter-ready value (32)

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/secure_wipe.h"
#include "net/connection.h"
#include "net/connection_impl.h"
#include "net/extension_controls.h"
#include "net/net_text.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/client_encoders.h"
#include "net/protocol/codec_error.h"
#include "physics/vehicle_parameters.h"

namespace quarrix::client::net {
namespace {

using server::protocol::BitWriter;
using server::protocol::MakePacket;
using Bytes = std::vector<std::uint8_t>;

// Opcodes of the messages in the table above. 77 is recognised by opcode alone in React.
constexpr std::uint8_t kStreamControlOpcode = 2;
constexpr std::uint8_t kPingOpcode = 11;
constexpr std::uint8_t kPingAnswerOpcode = 12;
constexpr std::uint8_t kHelloOpcode = 19;
constexpr std::uint8_t kReadyOpcode = 51;
constexpr std::uint8_t kEnterReadyOpcode = 57;
constexpr std::uint8_t kUdpLinkConfirmedOpcode = 77;
constexpr std::uint8_t kCapabilityOpcode = 84;

constexpr std::uint32_t kHelloValue = 20105;
constexpr std::uint8_t kHelloKind = 0;
constexpr std::uint8_t kUdpLinkKind = 1;
// ServerHello kinds: the UDP port and session key count only over TCP, and link acceptance only
// outside TCP.
constexpr std::uint8_t kServerHelloUdpPort = 1;
constexpr std::uint8_t kServerHelloSessionKey = 2;
constexpr std::uint8_t kServerHelloLinkAccepted = 3;

// Link attempts and stream setup requests share this retry interval until their replies arrive.
constexpr std::uint64_t kLinkAttemptIntervalMs = 500;
constexpr std::uint64_t kPingIntervalMs = 2000;
// Limit for both the handle and the password, in bytes as measured by size().
constexpr std::size_t kMaxLoginTextLength = 24;

// Login request modes.
constexpr std::int32_t kLoginHandleOnly = 1;
constexpr std::int32_t kLoginNewPassword = 2;
constexpr std::int32_t kLoginPassword = 3;

// Login status codes.
constexpr std::uint32_t kStatusHandleAccepted = 1;
// An interactive login accepts codes 1 to 8. A non-interactive login accepts only 8, or 1 once.
constexpr std::uint32_t kStatusSendPassword = 2;
constexpr std::uint32_t kStatusChoosePassword = 3;
constexpr std::uint32_t kStatusLoggingIn = 4;
constexpr std::uint32_t kStatusWrongPassword = 6;
constexpr std::uint32_t kStatusBackToHandleLast = 7;  // 5, 6 and 7 return to the handle
constexpr std::uint32_t kStatusLoggedIn = 8;

Bytes Hello() {
    BitWriter writer;
    writer.Write(kHelloKind, 8);
    writer.Write(kHelloValue, 32);
    return MakePacket(kHelloOpcode, writer);
}

Bytes UdpLink(const std::string& sessionKey) {
    BitWriter writer;
    writer.Write(kUdpLinkKind, 8);
    writer.WriteString(sessionKey);
    return MakePacket(kHelloOpcode, writer);
}

Bytes Capability(std::string_view name, std::uint32_t number) {
    BitWriter writer;
    writer.WriteString(name);
    writer.WriteString("");
    writer.Write(number, 32);
    return MakePacket(kCapabilityOpcode, writer);
}

Bytes StreamControlReply(std::uint32_t value) {
    BitWriter writer;
    writer.Write(0, 8);
    writer.Write(value, 32);
    return MakePacket(kStreamControlOpcode, writer);
}

Bytes PingPacket(std::uint8_t opcode, std::uint32_t value) {
    BitWriter writer;
    writer.Write(value, 32);
    writer.Write(0, 32);
    return MakePacket(opcode, writer);
}

Bytes ValuePacket(std::uint8_t opcode, std::uint32_t value) {
    BitWriter writer;
    writer.Write(value, 32);
    return MakePacket(opcode, writer);
}

// Raw control bytes, the tag followed by the request byte, not built through MakePacket. Sent over
// TCP once Ready is entered.
Bytes ReconnectTicketRequest() {
    Bytes control(kReconnectControlTag.begin(), kReconnectControlTag.end());
    control.push_back(kReconnectTicketRequest);
    return control;
}

std::string LoginFailureText(std::uint32_t code) {
    if (code == kStatusWrongPassword) return "Invalid username or password";
    return "Login rejected (code " + std::to_string(code) + ")";
}

}  // namespace

// A Disconnected or Failed connection keeps its state, so late packets cannot revive it.
void Connection::Impl::Enter(ConnectionState next) {
    if (Alive()) state = next;
}

void Connection::Impl::Pump() {
    if (!Alive()) return;
    // PollConnect is asked on each step until the TCP connect completes; hello and the capability
    // are queued once.
    if (!tcp_connected && transport->PollConnect()) {
        tcp_connected = true;
        SendTcp(Hello());
        SendTcp(Capability("want_voice_data", 0));
    }
    if (tcp_connected) {
        // The first flush sends what is already queued before receiving; the final flush sends
        // what this step queued.
        FlushTcp();
        ReceiveAll();
        // The receive step may have ended the connection, for example through a mod's hook.
        if (!Alive()) return;
        // Login starts once, after the UDP link is confirmed. Interactive login waits for
        // SubmitHandle; otherwise a full password request goes out, and LoginRequest sets
        // login_started.
        if (udp_linked && !login_started) {
            if (settings.interactive_login) {
                login_started = true;
                Enter(ConnectionState::EnterHandle);
            } else {
                LoginRequest(kLoginPassword);
            }
        }
        // The first attempt goes out at once. After an attempt at 1000, the next is due at 1500 or
        // later.
        if (udp_started &&
            (!last_link_attempt_ms || ElapsedMs(now_ms, *last_link_attempt_ms) >= kLinkAttemptIntervalMs)) {
            if (!udp_linked && !session_key.empty()) {
                SendUdp(UdpLink(session_key));
                ++statistics.udp_key_attempts;
            }
            if (link_accepted && !streams_configured) {
                SendUdp(server::protocol::EncodeStreamSetup(MillisecondsSinceStart()));
            }
            last_link_attempt_ms = now_ms;
        }
        if (streams_configured) {
            // ReadyGateHolds also requires that ready was not yet sent, so the record is queued
            // once per world.
            if (settings_received && quantizers_received && ReadyGateHolds()) {
                ordered_sender.Enqueue(ValuePacket(kReadyOpcode, 1));
                ready_sent = true;
            }
            // Tick returns the ordered records that are due for sending or resending.
            for (const Bytes& record : ordered_sender.Tick(now_ms)) SendUdp(record);
            statistics.pending_reliable =
                static_cast<std::uint32_t>(ordered_sender.BacklogSize() + ordered_sender.InFlightCount());
            // Ready is entered only after the world is loaded and the ready record, along with
            // every other ordered record, has been acknowledged.
            if (ready_sent && world_announced && world_loaded && ordered_sender.BacklogSize() == 0 &&
                ordered_sender.InFlightCount() == 0 && state == ConnectionState::LoadingWorld) {
                SendTcp(ValuePacket(kEnterReadyOpcode, enter_ready_value));
                Enter(ConnectionState::Ready);
                if (session_mod && settings.reconnect_tickets) SendTcp(ReconnectTicketRequest());
            }
        }
        // Pings start with UDP, the first at once and then every 2000 ms.
        if (udp_started && (!last_ping_ms || ElapsedMs(now_ms, *last_ping_ms) >= kPingIntervalMs)) {
            SendUdp(PingPacket(kPingOpcode, MillisecondsSinceStart()));
            last_ping_ms = now_ms;
        }
        FlushTcp();
    }
    // The time-out also runs before TCP connects, counted from Connect. With a time-out of 10000,
    // a last receive at 5000 and now at 15001, the step throws. A TransportError keeps the failure
    // reconnectable.
    if (ElapsedMs(now_ms, last_receive_ms) > settings.receive_timeout_ms) {
        throw TransportError(NetMessage(NetText::ReceiveTimeout));
    }
}

void Connection::Impl::LoginRequest(std::int32_t mode) {
    // The encoded request holds the password, so it is wiped whether SendTcp returns or throws.
    Bytes request = server::protocol::EncodeLoginRequest(mode, settings.handle, settings.password.Text());
    try {
        SendTcp(request);
    } catch (...) {
        WipeBytes(request);
        throw;
    }
    WipeBytes(request);
    // Status 0 means no answer to this request has arrived yet.
    login_status = 0;
    login_started = true;
    Enter(ConnectionState::LoggingIn);
}

bool Connection::Impl::ReadyGateHolds() const {
    // With a session mod, the mod's release and physics replace the built-in physics version
    // match.
    if (session_mod) {
        if (!mod_readiness_released || !mod_physics_applied) return false;
    } else if (!physics_matched) {
        return false;
    }
    return own_player_received && world_announced && world_loaded && !ready_sent;
}

void Connection::Impl::OnLoginStatus(std::uint32_t code) {
    // The status is stored before any throw, so Fail sees a wrong password and refuses the
    // reconnect.
    login_status = code;
    if (!settings.interactive_login) {
        // A handle acceptance counts only once. A second code 1 ends in "Login rejected (code 1)".
        const bool accepted = code == kStatusLoggedIn || (code == kStatusHandleAccepted && !handle_accepted);
        if (!accepted) throw std::runtime_error(LoginFailureText(code));
    } else if (code < kStatusHandleAccepted || code > kStatusLoggedIn) {
        throw std::runtime_error("Unsupported login status (code " + std::to_string(code) + ")");
    }
    if (code == kStatusHandleAccepted) {
        if (settings.interactive_login) {
            Enter(ConnectionState::EnterPassword);
        } else {
            handle_accepted = true;
            LoginRequest(kLoginPassword);
        }
    } else if (code == kStatusSendPassword) {
        // Answers with the stored password and without asking the user.
        LoginRequest(kLoginPassword);
    } else if (code == kStatusChoosePassword) {
        Enter(ConnectionState::ChoosePassword);
    } else if (code == kStatusLoggingIn) {
        Enter(ConnectionState::LoggingIn);
    } else if (code <= kStatusBackToHandleLast) {
        Enter(ConnectionState::EnterHandle);
    } else {
        // Code 8: logged in. The password is no longer needed and is wiped.
        Enter(ConnectionState::LoadingWorld);
        WipePassword();
    }
}

void Connection::Impl::OnNewWorld() {
    // The increment is done in unsigned arithmetic, so it wraps from INT32_MAX to INT32_MIN
    // instead of overflowing.
    world_generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(world_generation) + 1);
    world_announced = true;
    // A new world needs a new load, a new ready record and, with a session mod, a new readiness
    // release.
    world_loaded = false;
    ready_sent = false;
    if (session_mod) mod_readiness_released = false;
    ResetControlMemory();
    Enter(ConnectionState::LoadingWorld);
}

void Connection::Impl::React(const Packet& packet, PacketRoute route) {
    namespace protocol = server::protocol;
    // Only the first table configures the streams, but every table is answered with the time since
    // start.
    if (const auto* table = packet.Find<protocol::StreamTable>()) {
        if (!streams_configured) {
            incoming_streams = IncomingStreams::FromTable(*table);
            streams_configured = true;
        }
        SendUdp(StreamControlReply(MillisecondsSinceStart()));
    } else if (const auto* control = packet.Find<protocol::StreamControl>()) {
        if (control->kind == 1) ordered_sender.Acknowledge(control->opcode, control->sequence, now_ms);
    } else if (const auto* ping = packet.Find<protocol::PingMessage>()) {
        // Opcode 11 is the server's ping, echoed back with its first value. The other ping message
        // returns our own timestamp.
        if (packet.opcode == kPingOpcode) {
            if (udp_started) SendUdp(PingPacket(kPingAnswerOpcode, ping->first_value));
        } else {
            // A ping sent at 3000 and answered at 3045 gives 45. An echo from the future wraps to
            // a huge value and is dropped by the check below.
            const std::uint32_t roundTripMs = MillisecondsSinceStart() - ping->first_value;
            if (roundTripMs < settings.receive_timeout_ms) {  // else a stale or bogus answer
                statistics.rtt_ms = roundTripMs;
                Report(kDiagnosticRoundTrip, 0, 0, static_cast<float>(roundTripMs));
            }
        }
    } else if (const auto* hello = packet.Find<protocol::ServerHello>()) {
        if (hello->kind == kServerHelloUdpPort && route == PacketRoute::Tcp && !udp_started) {
            // A UDP port in the settings overrides the server's; the result is checked for zero
            // and then cast to 16 bits.
            const std::uint32_t port = settings.udp_port != 0 ? settings.udp_port : hello->port;
            statistics.udp_destination = port;
            if (port == 0) ThrowNetDecodeError(NetText::UdpPortZero);
            transport->ConnectUdp(static_cast<std::uint16_t>(port));
            udp_started = true;
            Enter(ConnectionState::LinkingUdp);
        } else if (hello->kind == kServerHelloSessionKey && route == PacketRoute::Tcp) {
            // A later key replaces an earlier one.
            session_key = hello->session_key;
        } else if (hello->kind == kServerHelloLinkAccepted && route == PacketRoute::NotTcp && !link_accepted) {
            link_accepted = true;
            Enter(ConnectionState::LoadingWorld);
            last_link_attempt_ms.reset();  // the stream setup request goes out in this pump step
        }
    } else if (packet.opcode == kUdpLinkConfirmedOpcode) {
        // Only a confirmation received outside TCP counts.
        if (route == PacketRoute::NotTcp) udp_linked = true;
    } else if (const auto* status = packet.Find<protocol::LoginStatus>()) {
        OnLoginStatus(status->status_code);
    } else if (packet.Holds<protocol::NewWorld>()) {
        OnNewWorld();
    } else if (packet.Holds<protocol::OwnPlayer>()) {
        own_player_received = true;
    } else if (packet.Holds<protocol::SessionSettings>()) {
        settings_received = true;
    } else if (packet.Holds<protocol::QuantizerTable>()) {
        quantizers_received = true;
        // Without a session mod, the client advertises portable physics so the server can send the
        // physics record checked below.
        if (!session_mod) {
            SendTcp(Capability("portable_physics_v2", 1));
            SendTcp(Capability("portable_physics_v1", 1));
        }
    } else if (const auto* record = packet.Find<protocol::PhysicsSessionRecord>()) {
        // Physics records and a session mod exclude each other. The throw fails the connection
        // without a reconnect.
        if (session_mod) throw std::runtime_error(NetMessage(NetText::PhysicsWithSessionMod));
        const std::string& serverVersion = record->defaults.physics_version;
        const std::string clientVersion = physics::BuiltInVehicleDefaults().physics_version;
        if (serverVersion != clientVersion) {
            // refused tells the session not to retry.
            refused = true;
            throw std::runtime_error("This server runs physics " + serverVersion + "; this client has " +
                                     clientVersion + ". Restart Quarrix to check for updates.");
        }
        physics_matched = true;
    } else if (const auto* rejected = packet.Find<protocol::VersionRejected>()) {
        refused = true;
        throw std::runtime_error("Server rejected this client version (" +
                                 std::to_string(static_cast<std::int32_t>(rejected->first_version)) + ", " +
                                 std::to_string(static_cast<std::int32_t>(rejected->second_version)) +
                                 "). Restart Quarrix to check for updates.");
    } else if (const auto* ended = packet.Find<protocol::SessionEnded>()) {
        // The server's own text is used when it sent one.
        throw std::runtime_error(ended->text.empty() ? std::string("The server ended this session") : ended->text);
    }
}

std::uint32_t Connection::LoginStatus() const {
    return impl_->login_status;
}

void Connection::SubmitHandle(std::string handle) {
    Impl& s = *impl_;
    // The state is checked before the length.
    if (s.state != ConnectionState::EnterHandle) throw std::logic_error(NetMessage(NetText::HandleNotAsked));
    if (handle.empty() || handle.size() > kMaxLoginTextLength) {
        throw std::invalid_argument(NetMessage(NetText::HandleLength));
    }
    s.settings.handle = std::move(handle);
    s.LoginRequest(kLoginHandleOnly);
}

void Connection::SubmitPassword(SecretText password) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::EnterPassword && s.state != ConnectionState::ChoosePassword) {
        throw std::logic_error(NetMessage(NetText::PasswordNotAsked));
    }
    if (password.Size() > kMaxLoginTextLength) throw std::invalid_argument(NetMessage(NetText::PasswordLength));
    // The mode follows the state before LoginRequest moves it to LoggingIn.
    const std::int32_t mode = s.state == ConnectionState::EnterPassword ? kLoginPassword : kLoginNewPassword;
    s.WipePassword();
    s.settings.password = std::move(password);
    s.LoginRequest(mode);
}

void Connection::BackToHandle() {
    Impl& s = *impl_;
    // A no-op in every other state. State is set directly because both allowed states are alive.
    if (s.state != ConnectionState::EnterPassword && s.state != ConnectionState::ChoosePassword) return;
    s.WipePassword();
    s.state = ConnectionState::EnterHandle;
}

std::int32_t Connection::WorldGeneration() const {
    return impl_->world_generation;
}

void Connection::MarkWorldLoaded(std::int32_t generation) {
    Impl& s = *impl_;
    // Reports for an older generation are ignored. If generation 3 was announced while 2 was
    // loading, loading 2 marks nothing.
    if (generation == s.world_generation && s.world_announced) s.world_loaded = true;
}

bool Connection::AwaitingModReadiness() const {
    const Impl& s = *impl_;
    return s.session_mod && !s.ready_sent && s.state != ConnectionState::Ready;
}

void Connection::MarkModSessionReady() {
    // Never cleared by a new world, unlike the readiness release.
    impl_->mod_physics_applied = true;
}

void Connection::ReleaseReadiness(bool released, std::uint32_t value) {
    Impl& s = *impl_;
    if (!s.session_mod || s.ready_sent || s.state == ConnectionState::Ready) {
        throw std::logic_error(NetMessage(NetText::ReadinessRelease));
    }
    // Passing false takes back an earlier release. The value goes into the enter-Ready message.
    s.mod_readiness_released = released;
    s.enter_ready_value = value;
}

}  // namespace quarrix::client::net
