#pragma once
// One decoded game packet: its opcode and the record of its message.

#include <cstdint>
#include <variant>

#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"

namespace quarrix::server::protocol {

// The alternatives' order is fixed: code that inspects a packet may test the
// index, and opcodes 11/12 and 14/15 share one alternative each.
using Message = std::variant<ServerHello,           //  0  opcode 19
                             StreamTable,           //  1  3
                             StreamControl,         //  2  2
                             PingMessage,           //  3  11, 12
                             NewWorld,              //  4  22
                             OwnPlayer,             //  5  23
                             PlayerInfo,            //  6  26
                             PlayerUpdate,          //  7  28
                             Update,                //  8  14, 15
                             OwnSpawn,              //  9  24
                             PlayerVehicle,         // 10  30
                             PlayerRemoved,         // 11  27
                             PlayerDestroyed,       // 12  29
                             EntitiesRemoved,       // 13  21
                             IdGroup,               // 14  20
                             ChatMessage,           // 15  31
                             LoginStatus,           // 16  34
                             ServerLabel,           // 17  35
                             EntryReply,            // 18  37
                             TeamInfo,              // 19  40
                             EntityStatus,          // 20  41
                             DockStatus,            // 21  56
                             ObjectText,            // 22  39
                             TimedObject,           // 23  45
                             TeamRecord,            // 24  42
                             MatchState,            // 25  47
                             FlagMessage,           // 26  49
                             EntityList,            // 27  13
                             ServerText,            // 28  17
                             ServerNotice,          // 29  62
                             VersionRejected,       // 30  55
                             SessionEnded,          // 31  65
                             ClientOptionReply,     // 32  78
                             DocumentData,          // 33  54
                             BytePairList,          // 34  44
                             WarpFlags,             // 35  48
                             MarkerInfo,            // 36  60
                             MarkerRemoved,         // 37  61
                             SessionSettings,       // 38  36
                             QuantizerTable,        // 39  50
                             NamedValueList,        // 40  80
                             PhysicsSessionRecord,  // 41  86
                             RawMessage>;           // 42  any other opcode

static_assert(std::variant_size_v<Message> == 43);

struct Packet {
    std::uint8_t opcode = 0;
    Message message;
    bool operator==(const Packet&) const = default;
};

}  // namespace quarrix::server::protocol

namespace quarrix::client::net {
using server::protocol::Packet;
}  // namespace quarrix::client::net
