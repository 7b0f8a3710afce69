#pragma once
// The interface's input event and its key codes. The game loop builds one
// UiInput from each window event; painters and widgets answer it with a small
// result code and never call back into their owners.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrix::client::ui {

// What a UiInput carries.
enum UiInputKind : std::int32_t {
    kUiText = 0,      // text typed: `text`
    kUiKey = 1,       // key or mouse button: `key`, `down`, `repeat`
    kUiPointer = 2,   // pointer move
    kUiFocus = 3,     // focus change: `focused`
    kUiWheel = 4,     // wheel: `wheel_steps`
};

// The key codes widgets react to, looked up by the window's key name; every
// other key has code 0.
enum UiKey : std::int32_t {
    kUiKeyNone = 0,
    kUiKeyEnter = 1,
    kUiKeyEscape = 2,
    kUiKeyBackspace = 3,
    kUiKeyDelete = 4,
    kUiKeyTab = 5,
    kUiKeyUp = 6,
    kUiKeyDown = 7,
    kUiKeyPageUp = 8,
    kUiKeyPageDown = 9,
    kUiKeyHome = 10,
    kUiKeyEnd = 11,
    kUiKeyMouse1 = 12,
    kUiKeyEquals = 13,
    kUiKeyLeft = 14,
    kUiKeyRight = 15,
    kUiKeyM = 16,
};

// The code of a window key name ("enter", "mouse1", "=" ...); 0 for any other
// name. Names are compared exactly.
UiKey UiKeyCode(std::string_view keyName);

struct UiInput {
    UiInputKind kind = kUiKey;
    UiKey key = kUiKeyNone;  // kind 1 only
    std::string text;        // kind 0: the characters typed
    // The pointer in 640 x 480 interface coordinates; every event carries the
    // last known position.
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool down = false;    // kind 1
    bool repeat = false;  // kind 1: auto-repeat
    bool focused = true;  // kind 3: the window gained the focus; true for other kinds
    std::int32_t wheel_steps = 0;  // kind 4: positive when the wheel turns away from the user
    std::string key_name;          // the window's name of the key, for every kind

    bool IsPress() const { return kind == kUiKey && down; }
};

// The game loop's name for the record it builds from each window event.
using UiEvent = UiInput;

}  // namespace quarrix::client::ui
