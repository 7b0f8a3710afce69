#pragma once
// The built-in catalogue of sound names. Other code names sounds by these
// texts; which of them can actually play, and how, is up to the sound index.

#include <cstdint>
#include <string_view>

namespace quarrix::client {

// An index into the catalogue: 0 "ERROR" to 110 "LAST_SOUND".
using SoundId = std::int32_t;

inline constexpr SoundId kSoundCatalogueSize = 111;
inline constexpr SoundId kSoundZoomInHead = 74;
inline constexpr SoundId kSoundZoomInTail = 76;
inline constexpr SoundId kSoundZoomOutHead = 77;
inline constexpr SoundId kSoundZoomOutTail = 79;

// The catalogue name of an id; "" for an id outside 0..110.
std::string_view SoundCatalogueName(SoundId id);

// The sounds of a vehicle's own movement and guns, which are mixed with a near
// distance of at most 10 when they play in the world: "TANK", "SCOUT",
// "PULSE_SHELL_SHOT", "PIERCER_SHOT", "THUMPER_SHOT", "SCOUT_TAKEOFF",
// "SCOUT_POWERDOWN" and every "TANK_..." name but "TANK_EXPLOSION" and
// "TANK_INTERNAL". Exact, case-sensitive.
bool IsVehicleSound(std::string_view name);

}  // namespace quarrix::client
