#pragma once
// The demo palette: twenty colour ramps laid out like the older game's (ramp r
// holds kColorRamps[r].count consecutive indices, brightest first), each a
// gradient of one hue from a light tint to a deep shade.

#include <cstdint>

#include "data/palette.h"
#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

// The ramps by what they hold; the numbers are the interface's ramp numbers.
enum Ramp : int {
    kBlack = 0,
    kGrey = 1,
    kEarth = 2,
    kSand = 3,
    kAmber = 4,
    kGrass = 5,
    kPaleGreen = 6,
    kRock = 7,
    kMartian = 8,
    kSnow = 9,
    kSky = 10,
    kTeamBlue = 11,
    kForest = 12,
    kViolet = 13,
    kYellow = 14,
    kTeamRed = 15,
    kSteel = 16,
    kFire = 17,
    kOlive = 18,
    kTeal = 19,
};

client::assets::Palette DemoPalette();
// The 768-byte "palette0" file of the palette.
Bytes EncodePalette(const client::assets::Palette& palette);

// The index of a ramp at a brightness from 0 (its darkest) to 255 (its
// brightest), plus an ordered-dither offset of -8..7 sixteenths of a step.
std::uint8_t RampIndex(int ramp, int brightness, int dither = 0);

}  // namespace quarrix::demo_data
