#pragma once
// The 38 unit kinds of the world (0..37): the shape each is drawn with and the
// name the interface shows for it.

#include <cstdint>
#include <string>

namespace quarrix::client {

inline constexpr std::int32_t kUnitKindCount = 38;

enum UnitKind : std::int32_t {
    kUnitTank = 0,
    kUnitScout = 1,
    kUnitBomber = 3,
    kUnitCargo = 19,
    kUnitUplink = 20,
    kUnitEnergy = 25,
    kUnitShield = 28,
};

// The item type of a cargo pod that has been captured, and the name shown for it.
inline constexpr std::int32_t kCapturedCargoItem = 13;
inline constexpr std::uint32_t kCapturedCargoText = 291;

// A tank, a scout or a bomber.
inline bool IsVehicleKind(std::int32_t kind) {
    return kind == kUnitTank || kind == kUnitScout || kind == kUnitBomber;
}

// The shape name of a kind for a team (team 2 takes the "_1" or "blue"
// variant); empty for a kind outside 0..37 and for the kinds without a shape.
std::string UnitShapeName(std::int32_t kind, std::int32_t team);
// The kind's name for the player; the unknown-unit text outside 0..37.
std::string UnitDisplayName(std::int32_t kind);

}  // namespace quarrix::client
