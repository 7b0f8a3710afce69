#pragma once
// The test game server serving a session through the relay: the script for a
// client whose session provider takes the packets over and binds to a relay
// beside the server (the test relay peer).
//
// It differs from the default script in what such a server sends: a session
// key of 64 hexadecimal digits (the relay's HELLO key), no physics session
// record (the provider turns the settings record into the movement tuning),
// a settings record with the Tank's and Scout's movement values, jet blocks
// and four support-jet rows per list, a stream table that keeps every opcode
// above 3 unreliable (mode 0), pings in their short form, and the readiness
// code of the relay in the enter-Ready message.

#include <string>

#include "test_game_server.h"

namespace quarrix::test {

inline constexpr const char* kRelaySessionKey = "5f1e0d2c3b4a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

GameServerScript RelaySessionScript(const std::string& sessionKey = kRelaySessionKey);

}  // namespace quarrix::test
