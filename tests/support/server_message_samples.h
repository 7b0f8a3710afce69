#pragma once
// One encoded example of every server message kind the decoder reads, with the
// record it must decode to. Shared by the decoder tests and the fuzz seed
// writer. Each sample decodes on a fresh decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol/packet.h"
#include "net/protocol/quantizer.h"

namespace quarrix::test {

struct ServerMessageSample {
    std::string name;
    std::vector<std::uint8_t> packet;
    std::uint8_t opcode = 0;
    std::size_t alternative = 0;  // index in the Packet's message variant
    server::protocol::Message message;
};

std::vector<ServerMessageSample> ServerMessageSamples();

// The table of the quantizer-table sample: 8-bit entity-list kinds and
// 16-bit entity-list positions in -100..100.
server::protocol::QuantizerTable SampleQuantizerTable();

}  // namespace quarrix::test
