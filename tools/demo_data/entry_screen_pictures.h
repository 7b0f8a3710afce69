#pragma once
// Pictures of the lobby's entry and units briefing pages that the model
// previews stand on: "entry_grid" (the spawn area, repeated over a preview)
// and the two briefing floors "units_briefing_grid_left" and
// "units_briefing_grid" (drawn once at their own size), in "res_640x480".

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddEntryScreenPictures(BitmapPackSet& packs);

}  // namespace quarrix::demo_data
