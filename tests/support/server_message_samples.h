#pragma once
// One encoded example of every server message kind the decoder reads, with the
// record it must decode to. Shared by the decoder tests and the fuzz seed
// writer. Each sample decodes on a fresh decoder that has first taken the
// sample's setup packets (the settings and quantiser table it is read against).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol/packet.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/state_messages.h"

namespace quarrix::test {

struct ServerMessageSample {
    std::string name;
    std::vector<std::uint8_t> packet;
    std::uint8_t opcode = 0;
    std::size_t alternative = 0;  // index in the Packet's message variant
    server::protocol::Message message;
    std::vector<std::vector<std::uint8_t>> setup{};
};

std::vector<ServerMessageSample> ServerMessageSamples();

// The table of the quantizer-table sample: 8-bit entity-list kinds and
// 16-bit entity-list positions in -100..100.
server::protocol::QuantizerTable SampleQuantizerTable();

// The settings of the settings sample, read by the update and spawn samples.
// Weapon rows (set: available slots; slots with row bytes 1, 2, 3, 4):
//   set 0: all 13;     {0, 2, 5}, {1, 3}, all but 6, {1, 12}
//   set 1: slots 0..7; {1, 4},    {0},    {0..4},     {1, 3}
//   set 2: none (its row bytes 1..4 are set and must be ignored)
//   set 3: slot 4;     none,      none,   none,       none
server::protocol::SessionSettings SampleSessionSettings();

// The physics session record of the "QPC2" sample: the built-in parameter sets.
server::protocol::PhysicsSessionRecord SamplePhysicsSessionRecord();

}  // namespace quarrix::test
