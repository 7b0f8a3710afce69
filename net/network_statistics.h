#pragma once
// What the connection counts, and the events it reports to the network graphs.

#include <cstdint>
#include <functional>

namespace quarrix::client::net {

// All counters start at 0 at each connect.
struct NetworkStatistics {
    std::uint64_t received_datagrams = 0;   // non-empty datagrams received
    std::uint64_t sent_datagrams = 0;       // datagrams the transport accepted
    std::uint64_t decoded_packets = 0;      // game packets decoded
    std::uint64_t malformed_datagrams = 0;  // datagrams dropped by a decode or size error
    std::uint64_t received_bytes = 0;       // TCP and UDP
    std::uint64_t sent_bytes = 0;           // accepted by the transport, TCP and UDP
    std::uint32_t rtt_ms = 0;               // last accepted round trip
    std::uint32_t pending_reliable = 0;     // ordered records queued plus in flight
    std::uint32_t udp_key_attempts = 0;     // UDP link messages sent
    std::uint32_t udp_destination = 0;      // UDP port the connection linked to

    bool operator==(const NetworkStatistics&) const = default;
};

enum DiagnosticKind : std::int32_t {
    kDiagnosticConnectStarted = 0,  // time
    kDiagnosticBytesReceived = 1,   // size: one TCP read or one non-empty datagram
    kDiagnosticBytesSent = 2,       // size: one TCP send call's accepted bytes or one datagram
    kDiagnosticPacketReceived = 3,  // size (packet bytes - 1, or 3 for a stream marker), opcode
    kDiagnosticRoundTrip = 4,       // value: milliseconds
    kDiagnosticControlsSent = 5,    // a control-state datagram went out
};

// Fields a kind does not name are 0.
struct DiagnosticEvent {
    std::int32_t kind = 0;
    std::uint64_t time_ms = 0;  // the connection's current time
    std::uint64_t size = 0;
    std::int32_t opcode = 0;
    float value = 0.0f;

    bool operator==(const DiagnosticEvent&) const = default;
};

// Called synchronously from inside the connection's operations; must not call
// back into the connection.
using DiagnosticHandler = std::function<void(const DiagnosticEvent&)>;

}  // namespace quarrix::client::net
