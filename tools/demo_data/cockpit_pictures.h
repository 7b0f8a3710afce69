#pragma once
// Pictures of the cockpit in the demo data (bitmap pack "base"): the own
// vehicle's radar icon and minimap arrows "radartank1" (north) to
// "radartank8" clockwise in steps of 45 degrees; the altitude and thrust
// bars, gauge icons, lamp, energy indicators, team tanks and ping bar; the
// cargo deployment icons, pulse and repair icons, the weapon icons of both
// teams in both states, the bad connection icon and the incoming-missile
// arrows, named as the data names them.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddCockpitPictures(BitmapPackSet& packs);

}  // namespace quarrix::demo_data
