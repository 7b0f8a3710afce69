/*
 * Turns a platform input into an interface event and maps window pixels into interface
 * coordinates. ToUiEvent starts every event as a key event and switches its kind by input kind, so
 * keys fall to the default branch. The geometry helpers stretch x over a chosen interface width
 * while keeping the viewport's own y, and derive a field of view from the camera scaled to the
 * window.
 */
#include "app/ui_event.h"

#include <cmath>

#include "app/client_preferences.h"

namespace quarrix::client {

ui::UiEvent ToUiEvent(const PlatformInput& input, ui::Point position) {
    ui::UiEvent event;
    event.kind = ui::kUiKey;
    event.x = position.x;
    event.y = position.y;
    event.down = input.down;
    event.repeat = input.repeat;
    event.focused = true;
    event.key_name = input.key;
    // Only the default branch fills the key code; motion, focus, pointer and character events keep
    // the event's initial key.
    switch (input.kind) {
        case kInputMotion:
            event.kind = ui::kUiWheel;
            // Truncation toward zero: a wheel of 2.7 gives 2 steps and -0.5 gives 0.
            event.wheel_steps = static_cast<std::int32_t>(input.wheel);
            break;
        case kInputFocusLost:
            event.kind = ui::kUiFocus;
            event.focused = false;
            break;
        case kInputFocusGained:
            event.kind = ui::kUiFocus;
            // A focus-gained input reports focus from its down flag rather than always true.
            event.focused = input.down;
            break;
        case kInputMouseMove:
            event.kind = ui::kUiPointer;
            break;
        case kInputCharacter:
            event.kind = ui::kUiText;
            event.text = input.key;
            break;
        default:
            event.key = ui::UiKeyCode(input.key);
            break;
    }
    return event;
}

std::int32_t InterfaceWidth(std::int32_t aspectMode) {
    if (aspectMode == 1) return 854;
    if (aspectMode == 2) return 768;
    return 640;
}

ui::Point WideInterfacePoint(const ui::Viewport& viewport, std::int32_t width, float windowX, float windowY) {
    const ui::Point point = viewport.ToCanvas(windowX, windowY);
    // Example: viewport x 100 and width 800, width 854, window x 500 gives (500-100)*854/800 =
    // 427. A viewport of zero width gives x 0 instead of dividing by zero.
    const double x = viewport.width > 0 ? (static_cast<double>(windowX) - viewport.x) * width / viewport.width : 0.0;
    return {static_cast<std::int32_t>(x), point.y};
}

float GameViewFieldOfView(const Camera& gameCamera, std::uint32_t windowWidth, std::uint32_t windowHeight) {
    const Camera scaled =
        ScaleCameraToViewport(gameCamera, static_cast<int>(windowWidth), static_cast<int>(windowHeight));
    // Example: a 640-pixel window with a scaled focal of 320 gives 2*atan(1) = π/2, about 1.571
    // radians.
    return static_cast<float>(2.0 * std::atan(static_cast<double>(windowWidth) / 2.0 / scaled.focal));
}

}  // namespace quarrix::client
