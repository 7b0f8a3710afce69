#pragma once
// The ranked match move of the frame: admission to a ranked match the lobby
// found, the connect to the ranked server with its ticket, the status polls
// for the round and the result, and the way back to the previous server.
//
//   idle -> admission asked -> ticket -> on the ranked server, status every
//   2000 ms -> result known -> return asked every 5000 ms -> back -> idle
//
// The web requests run on threads of their own (RankedTasks); the frame polls
// their futures without waiting. Each failure becomes a status line or a
// notice and is retried 5000 ms later.

#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "app/game_screen.h"

namespace quarrix::client {

inline constexpr std::uint32_t kRankedPort = 2630;
// The maker's ranked game server.
inline constexpr const char* kRankedHost = "quarrix.net";
inline constexpr std::uint64_t kRankedRetryMs = 5000;
inline constexpr std::uint64_t kRankedStatusIntervalMs = 2000;

// Steps 1 to 5 of the move, each at most once per frame.
void RunRankedSteps(GameScreen& screen);

}  // namespace quarrix::client
