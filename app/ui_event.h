#pragma once
// The interface's view of a window input event, and the geometry that maps
// window pixels into the interface.

#include <cstdint>

#include "base/camera.h"
#include "display/platform_input.h"
#include "ui/rect.h"
#include "ui/ui_input.h"
#include "ui/viewport.h"

namespace quarrix::client {

// The event at an interface position: pointer moves, keys (with their UiKey
// code, 0 for keys without one), characters, focus changes and wheel steps
// (truncated) all carry the position and the key's name.
ui::UiEvent ToUiEvent(const PlatformInput& input, ui::Point position);

// The width of the interface in an aspect mode: 854 for 16:9 (1), 768 for
// 16:10 (2), else 640.
std::int32_t InterfaceWidth(std::int32_t aspectMode);

// A window point in the wide interface of `width` units over the window's
// aspect viewport: x = truncate((pointer x - viewport x) x width / viewport
// width), y the 480-line interface y.
ui::Point WideInterfacePoint(const ui::Viewport& viewport, std::int32_t width, float windowX, float windowY);

// The horizontal field of view in radians of the game camera (laid out for
// 640 x 480) on a window of that size.
float GameViewFieldOfView(const Camera& gameCamera, std::uint32_t windowWidth, std::uint32_t windowHeight);

}  // namespace quarrix::client
