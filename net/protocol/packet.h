#pragma once
// One decoded game packet: its opcode and the record of its message.

#include <cstdint>
#include <type_traits>
#include <variant>

#include "net/protocol/out_of_line.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"

namespace quarrix::server::protocol {

// The alternatives' order is fixed: code that inspects a packet may test the
// index, and opcodes 11/12 and 14/15 share one alternative each. The four
// records of several hundred bytes or more are held out of line, so that a
// packet costs about 150 bytes whatever it carries; read them through
// Packet::Find and Packet::Get, which see through the holder.
using Message = std::variant<ServerHello,                      //  0  opcode 19
                             StreamTable,                      //  1  3
                             StreamControl,                    //  2  2
                             PingMessage,                      //  3  11, 12
                             NewWorld,                         //  4  22
                             OwnPlayer,                        //  5  23
                             PlayerInfo,                       //  6  26
                             PlayerUpdate,                     //  7  28
                             Update,                           //  8  14, 15
                             OwnSpawn,                         //  9  24
                             PlayerVehicle,                    // 10  30
                             PlayerRemoved,                    // 11  27
                             PlayerDestroyed,                  // 12  29
                             EntitiesRemoved,                  // 13  21
                             IdGroup,                          // 14  20
                             ChatMessage,                      // 15  31
                             LoginStatus,                      // 16  34
                             ServerLabel,                      // 17  35
                             EntryReply,                       // 18  37
                             OutOfLine<TeamInfo>,              // 19  40
                             EntityStatus,                     // 20  41
                             DockStatus,                       // 21  56
                             ObjectText,                       // 22  39
                             TimedObject,                      // 23  45
                             TeamRecord,                       // 24  42
                             MatchState,                       // 25  47
                             FlagMessage,                      // 26  49
                             EntityList,                       // 27  13
                             ServerText,                       // 28  17
                             ServerNotice,                     // 29  62
                             VersionRejected,                  // 30  55
                             SessionEnded,                     // 31  65
                             ClientOptionReply,                // 32  78
                             DocumentData,                     // 33  54
                             BytePairList,                     // 34  44
                             WarpFlags,                        // 35  48
                             MarkerInfo,                       // 36  60
                             MarkerRemoved,                    // 37  61
                             OutOfLine<SessionSettings>,       // 38  36
                             OutOfLine<QuantizerTable>,        // 39  50
                             NamedValueList,                   // 40  80
                             OutOfLine<PhysicsSessionRecord>,  // 41  86
                             RawMessage>;                      // 42  any other opcode

static_assert(std::variant_size_v<Message> == 43);

// The records the variant holds out of line.
template <class T>
inline constexpr bool kHeldOutOfLine = std::is_same_v<T, TeamInfo> || std::is_same_v<T, SessionSettings> ||
                                       std::is_same_v<T, QuantizerTable> || std::is_same_v<T, PhysicsSessionRecord>;
// The variant's alternative for a record: the record, or its holder.
template <class T>
using MessageSlot = std::conditional_t<kHeldOutOfLine<T>, OutOfLine<T>, T>;

struct Packet {
    std::uint8_t opcode = 0;
    Message message;

    template <class T>
    bool Holds() const {
        return std::holds_alternative<MessageSlot<T>>(message);
    }
    // The record when the packet carries one of this type, else null.
    template <class T>
    const T* Find() const {
        const auto* slot = std::get_if<MessageSlot<T>>(&message);
        if constexpr (!kHeldOutOfLine<T>) {
            return slot;
        } else {
            return slot ? &**slot : nullptr;
        }
    }
    // The record; std::bad_variant_access when the packet carries another.
    template <class T>
    const T& Get() const {
        if (const T* record = Find<T>()) return *record;
        throw std::bad_variant_access();
    }

    bool operator==(const Packet&) const = default;
};

}  // namespace quarrix::server::protocol

namespace quarrix::client::net {
using server::protocol::Packet;
}  // namespace quarrix::client::net
