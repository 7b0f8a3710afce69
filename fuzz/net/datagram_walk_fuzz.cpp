// Walks server datagrams through the client's incoming streams. The first
// byte picks the stream configuration; the rest is a sequence of datagrams,
// each prefixed by a one-byte length, walked against the same streams so that
// held records and window state carry from one datagram to the next.

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/datagram_walk.h"
#include "net/protocol/codec_error.h"

namespace {

using quarrix::client::net::DatagramWalkHandler;
using quarrix::client::net::IncomingStreams;

struct Sink final : DatagramWalkHandler {
    void SendAcknowledgement(std::vector<std::uint8_t> acknowledgement) override { bytes += acknowledgement.size(); }
    void HandleMessage(std::span<const std::uint8_t> message) override {
        if (!message.empty()) bytes += message[0] + message.size();
    }
    void StreamMarker(std::uint8_t opcode) override { bytes += opcode; }
    std::size_t bytes = 0;
};

IncomingStreams Configuration(std::uint8_t choice) {
    quarrix::server::protocol::StreamTable table;
    // Opcodes 5..12 ordered or sequenced by the choice's bits; 13 and 14 share
    // the group of 5; with bit 7 the stream control opcodes 1 and 4 join it too.
    for (std::uint8_t i = 0; i < 7; ++i) {
        table.modes.push_back({static_cast<std::uint8_t>(5 + i), static_cast<std::uint8_t>((choice >> i) & 1 ? 3 : 1)});
    }
    table.groups.push_back({5, 13, 14});
    if (choice & 0x80) table.groups.push_back({6, 1, 4});
    return IncomingStreams::FromTable(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    IncomingStreams streams = Configuration(data[0]);
    Sink sink;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 1);
        try {
            quarrix::client::net::WalkDatagram(streams, rest.subspan(1, length), sink);
        } catch (const quarrix::server::protocol::DecodeError&) {
            // Malformed datagrams are dropped; the streams keep what they took.
        }
        rest = rest.subspan(1 + length);
    }
    return 0;
}
