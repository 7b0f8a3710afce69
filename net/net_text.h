#pragma once
// The texts the connection layer raises for socket and stream-layer failures.
//
// Each comes from the protected text store under the identifier noted below.

#include <string>

namespace quarrix::client::net {

enum class NetText {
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

}  // namespace quarrix::client::net
