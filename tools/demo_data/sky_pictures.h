#pragma once
// The sky pictures of the demo data: the 32 tiles of the "bluesky" theme in
// the "skies" pack. Tiles 1 to 16 are the four walls of the sky box, 17 to 32
// its ceiling; each is painted in the orientation its quad gives it, so that
// the horizon runs level and the clouds continue from tile to tile.

#include <string_view>

#include "data/palette.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

inline constexpr std::string_view kDemoSkyTheme = "bluesky";
// Side of every sky tile, in pixels.
inline constexpr int kSkyTileSide = 128;

void AddSkyPictures(BitmapPackSet& packs, const client::assets::Palette& palette);

}  // namespace quarrix::demo_data
