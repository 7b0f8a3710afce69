#pragma once
// The texts of Live co-editing, each one editor payload of the connection.
//
// Request (client to server), one at a time:
//
//   P <instance> <revision> <mode>                                  no changes, no line end
//   W <instance> <revision> <mode> <terrain count> <op count>\n     changes ("R " after a draft load)
//   <sample> <old height> <old texture> <new height> <new texture>\n   per changed sample, ascending
//   <op> <object line><object line>                                 0 add, 1 change (old, new), 2 delete
//
//   object line: <id> <kind row> <team> <x> <y> <z> <roll> <pitch> <yaw> <grounded 0|1> <offset>\n
//   mode: 2 editing, 3 carrying the shield cargo, 0 otherwise
//
// Answer (server to client): "E " and a refusal text, or a snapshot:
//
//   S<instance> <revision> <map> <grid w> <grid h> <world w> <world h> <terrain count> <object count> <access 0|1>
//   <sample> <height> <texture>          terrain count times
//   <object line without its line end>   object count times
//   RANGES <nine radii> | GHOST <vehicle> <valid> <x> <y> <z> <yaw> <reason>   any number, any order
//
// Fields are separated by any white space when read; floats are written with
// 9 significant digits (as %.9g), integers in plain decimal. A texture of a
// sample past the last cell is 4294967295 (none).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/land_grid.h"
#include "editor/map_object.h"
#include "editor/object_ranges.h"
#include "session/shield_ghost.h"

namespace quarrix::client {

inline constexpr std::uint32_t kNoLiveTexture = 4294967295u;
inline constexpr std::size_t kMaxLivePayloadBytes = 16777216;

// Appends the object's line: the identifier, its kind row, team, position,
// rotation, grounded and ground offset (the active value does not travel).
void WriteLiveObject(std::string& out, const MapObject& object);
// The two objects write the same line (every float told apart, -0 from 0).
bool LiveObjectsEqual(const MapObject& a, const MapObject& b);

// At least two bytes, the first two "E ".
bool IsLiveRefusal(std::string_view payload);

struct LiveSnapshot {
    std::uint64_t instance = 0;
    std::uint64_t revision = 0;
    std::uint32_t access = 0;
    assets::LandGrid land;           // the loaded land with the snapshot's terrain records
    bool cell_changed = false;       // some height or texture differs from the loaded land
    bool height_changed = false;     // some height does
    std::vector<MapObject> objects;  // numbered, active 1
};

// What a snapshot is read against, and what its trailing records write as
// they are read.
struct LiveSnapshotContext {
    std::string_view map_name;
    const assets::LandGrid* land = nullptr;
    std::int32_t own_vehicle_id = 0;
    std::uint64_t now_ms = 0;
    ObjectRanges* ranges = nullptr;
    ShieldGhost* ghost = nullptr;
};

// Reads a snapshot (the refusal test has failed). Throws std::runtime_error
// with "Live map changed; waiting for the current map", "Live map grid
// mismatch", "Invalid Live terrain patch", "Invalid Live object", "Invalid
// Live object identity", "Invalid editor range", "Invalid shield placement"
// or "Invalid Live trailing data"; ranges and ghost records read before the
// failing one keep their effect.
LiveSnapshot ReadLiveSnapshot(std::string_view payload, const LiveSnapshotContext& context);

}  // namespace quarrix::client
