#pragma once
// A player as the server describes it, and one line of the message log.

#include <cmath>
#include <cstdint>
#include <string>

#include "net/protocol/server_messages.h"

namespace quarrix::client {

// The PlayerInfo record as received; PlayerUpdate overwrites team, kills,
// deaths, current kills, group id and the two ordering values.
using PlayerEntry = server::protocol::PlayerInfo;

// Orders two values of a list shown highest first: negative when a goes
// before b, positive when after, 0 when neither. A NaN (the server's values are
// not trusted to be numbers) goes after every number and ties with another
// NaN, so that the order stays a strict weak order and the next key decides.
inline int CompareHighestFirst(float a, float b) {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    if (a > b) return -1;
    if (a < b) return 1;
    return 0;
}

// The players' list order: the squad value (-1 for a squad the squad list
// does not hold), then kudos (the first ordering value), then standing (the
// second), each highest first. Equal players
// are left in the order they came in (callers sort stably).
inline bool PlayerListBefore(const PlayerEntry& a, float squadA, const PlayerEntry& b, float squadB) {
    if (const int c = CompareHighestFirst(squadA, squadB); c != 0) return c < 0;
    if (const int c = CompareHighestFirst(a.first_ordering_value, b.first_ordering_value); c != 0) return c < 0;
    return CompareHighestFirst(a.second_ordering_value, b.second_ordering_value) < 0;
}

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
