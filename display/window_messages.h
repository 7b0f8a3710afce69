#pragma once
// What the game window's procedure does with each message, without the
// operating system: the flags it keeps, the events it queues and the side
// effects it asks of the window (destroy, quit, release the cursor, ...).
// The Windows procedure (game_window_win32.cpp) reads the message, asks
// RouteWindowMessage and carries out the outcome; tests drive it natively.

#include <cstdint>
#include <vector>

#include "display/platform_input.h"

namespace quarrix::client {

// The message numbers and codes the window handles (the values of the
// Windows headers, which the Windows side checks).
namespace window_message {
inline constexpr std::uint32_t kDestroy = 0x0002;
inline constexpr std::uint32_t kSize = 0x0005;
inline constexpr std::uint32_t kSetFocus = 0x0007;
inline constexpr std::uint32_t kKillFocus = 0x0008;
inline constexpr std::uint32_t kSetCursor = 0x0020;
inline constexpr std::uint32_t kGetMinMaxInfo = 0x0024;
inline constexpr std::uint32_t kDisplayChange = 0x007E;
inline constexpr std::uint32_t kInput = 0x00FF;
inline constexpr std::uint32_t kKeyDown = 0x0100;
inline constexpr std::uint32_t kKeyUp = 0x0101;
inline constexpr std::uint32_t kChar = 0x0102;
inline constexpr std::uint32_t kSysKeyDown = 0x0104;
inline constexpr std::uint32_t kSysKeyUp = 0x0105;
inline constexpr std::uint32_t kSysChar = 0x0106;
inline constexpr std::uint32_t kMouseMove = 0x0200;
inline constexpr std::uint32_t kLeftButtonDown = 0x0201;
inline constexpr std::uint32_t kLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kRightButtonDown = 0x0204;
inline constexpr std::uint32_t kRightButtonUp = 0x0205;
inline constexpr std::uint32_t kMiddleButtonDown = 0x0207;
inline constexpr std::uint32_t kMiddleButtonUp = 0x0208;
inline constexpr std::uint32_t kMouseWheel = 0x020A;
inline constexpr std::uint32_t kDpiChanged = 0x02E0;

inline constexpr std::uint64_t kSizeMinimized = 1;
inline constexpr std::uint64_t kHitClient = 1;
inline constexpr std::uint32_t kKeyReturn = 0x0D;
inline constexpr std::uint32_t kKeyEscape = 0x1B;
inline constexpr std::uint32_t kKeyF4 = 0x73;
}  // namespace window_message

// The window's flags that messages read and change.
struct WindowFlags {
    bool focused = false;
    bool cursor_confined = false;
    bool cursor_hidden = false;
    bool escape_closes = false;
    bool fullscreen_toggle_requested = false;
    bool enter_swallowed = false;
    bool mode_switch_in_progress = false;
    bool display_change_pending = false;
    bool resize_pending = false;
    bool fullscreen_reentry_pending = false;
    bool windowed = true;               // the display mode is windowed
    bool exclusive_fullscreen = false;  // the display mode is exclusive fullscreen
};

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    std::uint32_t time = 0;  // GetMessageTime()
};

// A WM_INPUT read, when the window could read one.
struct RawMouseInput {
    bool absolute = false;  // MOUSE_MOVE_ABSOLUTE: pens and remote desktops
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    bool wheel = false;  // RI_MOUSE_WHEEL
    std::int16_t wheel_delta = 0;
};

enum class CursorShape { Unchanged, Hidden, Arrow };

struct MessageOutcome {
    bool call_default = true;  // else return `result` without default handling
    std::intptr_t result = 0;
    bool destroy_window = false;
    bool post_quit = false;
    bool release_cursor = false;          // ConfineCursor(false)
    bool move_to_suggested_rect = false;  // WM_DPICHANGED: the rectangle in lParam
    bool set_min_track_size = false;      // WM_GETMINMAXINFO: 320 x 240
    CursorShape cursor = CursorShape::Unchanged;
};

// Whether a WM_INPUT message would be used, so that the window reads the raw
// data only then: while the cursor is confined.
bool WantsRawInput(const WindowFlags& flags, std::uint32_t message);

// Routes one message: updates flags, appends events to queue and says what
// the procedure must do. raw is the WM_INPUT data, or null when there was none
// or it could not be read.
MessageOutcome RouteWindowMessage(WindowFlags& flags, const WindowMessage& message, const RawMouseInput* raw,
                                  std::vector<PlatformInput>& queue);

}  // namespace quarrix::client
