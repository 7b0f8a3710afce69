#pragma once
// The client's one link to the game server. The connection owns the transport,
// walks the connect, login and readiness sequence, keeps the UDP streams,
// decodes what arrives and sends what the session asks for. It reads no clock:
// every time is the caller's milliseconds, and "now" is the time given to the
// last Poll or Connect. Game thread only.
//
// The usual road to a game:
//
//   Connect -> Connecting --TCP up: hello--> (session key, UDP port)
//     -> Linking UDP --UDP link every 500 ms--> (message 77)
//     -> Logging in --login request--> (status 8)
//     -> Loading world --stream setup every 500 ms--> (stream table, settings,
//        quantisers, physics, own player, new world; the session loads the
//        world) --ready, ordered and acknowledged--> enter Ready -> Ready
//
// Every failure ends in Failed with a text (LastError); Poll itself never
// throws. A failure on a TransportError may be resumed with the reconnect
// ticket (CanReconnect).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/control_state.h"
#include "net/connection_settings.h"
#include "net/network_statistics.h"
#include "net/protocol/decoder.h"
#include "net/protocol/packet.h"
#include "net/transport.h"

namespace quarrix::client::net {

enum class ConnectionState : std::uint32_t {
    Disconnected = 0,
    Connecting = 1,
    LinkingUdp = 2,
    EnterHandle = 3,
    EnterPassword = 4,
    ChoosePassword = 5,
    LoggingIn = 6,
    LoadingWorld = 7,
    Ready = 8,
    Failed = 9,
};

// Routes of received bytes: offered to a session mod's incoming hook (1, 2)
// and fed back by DeliverRaw (1, 2, 4).
enum ReceiveRoute : std::uint32_t {
    kRouteTcpPacket = 1,        // the payload of one TCP frame
    kRouteDatagram = 2,         // one whole UDP datagram
    kRouteUnwrappedPacket = 4,  // one game packet taken out of a datagram
};

// True when the session mod took the bytes over. May throw to reject them,
// which fails the connection.
using IncomingHook = std::function<bool(std::uint32_t route, const std::vector<std::uint8_t>& bytes)>;
// True when the session mod took the ordered message over.
using OutgoingHook = std::function<bool(const std::vector<std::uint8_t>& message)>;

class Connection {
public:
    struct Impl;

    // Calls the factory at once; the state is Disconnected.
    explicit Connection(TransportFactory factory);
    // Closes the transport and wipes the secrets.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // --- States and failure -------------------------------------------------

    // Starts afresh: a new inner state and a new transport; the session-mod
    // flag, the hooks and the diagnostic handler carry over. Settings outside
    // their limits throw std::invalid_argument and leave the connection
    // Disconnected; a failure to start the transport ends in Failed instead.
    void Connect(const ConnectionSettings& settings, std::uint64_t nowMs);
    // Packets one Poll hands over at most before its receive step stops
    // taking input (one datagram is always walked whole, so a poll may end
    // up to one datagram's messages past it). The rest waits, in order, in
    // the TCP buffer and the sockets for the next Poll.
    static constexpr std::size_t kMaxPacketsPerPoll = 1024;

    // One pump step; hands over the packets decoded since the last call, in
    // arrival order. Network and protocol failures end in Failed, never throw.
    std::vector<Packet> Poll(std::uint64_t nowMs);
    // Back to Disconnected at once: the ticket and the password are wiped, the
    // transport closed and the queued packets dropped.
    void Reset();
    // Ends the connection with the text (Failed) and drops the queued packets.
    void Fail(const std::string& text);

    ConnectionState GetState() const;
    // "Disconnected" .. "Connection failed"; "Unknown" for any other value.
    static std::string_view StateName(ConnectionState state);
    const std::string& LastError() const;
    const ConnectionSettings& Settings() const;
    // The server turned this client away for good (version or physics); the
    // session does not retry.
    bool IsRefused() const;
    // The connection ended on a socket failure and may be resumed with the ticket.
    bool CanReconnect() const;
    const std::string& ReconnectTicket() const;   // empty when none
    std::uint64_t ReconnectTicketExpiry() const;  // ms; 0 when none
    const std::string& SessionKey() const;        // empty until the server sent it
    std::string PeerAddress() const;
    const server::protocol::Decoder& GetDecoder() const;

    // --- Receive path -------------------------------------------------------

    // Only while Disconnected, else std::logic_error. Either hook may be empty.
    void SetModHooks(bool sessionMod, IncomingHook incoming, OutgoingHook outgoing);
    // Feeds bytes a session mod took over and unwrapped back into the receive
    // path (never offered to the hook again). Empty bytes or another route
    // throw std::invalid_argument; handling errors reach the caller. The
    // packets join the queue the next Poll returns.
    void DeliverRaw(std::uint32_t route, std::span<const std::uint8_t> bytes);
    // The map-editor payloads received whole since the last call, in order.
    std::vector<std::string> TakeEditorMessages();
    // Decodes one recorded packet with this connection's decoder and no other
    // reaction (replay playback). Only while Disconnected.
    Packet DecodeOffline(std::span<const std::uint8_t> packet);

    // --- Send path ----------------------------------------------------------

    // Frames the packet into the TCP send buffer (1 MiB at most); it leaves
    // at the next flush.
    void SendTcp(std::span<const std::uint8_t> packet);
    // Sends one datagram at once; one that would block is dropped.
    void SendUdp(std::span<const std::uint8_t> packet);
    // An ordered client message (Ready only). With offerToHook the session
    // mod's outgoing hook may take it over first.
    void SendReliable(std::span<const std::uint8_t> packet, bool offerToHook);
    // The ids under one tag, as many opcode-16 datagrams as needed.
    void SendIdBatches(std::uint32_t tag, std::span<const std::uint32_t> ids);
    // This frame's control state, in full or as the changed fields; returns
    // the control sequence after the call. Sends only while Ready.
    std::int32_t SendControls(const ControlState& values, bool force);
    // The own vehicle and the target that control datagrams carry in front.
    void SetControlHeader(std::uint32_t ownVehicleId, std::int32_t targetId, bool locked);
    const ControlState& LastSentControls() const;
    // Takes the payload for upload in editor chunks when Ready, no upload is
    // pending and it holds 1 to 16,777,216 bytes; otherwise drops it and
    // returns false.
    bool QueueEditorUpload(std::string payload);
    const NetworkStatistics& Statistics() const;
    std::uint64_t MillisecondsSinceReceive(std::uint64_t nowMs) const;
    // Survives Connect.
    void SetDiagnosticHandler(DiagnosticHandler handler);

    // --- Login and readiness ------------------------------------------------

    // The last login status code received; 0 after each login request.
    std::uint32_t LoginStatus() const;
    // EnterHandle only; 1 to 24 characters.
    void SubmitHandle(std::string handle);
    // EnterPassword or ChoosePassword only; at most 24 characters. The
    // argument is wiped.
    void SubmitPassword(SecretText password);
    // From EnterPassword or ChoosePassword: wipes the password, back to EnterHandle.
    void BackToHandle();
    // Grows by one with every new world the server announces.
    std::int32_t WorldGeneration() const;
    // The session has loaded the world of this generation.
    void MarkWorldLoaded(std::int32_t generation);
    bool AwaitingModReadiness() const;
    // The session has applied the session mod's vehicle physics.
    void MarkModSessionReady();
    // The session mod's readiness and the value of the enter-Ready message.
    // Only with a session mod, before the ready message and outside Ready.
    void ReleaseReadiness(bool released, std::uint32_t value);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrix::client::net
