/*
 * Takes a datagram apart front to back, choosing each part's branch by its first byte: opcodes of
 * reliable streams go through IncomingStreams, opcodes 1 and 4 move stream positions, and
 * everything else becomes an unreliable message sized by UnreliableLength. Each branch advances
 * the offset by exactly its part's length, so the loop ends at the datagram's end or at the first
 * Fail.
 */
#include "net/datagram_walk.h"

#include <optional>

#include "net/net_text.h"
#include "net/protocol/codec_error.h"

namespace quarrix::client::net {
namespace {

using server::protocol::DecodeError;

constexpr std::uint8_t kEmptyRecordMarker = 1;
constexpr std::uint8_t kStreamControl = 2;
constexpr std::uint8_t kSequencedPosition = 4;
constexpr std::uint8_t kOneByteMessage = 77;
constexpr std::size_t kMarkerBytes = 4;

[[noreturn]] void Fail(NetText text) {
    ThrowNetDecodeError(text);
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

void Release(ReceiveResult& result, DatagramWalkHandler& handler) {
    for (const std::vector<std::uint8_t>& record : result.released) handler.HandleMessage(RecordMessage(record));
}

// The length of an unreliable message at the front of rest, if it has one.
std::optional<std::size_t> UnreliableLength(std::span<const std::uint8_t> rest) {
    switch (rest[0]) {
        case kStreamControl: {
            if (rest.size() < 2) Fail(NetText::StreamControlTruncated);
            // Total lengths for kinds 0, 1 and 2; any other kind gives no length, which the caller
            // turns into UnreliableLengthInvalid.
            constexpr std::size_t kByKind[] = {6, 5, 9};
            if (rest[1] >= std::size(kByKind)) return std::nullopt;
            return kByKind[rest[1]];
        }
        case kOneByteMessage:
            return 1;
        default:
            // With no length field, the message takes every remaining byte, so nothing after it in
            // the datagram is read.
            return rest.size();
    }
}

}  // namespace

void WalkDatagram(IncomingStreams& streams, std::span<const std::uint8_t> datagram, DatagramWalkHandler& handler) {
    std::size_t offset = 0;
    while (offset < datagram.size()) {
        const std::span<const std::uint8_t> rest = datagram.subspan(offset);
        const std::uint8_t opcode = rest[0];
        const StreamMode mode = streams.ModeOf(opcode);
        // This is checked before the marker opcodes. FromTable refuses reliable modes below opcode
        // 5, so 1, 2 and 4 still reach their own branches.
        if (mode == StreamMode::Sequenced || mode == StreamMode::Ordered) {
            if (rest.size() < kReliableHeaderBytes) Fail(NetText::ReliableHeaderTruncated);
            const std::size_t length = ReadU16(rest.subspan(3));
            // A length below the header size would leave the offset stuck or inside the record, so
            // it fails instead of looping.
            if (length < kReliableHeaderBytes || length > rest.size()) Fail(NetText::ReliableLengthInvalid);
            const std::span<const std::uint8_t> record = rest.first(length);
            ReceiveResult result = streams.ReceiveReliable(record);
            if (result.acknowledge)
                handler.SendAcknowledgement(MakeAcknowledgement(opcode, ReadU16(record.subspan(1))));
            Release(result, handler);
            offset += length;
        } else if (opcode == kEmptyRecordMarker) {
            if (rest.size() < kMarkerBytes) Fail(NetText::EmptyRecordTruncated);
            const std::uint16_t sequence = ReadU16(rest.subspan(2));
            ReceiveResult result = streams.ReceiveEmptyRecord(rest[1], sequence);
            // ReceiveEmptyRecord always asks for an acknowledgement, so one is sent without
            // checking result.acknowledge, even for an opcode the streams ignore.
            handler.SendAcknowledgement(MakeAcknowledgement(rest[1], sequence));
            Release(result, handler);
            handler.StreamMarker(kEmptyRecordMarker);
            offset += kMarkerBytes;
        } else if (opcode == kSequencedPosition) {
            if (rest.size() < kMarkerBytes) Fail(NetText::SequencedPositionTruncated);
            streams.SetSequencedPosition(rest[1], ReadU16(rest.subspan(2)));
            handler.StreamMarker(kSequencedPosition);
            offset += kMarkerBytes;
        } else {
            const std::optional<std::size_t> length = UnreliableLength(rest);
            if (!length || *length > rest.size()) Fail(NetText::UnreliableLengthInvalid);
            handler.HandleMessage(rest.first(*length));
            offset += *length;
        }
    }
}

}  // namespace quarrix::client::net
