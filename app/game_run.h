#pragma once

#include "app/options.h"

namespace quarrix::client {

// Runs one multiplayer or replay game. Returns 0 when the run ended normally,
// 1 when the connection ended in failure, 3 to ask for a relaunch through the
// launcher.
int RunGame(GameOptions& options);

}  // namespace quarrix::client
