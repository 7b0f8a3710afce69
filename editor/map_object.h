#pragma once
// Objects a map places: buildings and devices of the two teams, the uplink
// and cargo crates, with the kinds table that names them in the "state" file
// and in Live messages, and the grounding that sits them on the terrain.
//
// Coordinates: the map lies in the x-y plane, z is height; a pose turns by
// Rz(yaw) x Ry(pitch) x Rx(roll) (radians).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/land_grid.h"
#include "data/shape.h"

namespace quarrix::client {

inline constexpr std::size_t kMaxMapObjects = 4096;

// Teams of an object.
inline constexpr std::int32_t kTeamNeutral = 0;
inline constexpr std::int32_t kTeamCrimson = 1;
inline constexpr std::int32_t kTeamAzure = 2;

struct MapObject {
    std::int32_t identifier = 0;  // the Live map's number; 0 until the server numbers it
    std::uint32_t kind = 0;       // row of MapObjectKinds()
    std::int32_t team = 0;
    float x = 0.0f;  // position of the origin
    float y = 0.0f;
    float z = 0.0f;
    float roll = 0.0f;           // rotation x
    float pitch = 0.0f;          // rotation y
    float yaw = 0.0f;            // rotation z
    bool grounded = true;        // the editor keeps it on the terrain
    float ground_offset = 0.0f;  // height above the grounded (or stored) height
    std::int32_t active = 1;     // carried through the state file unchanged

    bool operator==(const MapObject&) const = default;

    // Fits the object to the land with its model: unless ungrounded, tilts it
    // to the slope sampled 3 units ahead, behind and to either side and lifts
    // it so that no vertex and no point of its footprint sinks into the
    // ground (+0.25 and its offset); a "shield_" model is posed by the
    // scene's GroundPose instead. Returns whether every model vertex lies
    // over the map; an object outside the map or a model without vertices is
    // left as it is and gives false.
    bool Ground(const assets::LandGrid& land, const assets::Shape& model);
};

// One row of the kinds table.
struct MapObjectKind {
    std::uint32_t text_id = 0;  // protected text of the name; 516: the literal name
    std::string_view literal;
    std::string_view token;  // one character, or 'c' and a second for cargo
    std::int32_t unit_kind = 0;
};

inline constexpr std::uint32_t kFirstCargoKind = 13;

// The 25 kinds: units and structures (rows 0 to 12) and their cargo forms
// (rows 13 to 24, unit kind 19). Built once, shared and kept until exit.
const std::vector<MapObjectKind>& MapObjectKinds();

// The kind's name for the player.
std::string MapObjectKindName(std::uint32_t kind);

// The height of the land at (x + dx, y + dy) clamped into the map.
float SampleHeightAround(const assets::LandGrid& land, float x, float y, float dx, float dy);

}  // namespace quarrix::client
