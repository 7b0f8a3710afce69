#pragma once
// Composite terrain textures: one terrain recipe (an entry of the map's
// "tagmap2") turned into one bitmap with both an RGBA and a palette-index mip
// chain.
//
// A recipe of one layer is a copy of that layer's bitmap (or the solid
// stand-in when the world lacks it). A recipe of two to four layers merges
// palette indices, not colours: starting from the base layer, each further
// layer is laid over the result through its mask bitmap, bit by bit,
//
//     index = (M & L) | (~M & C)      M mask, L layer, C composite so far,
//
// and the RGBA pixel is the palette colour of the merged index. The mask of a
// layer with stored mask m is the world bitmap <template_family> "template"
// <code(m)> (family 1, m = 6: "1template014"). Chains are aligned at their
// smallest level and the composite keeps the levels all layers share.

#include <string>

#include "data/bitmap.h"
#include "data/terrain_tag.h"
#include "data/world_assets.h"

namespace quarrix::client {

// The mask bitmap name of a layer mask 1..14 in a template family; throws
// std::runtime_error "Degenerate composite mask is outside the qualified
// subset" for 0, 15 and above.
std::string CompositeMaskName(std::uint32_t templateFamily, std::uint32_t mask);

// Throws std::out_of_range for a layer, mask or base bitmap the world lacks or
// a base layer beyond the layers; std::runtime_error "Composite layer has no
// original level-3 image" when the layers share fewer than four levels,
// "Degenerate composite mask is outside the qualified subset" for a non-base
// layer with mask 0 or 15, and "Composite texture/mask dimensions disagree"
// for a mask with too few levels, a level of another size, or a level without
// its palette indices.
assets::Bitmap BuildCompositeTerrain(const assets::TerrainTag& recipe, const assets::WorldAssets& world);

}  // namespace quarrix::client
