#pragma once
// Pictures of the tactical map in the demo data ("base" pack): the pointer
// sprites of marker placement and zooming, the panel's tab strips, the
// legend's arrows and the sub-list's hanging button, and the mark of a cell a
// starship cannot move to.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddTacticalMapPictures(BitmapPackSet& packs);

}  // namespace quarrix::demo_data
