#pragma once
// The parameters of one connection to the game server, copied into the
// connection at each connect.

#include <cstdint>
#include <string>

namespace quarrix::client::net {

struct ConnectionSettings {
    std::string host = "127.0.0.1";      // host name or IPv4 address
    std::string handle = "Player";       // login handle
    std::string password;                // password, or the reconnect ticket when resuming (a secret)
    std::uint32_t port = 2627;           // TCP port
    std::uint32_t receive_timeout_ms = 15000;
    std::uint32_t udp_port = 0;          // 0: the port the server announces
    bool interactive_login = false;      // the player types handle and password
    bool reconnect_tickets = true;
    std::uint64_t datagram_budget = 3072;  // largest UDP datagram, bytes
};

}  // namespace quarrix::client::net
