#pragma once
// The collision part of one shape file of the older game (an entry of its
// shape pack). All integers little-endian; a coordinate is a signed 32-bit
// 16.16 fixed-point value.
//
//   name            bytes up to and including the first 0 (not used)
//   string list     u16 count, then that many 0-terminated strings (not used)
//   mesh block 1    read in full and discarded
//   mesh block 2    the collision mesh
//   BSP table
//
//   mesh block:  u16 V, V × (x, y, z : i32 16.16)
//                u16 P, P × polygon { u16 -, u16 K, K × (u16 vertex < V, 8 bytes -) }
//                u16 points, each { 0-terminated name, 12 bytes - }
//
//   BSP table:   u16 N (>= 1), u16 T (sum of all a + b)
//                N × node { 4 bytes -, u16 front, u16 back (0xFFFF none, else < N),
//                           u16 a, u16 b, (a + b) × u16 polygon < P }
//
// Every node must be reached exactly once from node 0.

#include <cstddef>
#include <cstdint>
#include <string>

#include "physics/collision_shape.h"

namespace quarrix::physics {

// Reads the second mesh block and the BSP table into `shape` (named `name`).
// Returns true when the file was well formed and the shape has vertices and
// triangles; otherwise false, and `shape` is left as it was.
bool ReadShapeCollision(const std::uint8_t* bytes, std::size_t length, CollisionShape& shape, std::string name);

}  // namespace quarrix::physics
