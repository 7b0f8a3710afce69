// The receive path: bounded reads of TCP and UDP, TCP framing, the extension
// controls on the TCP stream, the session mod's incoming hook, datagrams
// through the stream layer, and each game packet decoded, reacted to and
// queued for Poll.

#include <stdexcept>
#include <utility>

#include "base/secure_wipe.h"
#include "net/connection.h"
#include "net/connection_impl.h"
#include "net/extension_controls.h"
#include "net/net_text.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/framing.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;
using server::protocol::PacketSizeError;

// Caps on the work done by one ReceiveAll call: at most 64 TCP reads and 256 datagrams. The loops
// stop at these counts even if more input is ready.
constexpr int kMaxTcpReadsPerStep = 64;
constexpr int kMaxDatagramsPerStep = 256;

// One incomplete frame at most: its length field allows 10242 bytes.
constexpr std::size_t kMaxTcpReceiveBacklog = server::protocol::kMaxTcpPayloadBytes + 2;
// At most four completed editor messages may wait for TakeEditorMessages. A further final chunk
// raises a decode error instead of growing the list.
constexpr std::size_t kMaxWaitingEditorMessages = 4;
// A reconnect grant is exactly the extension header followed by a ticket of kReconnectTicketLength
// bytes. HandleReconnectControl accepts a grant only at this exact size.
constexpr std::size_t kReconnectGrantBytes = kExtensionHeaderBytes + kReconnectTicketLength;

}  // namespace

// TCP is drained first, and UDP only once udp_started is set. Each loop stops early when the
// packet queue reaches kMaxPacketsPerPoll or the connection is no longer alive, which leaves
// further input for a later step. Both loops refresh last_receive_ms, the time
// MillisecondsSinceReceive measures from.
void Connection::Impl::ReceiveAll() {
    // Frames a flood left in the buffer at the last step come before new reads.
    TakeTcpFrames();
    // One vector is reused for every TCP read and then every datagram, so the wipe after the TCP
    // loop covers the storage each read wrote into.
    std::vector<std::uint8_t> bytes;
    for (int read = 0; read < kMaxTcpReadsPerStep && !QueueFull() && Alive() && transport->ReceiveTcp(bytes); ++read) {
        last_receive_ms = now_ms;
        statistics.received_bytes += bytes.size();
        Report(kDiagnosticBytesReceived, bytes.size());
        AppendWiping(tcp_receive_buffer, bytes);
        TakeTcpFrames();
    }
    // The raw reads may have carried a reconnect ticket.
    SecureWipe(bytes.data(), bytes.capacity());
    if (!udp_started) return;
    for (int datagrams = 0; datagrams < kMaxDatagramsPerStep && !QueueFull() && Alive() && transport->ReceiveUdp(bytes);
         ++datagrams) {
        // An empty datagram changes no statistics and leaves last_receive_ms alone, but it still
        // uses one of the 256 iterations.
        if (bytes.empty()) continue;
        last_receive_ms = now_ms;
        ++statistics.received_datagrams;
        statistics.received_bytes += bytes.size();
        Report(kDiagnosticBytesReceived, bytes.size());
        // Only decode and size errors are caught here, so a bad datagram only bumps the counter
        // and the loop moves on. Other exception types propagate out of ReceiveAll.
        try {
            server::protocol::CheckDatagramSize(bytes.size());
            // A hook that returns true has consumed the datagram, so it never reaches the stream
            // layer or the packet queue.
            if (incoming_hook && incoming_hook(kRouteDatagram, bytes)) continue;
            WalkDatagram(incoming_streams, bytes, *this);
        } catch (const DecodeError&) {
            ++statistics.malformed_datagrams;  // the rest of this datagram is dropped
        } catch (const PacketSizeError&) {
            ++statistics.malformed_datagrams;
        }
    }
}

// The receive loops check this before each read and each frame, so they stop adding work once
// kMaxPacketsPerPoll packets wait for Poll.
bool Connection::Impl::QueueFull() const {
    return packets.size() >= kMaxPacketsPerPoll;
}

// Example: a buffer holding a 5-byte frame (2-byte length field plus 3 payload bytes) and 1 byte
// of the next frame. One pass sets taken to 5, and the erase leaves the single byte for a later
// call.
void Connection::Impl::TakeTcpFrames() {
    // The frames are walked in place and removed together: removing each from
    // the front would move the rest of the buffer once per frame.
    std::size_t taken = 0;
    std::vector<std::uint8_t> payload;
    try {
        while (!QueueFull() && Alive()) {
            const std::span<const std::uint8_t> rest = std::span(tcp_receive_buffer).subspan(taken);
            // The returned length covers the whole frame including its two-byte length field, or
            // is 0 while the frame is incomplete. So the payload spans bytes 2 up to length.
            const std::size_t length = server::protocol::CompleteTcpFrameLength(rest);
            if (length == 0) break;
            payload.assign(rest.begin() + 2, rest.begin() + static_cast<std::ptrdiff_t>(length));
            // taken advances before the payload is handled. If handling throws, the catch below
            // still erases this frame, so it is not handled a second time on the next call.
            taken += length;
            const bool secret = HasExtensionTag(payload, kReconnectControlTag);
            TreatTcpPayload(payload);
            if (secret) {
                // A reconnect ticket: no copy stays behind in the buffers.
                SecureWipe(payload.data(), payload.size());
                // taken - length is where this frame started in the buffer, so the wipe covers its
                // length field as well as its payload.
                SecureWipe(tcp_receive_buffer.data() + (taken - length), length);
            }
        }
    } catch (...) {
        tcp_receive_buffer.erase(tcp_receive_buffer.begin(),
                                 tcp_receive_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
        throw;
    }
    tcp_receive_buffer.erase(tcp_receive_buffer.begin(),
                             tcp_receive_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
    // With the queue full the rest waits for the next step; otherwise only one
    // incomplete frame can be left.
    if (!QueueFull() && tcp_receive_buffer.size() > kMaxTcpReceiveBacklog) {
        ThrowNetDecodeError(NetText::TcpReceiveOverflow);
    }
}

// Reconnect controls skip the hook and go straight to HandlePacket. Editor chunks with at least a
// full header are reassembled and never reach the hook or the packet queue. Everything else is
// offered to incoming_hook and decoded only when the hook declines it.
void Connection::Impl::TreatTcpPayload(std::vector<std::uint8_t>& payload) {
    if (HasExtensionTag(payload, kReconnectControlTag)) {
        HandlePacket(payload, PacketRoute::Tcp);  // never offered to the hook
    } else if (payload.size() >= kExtensionHeaderBytes && HasExtensionTag(payload, kEditorChunkTag)) {
        TakeEditorChunk(payload);
    } else if (!incoming_hook || !incoming_hook(kRouteTcpPacket, payload)) {
        HandlePacket(payload, PacketRoute::Tcp);
    }
}

// The last header byte is the final-chunk flag, 0 or 1. Example: chunks flagged 0, 0 and 1 append
// their bodies to editor_receive_buffer, and the third moves all three bodies into editor_messages
// as one message, leaving the buffer empty.
void Connection::Impl::TakeEditorChunk(std::span<const std::uint8_t> payload) {
    const std::uint8_t last = payload[kExtensionHeaderBytes - 1];
    const std::span<const std::uint8_t> chunk = payload.subspan(kExtensionHeaderBytes);
    // The limit is checked against the message being reassembled, so a run of chunks cannot build
    // a message larger than kMaxEditorPayloadBytes.
    if (last > 1 || editor_receive_buffer.size() + chunk.size() > kMaxEditorPayloadBytes) {
        ThrowNetDecodeError(NetText::EditorChunkInvalid);
    }
    editor_receive_buffer.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    if (last == 0) return;
    if (editor_messages.size() >= kMaxWaitingEditorMessages) {
        ThrowNetDecodeError(NetText::EditorPayloadsWaiting);
    }
    editor_messages.push_back(std::exchange(editor_receive_buffer, {}));
}

// Reconnect controls are checked here again because DeliverRaw and HandleMessage reach this method
// without going through TreatTcpPayload. React runs before the packet is queued, so reactions
// happen in receive order.
void Connection::Impl::HandlePacket(std::span<const std::uint8_t> bytes, PacketRoute route) {
    if (HasExtensionTag(bytes, kReconnectControlTag)) {
        HandleReconnectControl(bytes, route);
        return;
    }
    Packet packet = decoder.Decode(bytes);
    ++statistics.decoded_packets;
    Report(kDiagnosticPacketReceived, bytes.size() - 1, packet.opcode);
    React(packet, route);
    packets.push_back(std::move(packet));
}

// Only two forms are accepted, and only on TCP with reconnect_tickets enabled: a grant of exactly
// kReconnectGrantBytes with the grant kind, or a bare header with the restarting kind. A payload
// too short to hold the kind byte gets 0xFF; its size matches neither form, so it reaches the
// invalid-control error.
void Connection::Impl::HandleReconnectControl(std::span<const std::uint8_t> bytes, PacketRoute route) {
    if (route != PacketRoute::Tcp || !settings.reconnect_tickets) throw DecodeError("Unexpected reconnect control");
    const std::uint8_t kind = bytes.size() > kExtensionHeaderBytes - 1 ? bytes[kExtensionHeaderBytes - 1] : 0xFF;
    if (bytes.size() == kReconnectGrantBytes && kind == kReconnectTicketGrant) {
        std::string ticket(bytes.begin() + kExtensionHeaderBytes, bytes.end());
        if (!IsWellFormedReconnectTicket(ticket)) {
            SecureWipe(ticket);
            throw DecodeError("Invalid reconnect ticket");
        }
        // The previous ticket is wiped before the new one replaces it, and the expiry is counted
        // again from now_ms.
        WipeReconnectTicket();
        reconnect_ticket = std::move(ticket);
        reconnect_ticket_expiry_ms = now_ms + kReconnectTicketLifetimeMs;
        return;
    }
    if (bytes.size() == kExtensionHeaderBytes && kind == kReconnectServerRestarting) {
        // A socket-level end: the session resumes with its ticket.
        throw TransportError("Server is restarting");
    }
    throw DecodeError("Invalid reconnect control");
}

// The acknowledgement goes out as one datagram through SendUdp, with that method's size and
// udp_started checks.
void Connection::Impl::SendAcknowledgement(std::vector<std::uint8_t> acknowledgement) {
    SendUdp(acknowledgement);
}

// Messages from datagrams use the NotTcp route, so HandleReconnectControl rejects any reconnect
// control that arrives this way.
void Connection::Impl::HandleMessage(std::span<const std::uint8_t> message) {
    HandlePacket(message, PacketRoute::NotTcp);
}

void Connection::Impl::StreamMarker(std::uint8_t opcode) {
    Report(kDiagnosticPacketReceived, 3, opcode);
}

// Hooks can only be replaced while Disconnected, so one session keeps the same hooks from start to
// end.
void Connection::SetModHooks(bool sessionMod, IncomingHook incoming, OutgoingHook outgoing) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::Disconnected) {
        throw std::logic_error(NetMessage(NetText::ModHooksWhileConnected));
    }
    s.session_mod = sessionMod;
    s.incoming_hook = std::move(incoming);
    s.outgoing_hook = std::move(outgoing);
}

// The bytes are treated as if they had arrived on the given route, but they are never offered to
// incoming_hook. The byte counters and last_receive_ms are not touched, and decode errors reach
// the caller.
void Connection::DeliverRaw(std::uint32_t route, std::span<const std::uint8_t> bytes) {
    Impl& s = *impl_;
    if (bytes.empty()) throw std::invalid_argument(NetMessage(NetText::InjectedPacketEmpty));
    switch (route) {
        case kRouteTcpPacket:
            s.HandlePacket(bytes, PacketRoute::Tcp);
            break;
        case kRouteDatagram:
            server::protocol::CheckDatagramSize(bytes.size());
            WalkDatagram(s.incoming_streams, bytes, s);
            break;
        case kRouteUnwrappedPacket:
            s.HandlePacket(bytes, PacketRoute::NotTcp);
            break;
        default:
            throw std::invalid_argument(NetMessage(NetText::InjectedPacketRoute));
    }
}

// All completed editor messages are handed over and the list is left empty, which makes room again
// under the four-message limit.
std::vector<std::string> Connection::TakeEditorMessages() {
    return std::exchange(impl_->editor_messages, {});
}

// The connection's own decoder is used, and only while Disconnected, so this cannot interleave
// with live traffic. Nothing is reacted to or queued.
Packet Connection::DecodeOffline(std::span<const std::uint8_t> packet) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::Disconnected) {
        throw std::runtime_error(NetMessage(NetText::OfflineDecodeWhileConnected));
    }
    return s.decoder.Decode(packet);
}

}  // namespace quarrix::client::net
