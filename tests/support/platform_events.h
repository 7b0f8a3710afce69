#pragma once
// Window input events as the game window queues them, for tests of their
// handlers.

#include <string>

#include "display/platform_input.h"

namespace quarrix::test {

inline client::PlatformInput KeyEvent(const std::string& name, bool down, bool repeat = false) {
    client::PlatformInput event;
    event.kind = client::kInputKey;
    event.key = name;
    event.down = down;
    event.repeat = repeat;
    return event;
}

inline client::PlatformInput CharacterEvent(const std::string& text) {
    client::PlatformInput event;
    event.kind = client::kInputCharacter;
    event.key = text;
    event.down = true;
    return event;
}

// Raw mouse motion (x, y counts) and wheel steps.
inline client::PlatformInput MotionEvent(float x, float y, float wheel) {
    client::PlatformInput event;
    event.kind = client::kInputMotion;
    event.x = x;
    event.y = y;
    event.wheel = wheel;
    return event;
}

}  // namespace quarrix::test
