/*
 * Feeds one frame's joystick and pointer into an input mapper. The scaled joystick axes go first,
 * then a key event for each button that changed, then the scaled pointer motion and wheel.
 */
#include "app/frame_input.h"

#include <string>

namespace quarrix::client {

void FeedFrameInput(InputMapper& mapper, const ClientPreferences& preferences, bool gameInputOpen,
                    const JoystickReading& joystick, const PointerTotals& pointer, std::uint32_t& previousButtons,
                    std::uint64_t now) {
    float x = 0.0f, y = 0.0f;
    std::uint32_t buttons = 0;
    // With the game input closed the reading counts as all zero, so any held buttons send release
    // events.
    if (gameInputOpen) {
        x = joystick.x * preferences.joystick_sensitivity_x;
        y = joystick.y * preferences.joystick_sensitivity_y * (preferences.joystick_invert ? -1.0f : 1.0f);
        buttons = joystick.buttons;
    }
    mapper.SetJoystick(x, y, now);

    // Example: with previous 0b101 and now 0b100, only "joy1" is sent, as up.
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        if ((buttons & mask) != (previousButtons & mask)) {
            mapper.HandleKey("joy" + std::to_string(bit + 1), (buttons & mask) != 0, now);
        }
    }
    previousButtons = buttons;

    const float dx = preferences.sensitivity * pointer.dx * preferences.settings.mouse_x;
    const float dy =
        preferences.sensitivity * pointer.dy * preferences.settings.mouse_y * (preferences.mouse_invert ? -1.0f : 1.0f);
    mapper.HandleMouseMotion(dx, dy, pointer.wheel, now);
}

}  // namespace quarrix::client
