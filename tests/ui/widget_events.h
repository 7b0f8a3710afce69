#pragma once
// Interface events for the widget tests.

#include <cstdint>
#include <string>

#include "ui/ui_input.h"

namespace quarrix::client::ui::test {

inline UiInput Typed(std::string text) {
    UiInput event;
    event.kind = kUiText;
    event.text = std::move(text);
    return event;
}

// A key event by window name, with its code looked up as the game loop does.
inline UiInput Key(std::string name, bool down = true, bool repeat = false) {
    UiInput event;
    event.kind = kUiKey;
    event.key = UiKeyCode(name);
    event.key_name = std::move(name);
    event.down = down;
    event.repeat = repeat;
    return event;
}

// A key event by its interface code.
inline UiInput KeyCode(UiKey key, bool down = true, bool repeat = false) {
    UiInput event;
    event.kind = kUiKey;
    event.key = key;
    event.down = down;
    event.repeat = repeat;
    return event;
}

inline UiInput Pointer(std::int32_t x, std::int32_t y) {
    UiInput event;
    event.kind = kUiPointer;
    event.x = x;
    event.y = y;
    return event;
}

inline UiInput Button(bool down, std::int32_t x, std::int32_t y) {
    UiInput event = Key("mouse1", down);
    event.x = x;
    event.y = y;
    return event;
}

inline UiInput Wheel(std::int32_t steps, std::int32_t x, std::int32_t y) {
    UiInput event = Pointer(x, y);
    event.kind = kUiWheel;
    event.wheel_steps = steps;
    return event;
}

inline UiInput Focus(bool focused) {
    UiInput event;
    event.kind = kUiFocus;
    event.focused = focused;
    return event;
}

}  // namespace quarrix::client::ui::test
