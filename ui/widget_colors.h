#pragma once
// Colour helpers shared by the widgets: the pulse of carets and markers, and
// a ramp's shades packed into one value for the lobby's menu controller.

#include <cstdint>

namespace quarrix::client::ui {

// Rises linearly from 0.15 at 0 ms to 0.80 at 800 ms and falls back over the
// next 800 ms: a brightness for RampColor. A pure function of the time (ms).
float PulseBrightness(std::uint64_t timeMs);

// The ramp number in bits 0-31 and RampColor of the ramp at 0.1, 0.2, 0.5 and
// 0.8 in bits 32-39, 40-47, 48-55 and 56-63. Throws as RampColor does for a
// ramp outside 0..19.
std::uint64_t PackRampShades(int ramp);

}  // namespace quarrix::client::ui
