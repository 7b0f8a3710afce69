#include "net/net_text.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/protected_text.h"
#include "net/protocol/codec_error.h"

namespace quarrix::client::net {
namespace {

// The protected text of each NetText, in enumeration order.
constexpr std::uint32_t kNetTextIds[] = {
    0,   // TcpSendBufferFull
    1,   // UdpNotStarted
    2,   // DatagramTooLarge
    3,   // UdpPortZero
    6,   // PhysicsWithSessionMod
    13,  // EditorChunkInvalid
    14,  // EditorPayloadsWaiting
    15,  // TcpReceiveOverflow
    16,  // ReceiveTimeout
    17,  // ModHooksWhileConnected
    18,  // InjectedPacketEmpty
    19,  // InjectedPacketRoute
    20,  // ReadinessRelease
    21,  // SettingsInvalid
    22,  // HandleNotAsked
    23,  // HandleLength
    24,  // PasswordNotAsked
    25,  // PasswordLength
    26,  // NotInGame
    27,  // NotAnOrderedMessage
    28,  // OrderedMessageTooLarge
    29,  // ControlSequenceOverflow
    30,  // OfflineDecodeWhileConnected
    4,   // StreamGroupTwice
    5,   // StreamModeRefused
    7,   // ReliableHeaderTruncated
    8,   // ReliableLengthInvalid
    9,   // EmptyRecordTruncated
    10,  // SequencedPositionTruncated
    11,  // StreamControlTruncated
    12,  // UnreliableLengthInvalid
    31,  // NonBlockingMode
    32,  // SocketLibrary
    33,  // CreateSocket
    34,  // BindUdp
    35,  // StartConnect
    36,  // PollConnect
    37,  // ConnectFailed
    38,  // ConnectResult
    39,  // ConnectUdp
    40,  // ReceiveFailed
    41,  // ServerClosed
    42,  // TcpSendFailed
    43,  // TcpSendNothing
    44,  // UdpSendFailed
};
static_assert(std::size(kNetTextIds) == static_cast<std::size_t>(NetText::UdpSendFailed) + 1,
              "every NetText needs its protected text");

}  // namespace

std::string NetMessage(NetText text) {
    const auto index = static_cast<std::size_t>(text);
    return index < std::size(kNetTextIds) ? ProtectedTextString(kNetTextIds[index]) : std::string("network error");
}

void ThrowNetDecodeError(NetText text) {
    const auto index = static_cast<std::size_t>(text);
    if (index >= std::size(kNetTextIds)) throw server::protocol::DecodeError("network error");
    throw server::protocol::DecodeError::Protected(kNetTextIds[index]);
}

}  // namespace quarrix::client::net
