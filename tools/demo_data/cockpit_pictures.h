#pragma once
// Pictures of the cockpit in the demo data (bitmap pack "base"): the own
// vehicle's radar icon and its minimap arrows "radartank1" (north) to
// "radartank8", clockwise in steps of 45 degrees.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddCockpitPictures(BitmapPackSet& packs);

}  // namespace quarrix::demo_data
