/*
 * Turns a 768-byte palette into 256 packed colours, then builds a shade table from them. For each
 * brightness level, every colour is scaled and mapped to the nearest colour within its own ramp.
 * ParsePalette produces the packed colours that BuildShadeTable reads back, and Channels unpacks
 * each one into float red, green and blue for the distance test.
 */
#include "data/palette.h"

#include <limits>

namespace quarrix::client::assets {

namespace {

struct Rgb {
    float red, green, blue;
};

// Red comes from the low byte, green from the next and blue from the third; the alpha byte is
// ignored.
Rgb Channels(std::uint32_t color) {
    return {static_cast<float>(color & 0xFF), static_cast<float>((color >> 8) & 0xFF),
            static_cast<float>((color >> 16) & 0xFF)};
}

}  // namespace

Palette ParsePalette(const Bytes& bytes) {
    if (bytes.size() != 768) ThrowAssetError("Palette must contain 256 RGB triples");
    Palette palette;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t red = bytes[3 * i];
        const std::uint32_t green = bytes[3 * i + 1];
        const std::uint32_t blue = bytes[3 * i + 2];
        // Packs as 0xAABBGGRR: bytes 0x10, 0x20, 0x30 give 0xFF302010.
        palette[i] = 0xFF000000u | blue << 16 | green << 8 | red;
    }
    return palette;
}

ShadeTable BuildShadeTable(const Palette& palette) {
    ShadeTable table{};
    for (std::size_t level = 0; level < kShadeLevels; ++level) {
        // Level 32 gives factor 1.0, level 16 gives 0.5 and level 127 gives 3.96875.
        const float factor = static_cast<float>(level) * 0.03125f;
        for (const ColorRamp& ramp : kColorRamps) {
            const std::size_t end = std::size_t{ramp.first} + ramp.count;
            for (std::size_t index = ramp.first; index < end; ++index) {
                const Rgb source = Channels(palette[index]);
                // Not clamped: above level 32 the target may lie beyond 255.
                const Rgb target{source.red * factor, source.green * factor, source.blue * factor};
                float bestDistance = std::numeric_limits<float>::max();
                // Starts at the ramp's first index, so the one-entry ramp at index 0 always maps
                // to itself.
                std::size_t best = ramp.first;
                for (std::size_t candidate = ramp.first; candidate < end; ++candidate) {
                    const Rgb color = Channels(palette[candidate]);
                    const float db = color.blue - target.blue;
                    const float dg = color.green - target.green;
                    const float dr = color.red - target.red;
                    const float distance = db * db + dg * dg + dr * dr;
                    // Strictly smaller only: ties go to the lower index.
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = candidate;
                    }
                }
                // Every ramp ends at or below index 255, so the chosen index always fits a byte.
                table[level * 256 + index] = static_cast<std::uint8_t>(best);
            }
        }
    }
    return table;
}

}  // namespace quarrix::client::assets
