#pragma once
// One unit's collision mesh from the older game's shape pack, "shapes.zip"
// in the data folder, for the bodies of the physics world.

#include <filesystem>
#include <string_view>

#include "physics/collision_shape.h"

namespace quarrix::client {

// The pack's entry "<unit>_s" when it has one, else "<unit>", read as a
// collision shape and named "<entry>:crc32=<crc32 of its bytes in hex>".
// A unit the pack does not hold gets a plain box named
// "<unit>:missing-shape-box-v1": 8 long, 8 wide (32 for shields) and 8 high
// from z = -4 (24 for a three-stack, 16 for a two-stack shield). An entry
// that is no collision shape throws "Invalid collision shape: " + entry;
// the pack's own errors pass through.
physics::CollisionShape LoadCollisionShapes(const std::filesystem::path& data_folder, std::string_view unit);

}  // namespace quarrix::client
