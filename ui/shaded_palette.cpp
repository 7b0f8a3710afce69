/*
 * Builds the interface palette with its shade table, and maps shade factors and ramp brightnesses
 * to palette indices. Both lookups reject non-finite input before they clamp it.
 */
#include "ui/shaded_palette.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarrix::client::ui {

ShadedPalette ShadedPalette::FromPalette(const assets::Palette& palette) {
    ShadedPalette shaded;
    shaded.colors = palette.colors;
    shaded.shade_table = assets::BuildShadeTable(palette);
    return shaded;
}

std::span<const std::uint8_t, 256> ShadedPalette::ShadeRow(float shade) const {
    if (!std::isfinite(shade)) throw std::invalid_argument("Invalid UI shade");
    // Shade 1.0 gives row 32, the identity. Shade 0.5 gives row 16, and 4.0 would give 128, which
    // is clamped to row 127.
    const auto level = static_cast<std::size_t>(std::clamp(shade * 32.0f, 0.0f, 127.0f));
    return std::span<const std::uint8_t, 256>(shade_table.data() + level * 256, 256);
}

std::uint8_t RampColor(int ramp, double brightness) {
    if (ramp < 0 || ramp >= kColorRampCount || !std::isfinite(brightness)) {
        throw std::invalid_argument("Invalid UI color ramp");
    }
    const assets::ColorRamp layout = assets::kColorRamps[static_cast<std::size_t>(ramp)];
    const double clamped = std::clamp(brightness, 0.0, 1.0);
    // Full brightness maps to depth 0. Brightness 0 gives depth count, which is clamped to count -
    // 1, so the result stays inside the ramp.
    const int depth = std::clamp(static_cast<int>((1.0 - clamped) * layout.count), 0, layout.count - 1);
    return static_cast<std::uint8_t>(layout.first + depth);
}

}  // namespace quarrix::client::ui
