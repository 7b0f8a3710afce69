#pragma once
// The DirectInput 8 joystick driver of the game window.

#include <memory>

#include "display/joystick.h"

namespace quarrix::client {

// window: the game window's HWND, which devices cooperate with.
std::unique_ptr<JoystickDriver> CreateDirectInputJoystickDriver(void* window);

}  // namespace quarrix::client
