/*
 * Turns one window message into flag changes, queued input events and a MessageOutcome that the
 * Windows procedure carries out. RouteWindowMessage tests in a fixed order: the Escape close, then
 * the lifecycle, size and DPI messages, then the Enter handling, then cursor and focus, then keys,
 * characters and mouse. An earlier branch returns before a later one sees the message. WindowFlags
 * persist between calls, so enter_swallowed ties an Alt+Enter press to its repeats and release,
 * and losing focus clears it. WantsRawInput lets the caller read WM_INPUT data only when the
 * router would use it.
 */
#include "display/window_messages.h"

#include <string>

#include "display/key_names.h"

namespace quarrix::client {
namespace {

namespace wm = window_message;

// In a key message's lParam, bit 29 is set while Alt is held and bit 30 is set when the key was
// already down.
constexpr std::int64_t kAltHeldBit = std::int64_t{1} << 29;
constexpr std::int64_t kPreviouslyDownBit = std::int64_t{1} << 30;

// The signed 16-bit halves of a message parameter.
float LowWord(std::int64_t value) {
    // The cast to int16 keeps the sign, so a point left of or above the client area reads
    // negative; for example, 0xFFFB gives -5.
    return static_cast<std::int16_t>(value & 0xFFFF);
}
float HighWord(std::int64_t value) {
    return static_cast<std::int16_t>((value >> 16) & 0xFFFF);
}

// A default-constructed outcome has call_default true and result 0, which hands the message to the
// default procedure.
MessageOutcome Default() {
    return {};
}

// Stops default processing, and the procedure returns this result instead.
MessageOutcome Return(std::intptr_t result) {
    MessageOutcome outcome;
    outcome.call_default = false;
    outcome.result = result;
    return outcome;
}

PlatformInput Event(std::uint32_t kind, std::uint32_t time) {
    PlatformInput event;
    event.kind = kind;
    event.time = time;
    return event;
}

// Queues a mouse button as a key event under its binding name.
void QueueButton(std::vector<PlatformInput>& queue, const char* name, bool down, std::uint32_t time) {
    PlatformInput event = Event(kInputKey, time);
    event.key = name;
    event.down = down;
    queue.push_back(std::move(event));
}

}  // namespace

bool WantsRawInput(const WindowFlags& flags, std::uint32_t message) {
    return message == wm::kInput && flags.cursor_confined;
}

MessageOutcome RouteWindowMessage(WindowFlags& flags, const WindowMessage& message, const RawMouseInput* raw,
                                  std::vector<PlatformInput>& queue) {
    const std::uint32_t msg = message.message;
    const auto key = static_cast<std::uint32_t>(message.wparam);
    const bool key_down_message = msg == wm::kKeyDown || msg == wm::kSysKeyDown;
    const bool key_up_message = msg == wm::kKeyUp || msg == wm::kSysKeyUp;

    // Escape is tested before anything else, and only on WM_KEYDOWN, so when escape_closes is set
    // no key event is queued for it.
    if (msg == wm::kKeyDown && key == wm::kKeyEscape && flags.escape_closes) {
        MessageOutcome outcome = Return(0);
        outcome.destroy_window = true;
        return outcome;
    }
    switch (msg) {
        case wm::kDestroy: {
            MessageOutcome outcome = Return(0);
            outcome.release_cursor = true;
            outcome.post_quit = true;
            return outcome;
        }
        case wm::kSize:
            // A resize is not marked during a mode switch or for a minimize, so minimizing leaves
            // resize_pending as it was.
            if (!flags.mode_switch_in_progress && message.wparam != wm::kSizeMinimized) flags.resize_pending = true;
            return Default();
        case wm::kDisplayChange:
            if (!flags.mode_switch_in_progress) flags.display_change_pending = true;
            return Default();
        case wm::kDpiChanged:
            // Only a windowed display follows the suggested rectangle; in other modes the message
            // gets default handling.
            if (flags.windowed && !flags.mode_switch_in_progress) {
                MessageOutcome outcome = Return(0);
                outcome.move_to_suggested_rect = true;
                return outcome;
            }
            return Default();
        case wm::kGetMinMaxInfo: {
            MessageOutcome outcome = Return(0);
            outcome.set_min_track_size = true;
            return outcome;
        }
        default:
            break;
    }

    // Alt+Enter asks for the fullscreen toggle once; Enter's repeats and its
    // release are swallowed with it.
    const bool alt_held = (message.lparam & kAltHeldBit) != 0;
    // Once enter_swallowed is set, Enter's later down messages are consumed even if Alt is no
    // longer held, until its release.
    if (key_down_message && key == wm::kKeyReturn && (alt_held || flags.enter_swallowed)) {
        // The toggle needs bit 29 set and bit 30 clear, so the first press toggles once and
        // auto-repeats (bit 30 set) do not toggle again.
        const bool first_press = (message.lparam & (kAltHeldBit | kPreviouslyDownBit)) == kAltHeldBit;
        if (msg == wm::kSysKeyDown && first_press) flags.fullscreen_toggle_requested = true;
        flags.enter_swallowed = true;
        return Return(0);
    }
    // Clearing the flag on release lets the next plain Enter through as an ordinary key.
    if (key_up_message && key == wm::kKeyReturn && flags.enter_swallowed) {
        flags.enter_swallowed = false;
        return Return(0);
    }
    // The '\r' character that Alt+Enter produces is consumed; other system characters go to
    // default handling.
    if (msg == wm::kSysChar) return message.wparam == '\r' ? Return(0) : Default();

    switch (msg) {
        case wm::kSetCursor: {
            // Only the client area (hit code 1 in the low word) gets a cursor chosen here, with
            // result 1; other areas keep the default cursor.
            if ((message.lparam & 0xFFFF) != static_cast<std::int64_t>(wm::kHitClient)) return Default();
            MessageOutcome outcome = Return(1);
            outcome.cursor = flags.focused && flags.cursor_hidden ? CursorShape::Hidden : CursorShape::Arrow;
            return outcome;
        }
        case wm::kSetFocus: {
            flags.focused = true;
            PlatformInput event = Event(kInputFocusGained, message.time);
            event.down = true;
            queue.push_back(std::move(event));
            return Default();
        }
        case wm::kKillFocus: {
            // Losing focus in exclusive fullscreen marks re-entry pending, and enter_swallowed is
            // cleared so that a release missed while unfocused cannot swallow a later Enter.
            if (flags.exclusive_fullscreen) flags.fullscreen_reentry_pending = true;
            flags.focused = false;
            flags.enter_swallowed = false;
            queue.push_back(Event(kInputFocusLost, message.time));
            MessageOutcome outcome = Default();
            outcome.release_cursor = true;
            return outcome;
        }
        default:
            break;
    }

    if (key_down_message || key_up_message) {
        std::string name = KeyName(key);
        // A key with no name queues nothing but still returns 0 below, unless it is F4.
        if (!name.empty()) {
            PlatformInput event = Event(kInputKey, message.time);
            event.key = std::move(name);
            event.down = key_down_message;
            // A down message with bit 30 set is an auto-repeat.
            event.repeat = key_down_message && (message.lparam & kPreviouslyDownBit) != 0;
            queue.push_back(std::move(event));
        }
        // F4 goes on to the default handling so that Alt+F4 closes the window;
        // no other key reaches it (Alt alone and F10 open no system menu).
        return key == wm::kKeyF4 ? Default() : Return(0);
    }

    switch (msg) {
        case wm::kChar:
            // Only printable ASCII, 32 to 126, becomes a character event; control and other codes
            // are dropped.
            if (message.wparam >= 32 && message.wparam <= 126) {
                PlatformInput event = Event(kInputCharacter, message.time);
                event.key = std::string(1, static_cast<char>(message.wparam));
                event.down = true;
                queue.push_back(std::move(event));
            }
            return Default();
        case wm::kMouseMove:
            // While the cursor is confined, motion comes from raw input instead, so window
            // positions are not queued alongside it.
            if (!flags.cursor_confined) {
                PlatformInput event = Event(kInputMouseMove, message.time);
                event.x = LowWord(message.lparam);
                event.y = HighWord(message.lparam);
                queue.push_back(std::move(event));
            }
            return Default();
        case wm::kMouseWheel:
            if (!flags.cursor_confined) {
                PlatformInput event = Event(kInputMotion, message.time);
                // The wheel delta is the signed high word of wParam, scaled so that one notch is
                // 1.0; for example, -240 becomes -2.0.
                event.wheel = HighWord(static_cast<std::int64_t>(message.wparam)) / 120.0f;
                queue.push_back(std::move(event));
            }
            return Default();
        case wm::kLeftButtonDown:
            QueueButton(queue, "mouse1", true, message.time);
            return Default();
        case wm::kLeftButtonUp:
            QueueButton(queue, "mouse1", false, message.time);
            return Default();
        case wm::kRightButtonDown:
            QueueButton(queue, "mouse3", true, message.time);
            return Default();
        case wm::kRightButtonUp:
            QueueButton(queue, "mouse3", false, message.time);
            return Default();
        // The middle button is "mouse2" and the right button is "mouse3".
        case wm::kMiddleButtonDown:
            QueueButton(queue, "mouse2", true, message.time);
            return Default();
        case wm::kMiddleButtonUp:
            QueueButton(queue, "mouse2", false, message.time);
            return Default();
        case wm::kInput:
            // Absolute raw data gives positions rather than motion, so it is skipped; relative
            // last_x and last_y pass through as motion.
            if (flags.cursor_confined && raw != nullptr && !raw->absolute) {
                PlatformInput event = Event(kInputMotion, message.time);
                event.x = static_cast<float>(raw->last_x);
                event.y = static_cast<float>(raw->last_y);
                event.wheel = raw->wheel ? raw->wheel_delta / 120.0f : 0.0f;
                queue.push_back(std::move(event));
            }
            return Default();
        default:
            return Default();
    }
}

}  // namespace quarrix::client
