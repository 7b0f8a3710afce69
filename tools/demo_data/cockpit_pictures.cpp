#include "tools/demo_data/cockpit_pictures.h"

#include <cmath>
#include <string>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"

namespace quarrix::demo_data {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 9 x 9 arrowhead around the centre pixel pointing `turns` eighths of a turn
// clockwise from up: a bright body with a dark rim, index 0 around it.
IndexImage RadarArrow(int turns) {
    constexpr int kSide = 9;
    constexpr int kMid = kSide / 2;
    const double angle = turns * kPi / 4.0;
    const double ax = std::sin(angle);
    const double ay = -std::cos(angle);
    const auto inside = [&](int x, int y) {
        const double dx = x - kMid;
        const double dy = y - kMid;
        const double forward = dx * ax + dy * ay;  // toward the tip
        const double side = std::abs(dx * -ay + dy * ax);
        // A wedge from the tip 4 ahead to a notched base 3.5 behind.
        return forward <= 4.2 && forward >= -3.6 && side <= (4.2 - forward) * 0.5 && !(forward < -1.2 && side < 1.0);
    };
    IndexImage image(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!inside(x, y)) continue;
            const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                rim ? RampIndex(kGrey, 40) : RampIndex(kYellow, 240);
        }
    }
    return image;
}

}  // namespace

void AddCockpitPictures(BitmapPackSet& packs) {
    for (int turns = 0; turns < 8; ++turns) {
        packs.Add("base", "radartank" + std::to_string(turns + 1), EncodeSingleImage(RadarArrow(turns), true));
    }
}

}  // namespace quarrix::demo_data
