#pragma once
// The radii the editor's range overlay shows around objects, as the server
// sends them with Live snapshots; defaults until then.

#include <array>

namespace quarrix::client {

enum ObjectRange : int {
    kRangeEnergyPower = 0,
    kRangeEnergyHealing = 1,
    kRangeGunMinimum = 2,
    kRangeGunMaximum = 3,
    kRangeFlakMinimum = 4,
    kRangeFlakMaximum = 5,
    kRangeMissileMinimum = 6,
    kRangeMissileMaximum = 7,
    kRangeDarklightConcealment = 8,
};

struct ObjectRanges {
    std::array<float, 9> radii{280.0f, 60.0f, 50.0f, 475.0f, 300.0f, 1000.0f, 900.0f, 1400.0f, 210.0f};
    bool received = false;  // the server's values replaced the defaults
};

}  // namespace quarrix::client
