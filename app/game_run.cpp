#include "app/game_run.h"

#include <stdexcept>

namespace quarrix::client {

int RunGame(GameOptions&) {
    throw std::runtime_error("The multiplayer and replay game run is not available in this build yet");
}

}  // namespace quarrix::client
