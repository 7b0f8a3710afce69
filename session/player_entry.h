#pragma once
// A player as the server describes it, and one line of the message log.

#include <cstdint>
#include <string>

#include "net/protocol/server_messages.h"

namespace quarrix::client {

// The PlayerInfo record as received; PlayerUpdate overwrites team, kills,
// deaths, current kills, group id and the two ordering values.
using PlayerEntry = server::protocol::PlayerInfo;

// Notices have channel 1; the game loop's own texts channel 8 and recipient
// kind 8; chat lines copy the chat record and the sender's name and team.
struct MessageLogEntry {
    std::uint64_t number = 0;
    std::int32_t channel = 0;
    std::int32_t sender = 0;
    std::int32_t recipient_kind = 0;
    std::int32_t recipient = 0;
    std::string text;
    std::string sender_name;
    std::string sender_second_text;
    std::int32_t sender_team = 0;
};

}  // namespace quarrix::client
