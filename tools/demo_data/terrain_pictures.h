#pragma once
// Terrain pictures of the demo data: tileable textures for a choice of the
// terrain families, with their variants, and the composite blend masks of the
// four template families. All go into the "landscape" pack.

#include "data/palette.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

// Side of every terrain texture and blend mask, in pixels.
inline constexpr int kTerrainTextureSide = 128;

void AddTerrainPictures(BitmapPackSet& packs, const client::assets::Palette& palette);

}  // namespace quarrix::demo_data
