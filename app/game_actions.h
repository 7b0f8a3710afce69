#pragma once
// The chat lines that the game's key commands send: the distress call and the
// bomber's drop.

#include <string>
#include <string_view>

namespace quarrix::client {

class GameSession;

// The team chat line of a "distress" command: the text after its first eight
// characters, read as one quoted string (a double-quoted text with backslash
// escapes, or a plain word; the default call when there is none), " in " and
// the own vehicle's grid cell, its health and fuel in percent, then what it
// carries: cargo, and its own or the enemy's uplink.
std::string DistressChatLine(GameSession& session, std::string_view command);

// "!bomb x y z", each coordinate in six significant digits.
std::string BombChatLine(float x, float y, float z);

}  // namespace quarrix::client
