/*
 * Builds and parses the big-endian length-prefixed TCP frame and checks datagram sizes. The prefix
 * counts its own two bytes: an n-byte payload gets prefix n + 2. CompleteTcpFrameLength reads and
 * validates that prefix, and ExtractTcpFrame uses it to move one frame out of a receive buffer.
 */
#include "net/protocol/framing.h"

#include "net/protocol/codec_error.h"

namespace quarrix::server::protocol {

std::vector<std::uint8_t> FrameTcpPayload(std::span<const std::uint8_t> payload) {
    if (payload.empty() || payload.size() > kMaxTcpPayloadBytes) {
        throw PacketSizeError(CodecMessage(CodecText::TcpPayloadSize));
    }
    // For example, a 300-byte payload gives length 302 = 0x012E, so the prefix bytes are 0x01,
    // 0x2E.
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> frame;
    frame.reserve(length);
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::size_t CompleteTcpFrameLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return 0;
    const std::size_t length = std::size_t{bytes[0]} << 8 | bytes[1];
    // A length of 3 is the smallest, carrying one payload byte. The check runs as soon as the two
    // prefix bytes arrive, before the rest of the frame does.
    if (length < 3 || length > kMaxTcpPayloadBytes + 2) ThrowDecodeError(CodecText::TcpFrameLength);
    return bytes.size() < length ? 0 : length;
}

bool ExtractTcpFrame(std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>& payload) {
    const std::size_t length = CompleteTcpFrameLength(buffer);
    if (length == 0) return false;
    payload.assign(buffer.begin() + 2, buffer.begin() + static_cast<std::ptrdiff_t>(length));
    // The payload is copied out before the frame, prefix included, is erased. Any later frames
    // move to the front.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

void CheckDatagramSize(std::size_t size) {
    if (size == 0 || size > kMaxDatagramBytes) throw PacketSizeError(CodecMessage(CodecText::DatagramSize));
}

}  // namespace quarrix::server::protocol
