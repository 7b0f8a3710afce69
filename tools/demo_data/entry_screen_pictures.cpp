#include "tools/demo_data/entry_screen_pictures.h"

#include <cmath>
#include <cstdlib>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/procedural.h"

namespace quarrix::demo_data {
namespace {

// A flat square grid on a dark floor: lines every `cell` pixels, a brighter
// line every fourth, dithered shading darker towards the top.
IndexImage FlatGrid(std::uint32_t width, std::uint32_t height, std::uint32_t cell, int ramp) {
    IndexImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int dither = Bayer4(static_cast<int>(x), static_cast<int>(y)) - 8;
            const int floor = 25 + static_cast<int>(y * 30 / height);
            const bool major = x % (cell * 4) == 0 || y % (cell * 4) == 0;
            const bool minor = x % cell == 0 || y % cell == 0;
            const int brightness = major ? 200 : minor ? 120 : floor;
            image.At(x, y) = RampIndex(major || minor ? ramp : kSteel, brightness, dither);
        }
    }
    return image;
}

// A floor grid seen in perspective: a horizon near the top, lines running
// towards a vanishing point over the horizon at vanishX, cross lines closer
// together towards the horizon.
IndexImage PerspectiveGrid(std::uint32_t width, std::uint32_t height, double vanishX, int ramp) {
    IndexImage image(width, height);
    const double horizon = height * 0.18;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int dither = Bayer4(static_cast<int>(x), static_cast<int>(y)) - 8;
            const double below = y - horizon;
            if (below <= 0.0) {
                image.At(x, y) = RampIndex(kSky, 20 + static_cast<int>(y * 40 / horizon), dither);
                continue;
            }
            // Floor coordinates: depth falls off as 1 / below, the side runs along it.
            const double depth = 60.0 / below;
            const double side = (x - vanishX) / below * 6.0;
            const double fade = std::min(1.0, below / (height - horizon) * 1.6);
            const double nearSide = std::abs(side - std::round(side));
            const double nearDepth = std::abs(depth * 4.0 - std::round(depth * 4.0));
            const bool line = nearSide < 0.06 / fade || nearDepth < 0.05 * 4.0 / (depth + 1.0);
            const int brightness = line ? static_cast<int>(90 + 140 * fade) : static_cast<int>(15 + 35 * fade);
            image.At(x, y) = RampIndex(line ? ramp : kSteel, brightness, dither);
        }
    }
    return image;
}

}  // namespace

void AddEntryScreenPictures(BitmapPackSet& packs) {
    packs.Add("res_640x480", "entry_grid", EncodeSingleImage(FlatGrid(170, 87, 8, kTeal)));
    packs.Add("res_640x480", "units_briefing_grid_left", EncodeSingleImage(PerspectiveGrid(200, 140, 130.0, kTeamRed)));
    packs.Add("res_640x480", "units_briefing_grid", EncodeSingleImage(PerspectiveGrid(200, 140, 70.0, kTeamBlue)));
}

}  // namespace quarrix::demo_data
