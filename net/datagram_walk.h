#pragma once
// Splits a received datagram into the messages it carries. A datagram holds,
// back to back, any mix of:
//
//   reliable record     opcode of a sequenced or ordered stream, 5-byte header
//                       with its own length (see incoming_streams.h)
//   empty-record marker 01 | opcode | sequence (16)           4 bytes
//   sequenced position  04 | opcode | sequence (16)           4 bytes
//   stream control      02 | kind | ...      6, 5 or 9 bytes by kind 0, 1, 2
//   message 77          one byte
//   anything else       an unreliable message running to the datagram's end

#include <cstdint>
#include <span>
#include <vector>

#include "net/incoming_streams.h"

namespace quarrix::client::net {

// What the walk produces, in datagram order.
class DatagramWalkHandler {
public:
    virtual ~DatagramWalkHandler() = default;
    // An acknowledgement to send over UDP at once.
    virtual void SendAcknowledgement(std::vector<std::uint8_t> acknowledgement) = 0;
    // One game message (opcode byte first) that arrived over UDP.
    virtual void HandleMessage(std::span<const std::uint8_t> message) = 0;
    // An empty-record marker (opcode 1) or a sequenced position (opcode 4) was
    // taken; the connection reports it as a received 3-byte packet.
    virtual void StreamMarker(std::uint8_t opcode) = 0;
};

// Walks the whole datagram through the incoming streams. A malformed part
// throws DecodeError and ends the walk; what was handed over before it stays
// handed over, and the streams keep what they took.
void WalkDatagram(IncomingStreams& streams, std::span<const std::uint8_t> datagram, DatagramWalkHandler& handler);

}  // namespace quarrix::client::net
