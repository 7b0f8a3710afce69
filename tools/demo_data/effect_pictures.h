#pragma once
// The effect pictures of the demo data, in the "base" pack: light glows and
// flares, fire, smoke trails, shot streaks, shock beams, muzzle flashes, the
// warp clouds and the animated impact, miss, flak, explosion, spark and chunk
// frames. Every picture is a square mip chain whose index 0 is see-through;
// the effects add most of them onto the frame, so a texel's brightness is how
// much light it adds.

#include "data/palette.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddEffectPictures(BitmapPackSet& packs, const client::assets::Palette& palette);

}  // namespace quarrix::demo_data
