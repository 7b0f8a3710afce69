#pragma once
// Team variants of shape textures. Team numbers of the older data: 1 red,
// 2 blue, anything else neutral.
//
// Plain texture names map through a fixed table of (red, blue, neutral) rows.
// The bomber's textures are virtual "@bomber/<team>/<base>" names whose bitmaps
// are drawn from other bitmaps of the packs, one ("blb2") recoloured in code.

#include <string>
#include <string_view>

#include "data/bitmap.h"
#include "data/bitmap_packs.h"
#include "data/palette.h"
#include "data/shape.h"

namespace quarrix::client::assets {

inline constexpr std::string_view kBomberTexturePrefix = "@bomber/";

bool StartsWithBomberPrefix(std::string_view name);

// The texture name for a team: the bomber's team folder swapped, or the column
// of the first table row holding the name, or the name itself.
std::string TeamVariantName(std::string_view name, int team);

// A shape whose own name is exactly "bomber" gets "@bomber/red/" before each
// texture name; any other shape is left alone.
void ApplyBomberTextures(Shape& shape);

// The bitmap of an "@bomber/" name for its team ("@bomber/blue/..." blue, any
// other folder red). Throws "Bitmap missing: blb2" when that one is absent;
// any other missing file gives the solid bitmap.
Bitmap BuildBomberTeamTexture(std::string_view name, const BitmapPacks& packs, const Palette& palette);

// The bitmap a shape's texture name stands for: a built-in bomber or shield
// texture, the picture of that name in the packs, or the solid bitmap when no
// pack holds it.
Bitmap LoadShapeTexture(const std::string& name, const BitmapPacks& packs, const Palette& palette);

}  // namespace quarrix::client::assets
