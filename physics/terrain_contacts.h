#pragma once
// Where a posed body's collision mesh meets the terrain: every contact (for
// the contact solver) or only the first (ground tests, sleep and support
// decisions, sweeps, push-out). The terrain is the map plus its border tiles;
// a body is tested against every tile its bounding circle overlaps.
//
// In every record the body is the first object and the terrain the second:
// `normal` points from the terrain toward the body, `feature_first` is the
// body's triangle (or point number) and `feature_second` the terrain
// triangle id.
//
// The find forms write only the single-contact part of `contact` (point to
// feature_second) and leave it as it was when they find nothing; callers
// clear it first.

#include <cstdint>
#include <vector>

#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/narrow_phase.h"
#include "physics/terrain.h"

namespace quarrix::physics {

// All contacts with all tiles around the body. Across two or more tiles the
// lists are concatenated in slot order and `list_index` renumbered.
std::vector<ContactPoint> CollectTerrainContacts(const BodyState& state, const CollisionShape& shape,
                                                 const Terrain& terrain);
// All contacts with one tile; `list_index` runs from 0. Empty for an invalid
// tile or a shape without vertices or triangles.
std::vector<ContactPoint> CollectTileContacts(const BodyState& state, const CollisionShape& shape, const Terrain& tile);
// The BSP walk that appends the contacts of one terrain triangle, given in
// the body's frame, to `list` (list_index left to the caller).
void CollectNodeContacts(const BodyState& state, const CollisionShape& shape, const TrianglePlane& terrain_triangle,
                         std::uint32_t triangle_id, std::int32_t node, std::int32_t depth,
                         std::vector<ContactPoint>& list);

// The first contact with one tile. A shape without vertices or triangles is
// tested by its points: the first at or below the surface.
bool FindTileContact(const BodyState& state, const CollisionShape& shape, const Terrain& tile, ContactPoint& contact);
// The first contact with any tile around the body.
bool FindTerrainContact(const BodyState& state, const CollisionShape& shape, const Terrain& terrain,
                        ContactPoint& contact);
// The BSP walk that stops at the first contact of one terrain triangle.
bool FindNodeContact(const BodyState& state, const CollisionShape& shape, const TrianglePlane& terrain_triangle,
                     std::uint32_t triangle_id, std::int32_t node, std::int32_t depth, ContactPoint& contact);

// Where a terrain test of the shape can find a crossing (the reasoning is in
// the source); FillTrianglePlanes keeps it in the shape.
TerrainReach TerrainReachOf(const CollisionShape& shape);

// Copies the single-contact part of `from` (point to feature_second).
void SetSingleContact(ContactPoint& contact, const ContactPoint& from);

// The tiles a body's bounding circle overlaps (Terrain::TilesInRect of the
// square around its position), filled slots first.
std::array<const Terrain*, 9> TilesAroundBody(const BodyState& state, const CollisionShape& shape,
                                              const Terrain& terrain);

}  // namespace quarrix::physics
