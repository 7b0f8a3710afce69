/*
 * Computes time-driven and ramp-derived colour values, keeping no state of its own.
 */
#include "ui/widget_colors.h"

#include "ui/shaded_palette.h"

namespace quarrix::client::ui {

float PulseBrightness(std::uint64_t timeMs) {
    constexpr std::uint64_t kHalfPeriodMs = 800;
    // At 1000 ms, f = 200 / 800 = 0.25; the half-period index 1 is odd, so f becomes 0.75 and the
    // result is 0.6375.
    float f = static_cast<float>(timeMs % kHalfPeriodMs) / static_cast<float>(kHalfPeriodMs);
    if ((timeMs / kHalfPeriodMs) % 2 != 0) f = 1.0f - f;
    return f * 0.65f + 0.15f;
}

std::uint64_t PackRampShades(int ramp) {
    std::uint64_t packed = static_cast<std::uint32_t>(ramp);
    packed |= static_cast<std::uint64_t>(RampColor(ramp, 0.1)) << 32;
    packed |= static_cast<std::uint64_t>(RampColor(ramp, 0.2)) << 40;
    packed |= static_cast<std::uint64_t>(RampColor(ramp, 0.5)) << 48;
    packed |= static_cast<std::uint64_t>(RampColor(ramp, 0.8)) << 56;
    return packed;
}

}  // namespace quarrix::client::ui
