#pragma once
// The map's ground: the "land" file's regular grid of height samples over the
// rectangle 0..extent_x by 0..extent_z, with the terrain tag of every cell.
//
// Land file (text, one record per line; a carriage return before a line feed
// is harmless):
//
//   256x256                 sample counts W x H along x and z, each 2..2048
//   4096x4096               extents along x and z, finite and above 0
//   3 12.5                  W x H samples, row by row (along x first):
//   ...                     tag (0 or more) and height
//
// Sample s's tag is the tag of cell s for the first (W-1) x (H-1) samples;
// the tags of the last W + H - 1 samples are checked and dropped. Lines after
// the last sample are ignored.
//
// The land's second horizontal axis is z; where the physics and the scene
// use x, y with z up, the land's z is their y.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/terrain_tag.h"

namespace quarrix::client::assets {

inline constexpr std::uint32_t kMinLandSamples = 2;
inline constexpr std::uint32_t kMaxLandSamples = 2048;
// The largest land file any reader takes: 256 MiB, exactly that many allowed.
// A 2048 x 2048 land written with 9 significant digits and the widest tag
// needs at most 27 bytes a sample, about 108 MiB; the demo data's lands take
// far less.
inline constexpr std::uint64_t kMaxLandFileBytes = 0x10000000;

struct LandVertex {
    float x = 0;       // world units
    float z = 0;       // world units
    float height = 0;  // world units
};

struct LandGrid {
    std::uint32_t width = 0;   // samples along x
    std::uint32_t height = 0;  // samples along z
    float extent_x = 0;        // world units
    float extent_z = 0;
    std::vector<float> heights;           // width x height, element j * width + i for column i, row j
    std::vector<std::int32_t> cell_tags;  // (width-1) x (height-1), indices into terrain_tags
    // The map's "tagmap2"; world loading fills it, ParseLand leaves it empty.
    std::vector<TerrainTag> terrain_tags;

    // The height under (x, z), on the two triangles of the cell there, whose
    // diagonal alternates like a chessboard: from (i, j) to (i+1, j+1) when i
    // and j are both even or both odd, else from (i+1, j) to (i, j+1).
    // Positions outside the grid are clamped to its edge (a NaN counts as 0).
    // Two divisions, four reads, no allocation. Throws std::out_of_range on a
    // grid with fewer than 2 x 2 samples.
    float HeightAt(float x, float z) const;
    // A height that HeightAt exceeds nowhere in [x0, x1] x [z0, z1]: the
    // highest sample of the cells it reads there, with room for rounding.
    // None on a grid HeightAt refuses, a non-finite sample or bounds that are
    // not finite and ordered.
    std::optional<float> HeightBoundOver(float x0, float z0, float x1, float z1) const;
    // Sample (i, j); the last column and row land exactly on the extents.
    // Throws std::out_of_range when the sample lies beyond the heights.
    LandVertex Vertex(std::uint32_t i, std::uint32_t j) const;
};

// Throws "Missing land header", "Invalid land dimensions", "Invalid land
// extents", "Land file ends before its last sample" or "Invalid land sample".
LandGrid ParseLand(std::string_view text);

}  // namespace quarrix::client::assets
