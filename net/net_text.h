#pragma once
// The texts the connection layer raises: the connection's own, and those of
// the sockets and the stream layer.
//
// Each comes from the protected text store under the identifier noted below.

#include <string>

namespace quarrix::client::net {

enum class NetText {
    // Connection.
    TcpSendBufferFull,            // protected 0
    UdpNotStarted,                // protected 1
    DatagramTooLarge,             // protected 2
    UdpPortZero,                  // protected 3
    PhysicsWithSessionMod,        // protected 6
    EditorChunkInvalid,           // protected 13
    EditorPayloadsWaiting,        // protected 14
    TcpReceiveOverflow,           // protected 15
    ReceiveTimeout,               // protected 16
    ModHooksWhileConnected,       // protected 17
    InjectedPacketEmpty,          // protected 18
    InjectedPacketRoute,          // protected 19
    ReadinessRelease,             // protected 20
    SettingsInvalid,              // protected 21
    HandleNotAsked,               // protected 22
    HandleLength,                 // protected 23
    PasswordNotAsked,             // protected 24
    PasswordLength,               // protected 25
    NotInGame,                    // protected 26
    NotAnOrderedMessage,          // protected 27
    OrderedMessageTooLarge,       // protected 28
    ControlSequenceOverflow,      // protected 29
    OfflineDecodeWhileConnected,  // protected 30
    // Stream-layer configuration and datagram walk.
    StreamGroupTwice,            // protected 4
    StreamModeRefused,           // protected 5
    ReliableHeaderTruncated,     // protected 7
    ReliableLengthInvalid,       // protected 8
    EmptyRecordTruncated,        // protected 9
    SequencedPositionTruncated,  // protected 10
    StreamControlTruncated,      // protected 11
    UnreliableLengthInvalid,     // protected 12
    // Sockets.
    NonBlockingMode,  // protected 31
    SocketLibrary,    // protected 32
    CreateSocket,     // protected 33
    BindUdp,          // protected 34
    StartConnect,     // protected 35
    PollConnect,      // protected 36
    ConnectFailed,    // protected 37
    ConnectResult,    // protected 38
    ConnectUdp,       // protected 39
    ReceiveFailed,    // protected 40
    ServerClosed,     // protected 41
    TcpSendFailed,    // protected 42
    TcpSendNothing,   // protected 43
    UdpSendFailed,    // protected 44
};

// The message text; never empty.
std::string NetMessage(NetText text);
// A DecodeError whose text is looked up only when it is read.
[[noreturn]] void ThrowNetDecodeError(NetText text);

}  // namespace quarrix::client::net
