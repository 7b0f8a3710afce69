#pragma once
// The palette every interface canvas draws against, with its shade table, and
// the colour ramps painters pick text and frame colours from.

#include <array>
#include <cstdint>
#include <span>

#include "data/palette.h"

namespace quarrix::client::ui {

// Read-only once built; canvases keep a pointer to it, so it outlives them.
struct ShadedPalette {
    // 0xAABBGGRR: red in bits 0-7, alpha in bits 24-31.
    std::array<std::uint32_t, 256> colors{};
    // Row L (0..127) maps an index to the same colour at brightness L / 32,
    // within the index's colour ramp: row 32 is the identity.
    assets::ShadeTable shade_table{};

    // The 256 colours followed by BuildShadeTable of them.
    static ShadedPalette FromPalette(const assets::Palette& palette);

    // The shade-table row for a shade where 1.0 means unchanged: row
    // trunc(clamp(shade x 32, 0, 127)). Throws std::invalid_argument "Invalid
    // UI shade" for a shade that is not finite.
    std::span<const std::uint8_t, 256> ShadeRow(float shade) const;
};

inline constexpr int kColorRampCount = 20;

// The palette index of ramp `ramp` (0..19) at a brightness in 0..1 (clamped;
// 1 the ramp's first, brightest index, 0 its last). Throws
// std::invalid_argument "Invalid UI color ramp" for a ramp outside 0..19 or a
// brightness that is not finite.
std::uint8_t RampColor(int ramp, double brightness);

}  // namespace quarrix::client::ui
