#pragma once
// The pointer and joystick input of one frame, handed to the game's input
// mapper with the player's sensitivity and inversion preferences applied.

#include <cstdint>

#include "app/client_preferences.h"
#include "input/input_mapper.h"

namespace quarrix::client {

// One joystick poll: deflection -1..1 per axis (device value / 10000) and the
// buttons, bit i set while button i + 1 is down. All 0 while polling is off.
struct JoystickReading {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t buttons = 0;
};

// The raw pointer motion that the frame's events left for the game view.
struct PointerTotals {
    float dx = 0.0f;
    float dy = 0.0f;
    float wheel = 0.0f;  // wheel steps
};

// The joystick (as zero while the game input is not given to the vehicle), a
// key event "joy<n>" for each button that changed since the previous frame,
// then the pointer motion. previousButtons carries the mask between frames: a
// button held while the input is taken away is released, and pressed again
// when it returns. The caller takes the samples and commands afterwards.
void FeedFrameInput(InputMapper& mapper, const ClientPreferences& preferences, bool gameInputOpen,
                    const JoystickReading& joystick, const PointerTotals& pointer, std::uint32_t& previousButtons,
                    std::uint64_t now);

}  // namespace quarrix::client
