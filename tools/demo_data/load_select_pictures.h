#pragma once
// Pictures of the load-out selection in the demo data ("base" pack): each
// weapon's pad picture for both teams in its normal, dark and selected state,
// the title picture "load_select", the load bar's backs and its four fills.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddLoadSelectPictures(BitmapPackSet& packs);

}  // namespace quarrix::demo_data
