#pragma once
// The parameters of one connection to the game server, copied into the
// connection at each connect.

#include <cstdint>
#include <string>

#include "base/secret_text.h"

namespace quarrix::client::net {

struct ConnectionSettings {
    std::string host = "127.0.0.1";  // host name or IPv4 address
    std::string handle = "Player";   // login handle
    SecretText password;             // password, or the reconnect ticket when resuming
    std::uint32_t port = 2627;       // TCP port
    std::uint32_t receive_timeout_ms = 15000;
    std::uint32_t udp_port = 0;      // 0: the port the server announces
    bool interactive_login = false;  // the player types handle and password
    bool reconnect_tickets = true;
    std::uint64_t datagram_budget = 3072;  // largest UDP datagram, bytes
};

// What a connect accepts: port 1..65535, UDP port 0..65535, datagram budget
// 256..3072, a receive time-out of at least 1000 ms, and a handle of at most
// 64 characters that is empty only with interactive login.
bool AreAcceptable(const ConnectionSettings& settings);

}  // namespace quarrix::client::net
