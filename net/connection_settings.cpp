/*
 * Settings are checked against fixed ranges: TCP port 1 to 65535, UDP port at most 65535, a
 * datagram budget of 256 to 3072, and a receive timeout of at least 1000 ms.
 */
#include "net/connection_settings.h"

namespace quarrix::client::net {
namespace {

constexpr std::uint32_t kMaxPort = 65535;
constexpr std::uint64_t kMinDatagramBudget = 256;
constexpr std::uint64_t kMaxDatagramBudget = 3072;
constexpr std::uint32_t kMinReceiveTimeoutMs = 1000;
constexpr std::size_t kMaxHandleLength = 64;

}  // namespace

// A UDP port of 0 passes. The handle may be empty only with interactive login, and may have at
// most 64 characters.
bool AreAcceptable(const ConnectionSettings& settings) {
    return settings.port >= 1 && settings.port <= kMaxPort && settings.udp_port <= kMaxPort &&
           settings.datagram_budget >= kMinDatagramBudget && settings.datagram_budget <= kMaxDatagramBudget &&
           settings.receive_timeout_ms >= kMinReceiveTimeoutMs &&
           (settings.interactive_login || !settings.handle.empty()) && settings.handle.size() <= kMaxHandleLength;
}

}  // namespace quarrix::client::net
