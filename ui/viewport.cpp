#include "ui/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quarrix::client::ui {

namespace {

// A window coordinate far outside any viewport (or a viewport of size 0) must
// not make the conversion undefined: saturate to the 32-bit range.
std::int32_t FloorToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double floored = std::floor(value);
    return static_cast<std::int32_t>(std::clamp(floored, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

}  // namespace

Point Viewport::ToCanvas(float windowX, float windowY) const {
    const float dx = windowX - static_cast<float>(x);
    const float dy = windowY - static_cast<float>(y);
    return {FloorToInt32(static_cast<double>(dx) * kInterfaceWidth / width),
            FloorToInt32(static_cast<double>(dy) * kInterfaceHeight / height)};
}

Viewport ComputeViewport(std::uint32_t outputWidth, std::uint32_t outputHeight, AspectMode mode) {
    if (outputWidth == 0 || outputHeight == 0) throw std::invalid_argument("Empty UI viewport");
    std::int64_t num = 16;
    std::int64_t den = 10;
    if (mode == 0) {
        num = 4;
        den = 3;
    } else if (mode == 1) {
        num = 16;
        den = 9;
    }
    const std::int64_t w = outputWidth;
    const std::int64_t h = outputHeight;
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (num * h < den * w) {
        height = h;
        width = std::max<std::int64_t>(1, num * h / den);
    } else {
        width = std::max<std::int64_t>(1, w);
        height = std::max<std::int64_t>(1, den * w / num);
    }
    // Output sizes beyond the 32-bit range of the record are clamped; window
    // sizes never come near it.
    const auto narrow = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
    };
    return {narrow((w - width) / 2), narrow((h - height) / 2), narrow(width), narrow(height)};
}

}  // namespace quarrix::client::ui
