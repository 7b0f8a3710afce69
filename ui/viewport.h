#pragma once
// The window area that shows the 640 x 480 interface, and the mapping of window
// points back into interface coordinates.

#include <cstdint>

#include "ui/rect.h"

namespace quarrix::client::ui {

inline constexpr std::int32_t kInterfaceWidth = 640;
inline constexpr std::int32_t kInterfaceHeight = 480;

// Aspect modes: 0 4:3, 1 16:9, 2 (and any other value) 16:10.
using AspectMode = std::int32_t;

struct Viewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // floor((px - x) x 640 / width), floor((py - y) x 480 / height); not
    // clamped, so points outside the viewport map outside the interface.
    Point ToCanvas(float windowX, float windowY) const;

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// The largest area of the mode's aspect that fits the output, centred (integer
// arithmetic, rounding down). Throws std::invalid_argument "Empty UI viewport"
// when either side is 0.
Viewport ComputeViewport(std::uint32_t outputWidth, std::uint32_t outputHeight, AspectMode mode);

}  // namespace quarrix::client::ui
