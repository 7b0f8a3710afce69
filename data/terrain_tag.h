#pragma once
// Terrain tags: what a cell of the land grid is covered with. The map's
// "tagmap2" lists them, one per significant line, and the land's cell tags
// index this list.
//
//   grass1                                 single texture (the rest of the line is ignored)
//   +a Gdt 15 b 1granite 3 c Bdt 0         composite: groups of (ignored word, texture, n),
//                                          one to four layers, mask = 15 - n
//
// A composite tag's layers are blended by the scene with mask bitmaps; world
// loading replaces each layer's texture by a concrete variant of its family
// (AssignCompositeTextures).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/terrain_texture_set.h"

namespace quarrix::client::assets {

struct TerrainLayer {
    std::string texture;
    std::uint32_t mask = 0;  // 0..15, one bit per cell corner
    // The name the tag map gave, kept when a variant replaced `texture`;
    // empty before AssignCompositeTextures.
    std::string given_name;
};

struct TerrainTag {
    std::vector<TerrainLayer> layers;   // one to four
    std::uint32_t base_layer = 0;       // the layer the others are blended onto
    std::uint32_t template_family = 1;  // the family of blend masks
};

inline constexpr std::size_t kMaxTerrainLayers = 4;

// The significant lines of one of the older game's small text files: lines
// that hold something other than blanks and do not start (after blanks) with
// '#', each from its first non-blank character to its end (trailing blanks
// and a carriage return stay). Never fails.
std::vector<std::string> ReadSignificantLines(std::string_view text);

// Throws "Empty composite terrain tag", "Invalid composite terrain tag" or
// "Empty tagmap2".
std::vector<TerrainTag> ParseTagMap2(std::string_view text);

// Picks the texture variants of one composite tag: sets base_layer and
// template_family from the first layer whose texture is a known family
// variant, keeps each layer's tag-map name in given_name and replaces the
// texture by the family's first variant (fixed families) or a variant chosen
// by the generator (state = state * 214013 + 2531011, index from bits 16-30),
// which advances once per such choice. Never fails.
void AssignCompositeTextures(const TerrainTextureSet& set, TerrainTag& tag, std::uint32_t& randomState);

}  // namespace quarrix::client::assets
