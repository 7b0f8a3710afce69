// The send path: the TCP send buffer and its flush with the editor upload,
// single datagrams, ordered client messages, id batches and the control state,
// with the statistics and diagnostic events they produce.

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "net/connection.h"
#include "net/connection_impl.h"
#include "net/extension_controls.h"
#include "net/net_text.h"
#include "net/protocol/client_encoders.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/framing.h"

namespace quarrix::client::net {
namespace {

using server::protocol::PacketSizeError;

constexpr std::size_t kMaxTcpSendBufferBytes = 1048576;  // sent-but-not-cleared bytes count too
constexpr std::size_t kEditorChunkBytes = 8000;
constexpr std::size_t kEditorUploadBacklogBytes = 60000;  // unsent TCP bytes under which a chunk may join
constexpr std::size_t kOrderedRecordHeaderExtra = 4;      // a record is its message plus 4 bytes
constexpr std::uint8_t kFullControlsOpcode = 9;
constexpr std::uint8_t kChangedControlsOpcode = 10;
// A full control state goes out at least every 250 ms. Between full states, a datagram listing
// every field goes out once 60 ms pass without any control datagram.
constexpr std::uint64_t kFullControlsIntervalMs = 250;
constexpr std::uint64_t kControlsKeepAliveMs = 60;
// Only positive target ids are stored in the target word, so this top bit is free to mark a locked
// target.
constexpr std::uint32_t kTargetLockedBit = 0x80000000u;
// CarriesControls treats a datagram as wrapped only when it is longer than these 17 bytes.
constexpr std::size_t kControlWrapperBytes = 17;

// A datagram that carries a control state, bare or inside the wrapper.
bool CarriesControls(std::span<const std::uint8_t> datagram) {
    // The result only decides whether a controls-sent diagnostic event is reported. Only the first
    // and fourth tag bytes are compared.
    if (datagram[0] == kFullControlsOpcode || datagram[0] == kChangedControlsOpcode) return true;
    return datagram.size() > kControlWrapperBytes && datagram[0] == kControlWrapperTag[0] &&
           datagram[3] == kControlWrapperTag[3];
}

void AppendLittleEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    // The lowest byte goes first: 0x01020304 appends 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Every field 1..21: the keep-alive lists them all.
constexpr std::array<std::uint32_t, kControlValueCount - 1> AllControlFields() {
    // Field 0 is left out, matching the range 1 to kControlValueCount - 1 that SendControls scans
    // for changes.
    std::array<std::uint32_t, kControlValueCount - 1> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<std::uint32_t>(i + 1);
    return fields;
}

}  // namespace

// Each event is stamped with now_ms. Without a handler, no event is built.
void Connection::Impl::Report(std::int32_t kind, std::uint64_t size, std::int32_t opcode, float value) {
    if (!diagnostic_handler) return;
    diagnostic_handler(DiagnosticEvent{kind, now_ms, size, opcode, value});
}

std::uint32_t Connection::Impl::MillisecondsSinceStart() const {
    // The difference is taken in 64 bits and then truncated, so the value wraps after 2^32 ms,
    // about 49.7 days.
    return static_cast<std::uint32_t>(now_ms - start_ms);  // wire field of 32 bits
}

std::uint64_t Connection::Impl::MaxDatagramSize() const {
    // Without a transport, the protocol's fixed datagram maximum applies.
    return transport ? transport->MaxDatagramSize() : server::protocol::kMaxDatagramBytes;
}

void Connection::Impl::SendTcp(std::span<const std::uint8_t> packet) {
    std::vector<std::uint8_t> frame = server::protocol::FrameTcpPayload(packet);
    // The whole frame is refused if it would overflow the buffer. Sent bytes stay counted until a
    // flush sends everything, so a stalled socket eventually leads to this error.
    if (tcp_send_buffer.size() + frame.size() > kMaxTcpSendBufferBytes) {
        WipeBytes(frame);
        throw std::runtime_error(NetMessage(NetText::TcpSendBufferFull));
    }
    AppendWiping(tcp_send_buffer, frame);
    WipeBytes(frame);  // the login request passes here
}

void Connection::Impl::FlushTcp() {
    // A chunk is framed only while fewer than 60000 bytes wait unsent, so a large upload is spread
    // over several flushes. Example: a 20000-byte upload goes out as chunks of 8000, 8000 and 4000
    // bytes, and only the last carries flag 1.
    if (!editor_upload.empty() && tcp_send_buffer.size() - tcp_sent_bytes < kEditorUploadBacklogBytes) {
        const std::size_t count = std::min(editor_upload.size() - editor_upload_framed, kEditorChunkBytes);
        const bool last = editor_upload_framed + count == editor_upload.size();
        std::vector<std::uint8_t> chunk(kEditorChunkTag.begin(), kEditorChunkTag.end());
        chunk.push_back(last ? 1 : 0);
        const auto* first = reinterpret_cast<const std::uint8_t*>(editor_upload.data()) + editor_upload_framed;
        chunk.insert(chunk.end(), first, first + count);
        SendTcp(chunk);
        editor_upload_framed += count;
        if (last) {
            // Swapping with an empty string releases the upload's storage, and empty() then lets
            // QueueEditorUpload accept the next upload.
            std::string().swap(editor_upload);
            editor_upload_framed = 0;
        }
    }
    while (tcp_sent_bytes < tcp_send_buffer.size()) {
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(tcp_send_buffer.size() - tcp_sent_bytes, std::numeric_limits<std::uint32_t>::max()));
        const std::uint32_t accepted = transport->SendTcp(tcp_send_buffer.data() + tcp_sent_bytes, count);
        // If the transport accepts nothing, the remaining bytes stay in the buffer with
        // tcp_sent_bytes as their offset, ready for the next flush.
        if (accepted == 0) break;
        tcp_sent_bytes += accepted;
        statistics.sent_bytes += accepted;
        Report(kDiagnosticBytesSent, accepted);
    }
    // The buffer is cleared only once every byte has gone, so a partial send keeps both the data
    // and its offset.
    if (tcp_sent_bytes == tcp_send_buffer.size()) {
        WipeBytes(tcp_send_buffer);
        tcp_sent_bytes = 0;
    }
}

void Connection::Impl::SendUdp(std::span<const std::uint8_t> datagram) {
    server::protocol::CheckDatagramSize(datagram.size());
    if (!udp_started) throw std::runtime_error(NetMessage(NetText::UdpNotStarted));
    if (datagram.size() > MaxDatagramSize()) throw PacketSizeError(NetMessage(NetText::DatagramTooLarge));
    // When the transport refuses the datagram, it is dropped without error and without statistics
    // or events.
    if (!transport->SendUdp(std::vector<std::uint8_t>(datagram.begin(), datagram.end()))) return;  // would block
    ++statistics.sent_datagrams;
    statistics.sent_bytes += datagram.size();
    Report(kDiagnosticBytesSent, datagram.size());
    if (CarriesControls(datagram)) Report(kDiagnosticControlsSent);
}

void Connection::Impl::ResetControlMemory() {
    // With no remembered full-state time, the next SendControls sends a full state.
    last_controls.fill(0.0f);
    last_full_controls_ms.reset();
    last_controls_ms.reset();
}

void Connection::SendTcp(std::span<const std::uint8_t> packet) {
    impl_->SendTcp(packet);
}

void Connection::SendUdp(std::span<const std::uint8_t> packet) {
    impl_->SendUdp(packet);
}

// Only Ready connections accept these, and only packets whose first byte is an ordered opcode. The
// hook gets a copy, and true from it means nothing is queued. An ordered record adds 4 bytes, so
// the message plus 4 must fit one datagram.
void Connection::SendReliable(std::span<const std::uint8_t> packet, bool offerToHook) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::Ready) throw std::runtime_error(NetMessage(NetText::NotInGame));
    const auto& ordered = server::protocol::OrderedClientOpcodes();
    if (packet.empty() || std::find(ordered.begin(), ordered.end(), packet[0]) == ordered.end()) {
        throw std::invalid_argument(NetMessage(NetText::NotAnOrderedMessage));
    }
    if (offerToHook && s.outgoing_hook && s.outgoing_hook(std::vector<std::uint8_t>(packet.begin(), packet.end()))) {
        return;
    }
    if (packet.size() + kOrderedRecordHeaderExtra > s.MaxDatagramSize()) {
        throw PacketSizeError(NetMessage(NetText::OrderedMessageTooLarge));
    }
    s.ordered_sender.Enqueue(packet);
}

// Each datagram takes at most kMaxIdBatchIds ids, dropping one id at a time until the encoding
// fits MaxDatagramSize. With a single id left, the batch goes to SendUdp even if it is too large,
// and SendUdp throws PacketSizeError. An empty span sends nothing.
void Connection::SendIdBatches(std::uint32_t tag, std::span<const std::uint32_t> ids) {
    Impl& s = *impl_;
    while (!ids.empty()) {
        std::size_t count = std::min(ids.size(), server::protocol::kMaxIdBatchIds);
        std::vector<std::uint8_t> datagram = server::protocol::EncodeIdBatches(tag, ids.first(count));
        while (datagram.size() > s.MaxDatagramSize() && count >= 2) {
            --count;
            datagram = server::protocol::EncodeIdBatches(tag, ids.first(count));
        }
        s.SendUdp(datagram);
        ids = ids.subspan(count);
    }
}

// Returns the current sequence whether or not a datagram is sent. A full state is sent when
// forced, when none was ever sent, or after 250 ms. Otherwise only the changed fields are listed,
// or every field once 60 ms pass as a keep-alive. Example: 100 ms after a full state, with one
// changed field, the list holds only that field.
std::int32_t Connection::SendControls(const ControlState& values, bool force) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::Ready) return s.control_sequence;

    std::vector<std::uint32_t> changed;
    for (std::uint32_t field = 1; field < kControlValueCount; ++field) {
        if (!(values[field] == s.last_controls[field])) changed.push_back(field);  // NaN counts as changed
    }
    const bool full =
        force || !s.last_full_controls_ms || ElapsedMs(s.now_ms, *s.last_full_controls_ms) >= kFullControlsIntervalMs;
    static constexpr auto kAllFields = AllControlFields();
    std::span<const std::uint32_t> listed;
    if (!full) {
        // A full state always goes with a control datagram, so one was sent.
        const bool keepAlive = ElapsedMs(s.now_ms, s.last_controls_ms.value_or(0)) >= kControlsKeepAliveMs;
        if (changed.empty() && !keepAlive) return s.control_sequence;
        listed = keepAlive ? std::span<const std::uint32_t>(kAllFields) : std::span<const std::uint32_t>(changed);
    }
    // The check comes before the increment, so the sequence stops at INT32_MAX with an error
    // instead of wrapping negative.
    if (s.control_sequence == std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error(NetMessage(NetText::ControlSequenceOverflow));
    }
    ++s.control_sequence;
    const std::vector<std::uint8_t> message = server::protocol::EncodeControls(
        s.decoder.Quantizers(), values, static_cast<std::uint32_t>(s.control_sequence), full, listed);

    std::vector<std::uint8_t> datagram;
    // Without an own vehicle id, the bare control message is sent with no wrapper.
    if (s.own_vehicle_id != 0) {
        datagram.assign(kControlWrapperTag.begin(), kControlWrapperTag.end());
        AppendLittleEndian32(datagram, s.own_vehicle_id);
        AppendLittleEndian32(datagram, s.target_word);
        AppendLittleEndian32(datagram, static_cast<std::uint32_t>(s.control_sequence));
    }
    datagram.insert(datagram.end(), message.begin(), message.end());
    s.SendUdp(datagram);

    // These are updated only after SendUdp returns. If it throws, the remembered state and times
    // keep their old values, though the sequence has already advanced.
    s.last_controls = values;
    s.last_controls_ms = s.now_ms;
    if (full) s.last_full_controls_ms = s.now_ms;
    return s.control_sequence;
}

// Example: target 5 locked gives 0x80000005, while a zero or negative target gives 0. A change of
// vehicle or target word forces the next control datagram to be a full state.
void Connection::SetControlHeader(std::uint32_t ownVehicleId, std::int32_t targetId, bool locked) {
    Impl& s = *impl_;
    const std::uint32_t targetWord =
        targetId > 0 ? static_cast<std::uint32_t>(targetId) | (locked ? kTargetLockedBit : 0u) : 0u;
    if (ownVehicleId != s.own_vehicle_id || targetWord != s.target_word) s.last_full_controls_ms.reset();
    s.own_vehicle_id = ownVehicleId;
    s.target_word = targetWord;
}

const ControlState& Connection::LastSentControls() const {
    return impl_->last_controls;
}

// Accepted only while Ready with no upload pending, and only for a payload that is non-empty and
// within kMaxEditorPayloadBytes. Otherwise it returns false. FlushTcp later sends an accepted
// payload out in chunks.
bool Connection::QueueEditorUpload(std::string payload) {
    Impl& s = *impl_;
    if (s.state != ConnectionState::Ready || !s.editor_upload.empty() || payload.empty() ||
        payload.size() > kMaxEditorPayloadBytes) {
        return false;
    }
    s.editor_upload = std::move(payload);
    s.editor_upload_framed = 0;
    return true;
}

const NetworkStatistics& Connection::Statistics() const {
    return impl_->statistics;
}

std::uint64_t Connection::MillisecondsSinceReceive(std::uint64_t nowMs) const {
    // The elapsed time uses the caller's clock value rather than the stored now_ms.
    return ElapsedMs(nowMs, impl_->last_receive_ms);
}

void Connection::SetDiagnosticHandler(DiagnosticHandler handler) {
    impl_->diagnostic_handler = std::move(handler);
}

}  // namespace quarrix::client::net
