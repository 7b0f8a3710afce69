/*
 * Builds the demo palette by filling each ramp's run of indices with a straight-line blend from
 * its bright colour to its dark one. It can also pack the palette into its 768-byte file, and it
 * maps a brightness and dither value to an index within a ramp. DemoPalette walks kRampColors
 * alongside client::assets::kColorRamps by position, so entry r of the table colours ramp r.
 * Colours are packed with 0xFF in the top byte, then blue, green and red. EncodePalette writes
 * only the low three bytes, in red, green, blue order.
 */
#include "tools/demo_data/demo_palette.h"

#include <algorithm>
#include <array>

namespace quarrix::demo_data {

namespace {

struct Rgb {
    int red, green, blue;
};

struct RampColors {
    Rgb bright;
    Rgb dark;
};

constexpr std::array<RampColors, 20> kRampColors{{
    {{0, 0, 0}, {0, 0, 0}},            // black: index 0 alone
    {{250, 250, 250}, {14, 14, 14}},   // grey
    {{205, 160, 110}, {38, 25, 14}},   // earth
    {{240, 222, 170}, {70, 58, 36}},   // sand
    {{255, 192, 84}, {72, 36, 6}},     // amber
    {{172, 218, 102}, {16, 38, 10}},   // grass
    {{204, 255, 204}, {18, 52, 24}},   // pale green
    {{204, 194, 178}, {40, 36, 32}},   // rock
    {{236, 152, 110}, {50, 18, 10}},   // martian
    {{255, 255, 255}, {70, 92, 124}},  // snow
    {{172, 222, 255}, {12, 40, 82}},   // sky
    {{124, 164, 255}, {8, 16, 72}},    // team blue
    {{122, 172, 92}, {10, 28, 8}},     // forest
    {{222, 162, 255}, {40, 10, 60}},   // violet
    {{255, 250, 140}, {72, 60, 0}},    // yellow
    {{255, 142, 122}, {72, 6, 4}},     // team red
    {{212, 218, 228}, {28, 32, 40}},   // steel
    {{255, 232, 120}, {92, 10, 0}},    // fire
    {{192, 192, 122}, {30, 32, 14}},   // olive
    {{152, 255, 240}, {0, 50, 50}},    // teal
}};

// Integer blend where step 0 gives from and step == steps gives to, with division truncating
// toward zero. Example: from 250, to 14, step 1, steps 2 gives 250 + (-236)*1/2 = 132. A one-entry
// ramp has steps 0 and returns from instead of dividing by zero.
int Lerp(int from, int to, int step, int steps) {
    return steps == 0 ? from : from + (to - from) * step / steps;
}

}  // namespace

client::assets::Palette DemoPalette() {
    client::assets::Palette palette;
    for (std::size_t ramp = 0; ramp < kRampColors.size(); ++ramp) {
        const client::assets::ColorRamp layout = client::assets::kColorRamps[ramp];
        const RampColors colors = kRampColors[ramp];
        for (int step = 0; step < layout.count; ++step) {
            // count - 1 makes the last index of the ramp land exactly on the dark colour.
            const int steps = layout.count - 1;
            const auto red = static_cast<std::uint32_t>(Lerp(colors.bright.red, colors.dark.red, step, steps));
            const auto green = static_cast<std::uint32_t>(Lerp(colors.bright.green, colors.dark.green, step, steps));
            const auto blue = static_cast<std::uint32_t>(Lerp(colors.bright.blue, colors.dark.blue, step, steps));
            palette[layout.first + static_cast<std::size_t>(step)] = 0xFF000000u | blue << 16 | green << 8 | red;
        }
    }
    return palette;
}

Bytes EncodePalette(const client::assets::Palette& palette) {
    Bytes out;
    out.reserve(768);
    for (std::uint32_t color : palette.colors) {
        out.push_back(static_cast<std::uint8_t>(color));
        out.push_back(static_cast<std::uint8_t>(color >> 8));
        out.push_back(static_cast<std::uint8_t>(color >> 16));
    }
    return out;
}

// Works in sixteenths of a step, and adding 8 rounds to the nearest step. For an 8-entry ramp
// (steps 7), brightness 128 and dither 0 give 127*7*16/255 = 55, plus 8 is 63, and 63/16 is step
// 3. Brightness 255 gives step 0, the ramp's first and brightest index. Brightness 0 gives 120/16
// = 7, its last.
std::uint8_t RampIndex(int ramp, int brightness, int dither) {
    const client::assets::ColorRamp layout = client::assets::kColorRamps[static_cast<std::size_t>(ramp)];
    const int steps = layout.count - 1;
    const int clamped = std::clamp(brightness, 0, 255);
    // Position in sixteenths of a step from the brightest entry.
    const int scaled = (255 - clamped) * steps * 16 / 255 + dither + 8;
    // The clamp keeps dither from pushing the step outside the ramp.
    const int step = std::clamp(scaled / 16, 0, steps);
    return static_cast<std::uint8_t>(layout.first + step);
}

}  // namespace quarrix::demo_data
