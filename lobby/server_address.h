#pragma once
// The address of a game server as the player types it in the title screen's
// prompt: a host, optionally followed by a colon and a port. There is no
// further syntax: a second colon makes the port text non-numeric, so
// bracketed IPv6 addresses are not accepted.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrix::client::ui {

struct ServerAddress {
    std::string host;       // not empty; no space, tab, carriage return or line feed
    std::int32_t port = 0;  // 1..65535
    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// The address of the text, trimmed of spaces, tabs, carriage returns and line
// feeds, with the default port when it names none. Throws
// std::invalid_argument with the player's text for an empty address, a port
// that is not 1 to 5 digits, and an empty or spaced host or a port outside
// 1..65535.
ServerAddress ParseServerAddress(std::string_view text, std::int32_t defaultPort);

}  // namespace quarrix::client::ui
