#pragma once
// The two carriers of game packets and the older client's receive limits,
// which the server was built around.
//
// TCP frame, back to back in the byte stream:
//
//   +--------+--------+----------------------+
//   | length (16, BE) | payload (length - 2) |    length 3..10242
//   +--------+--------+----------------------+
//
// UDP datagram: 1..3072 bytes, framed by the datagram itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarrix::server::protocol {

inline constexpr std::size_t kMaxTcpPayloadBytes = 10240;
inline constexpr std::size_t kMaxDatagramBytes = 3072;
// Stream records number their messages 0..65534 on the wire, then wrap.
inline constexpr std::uint32_t kWireSequenceSpan = 65535;

// The length prefix and a copy of the payload. An empty payload or one over
// 10240 bytes throws PacketSizeError.
std::vector<std::uint8_t> FrameTcpPayload(std::span<const std::uint8_t> payload);

// The length (prefix included) of the complete frame at the front of bytes, or
// 0 while it is incomplete; the length check is ExtractTcpFrame's. Lets a
// reader walk many frames of one buffer and remove them all at once.
std::size_t CompleteTcpFrameLength(std::span<const std::uint8_t> bytes);

// Takes the first complete frame off the front of the receive buffer into
// payload and returns true; returns false, leaving both untouched, while the
// frame is incomplete. A length outside 3..10242 throws DecodeError as soon as
// the two length bytes are there, and the buffer is left as it was.
bool ExtractTcpFrame(std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>& payload);

// Throws PacketSizeError for an empty datagram or one over 3072 bytes.
void CheckDatagramSize(std::size_t size);

}  // namespace quarrix::server::protocol
