#pragma once
// The lobby's demo data: the pictures the lobby pages draw (the units page's
// blueprint grids, topic and previous/next buttons) in the picture pack
// "res_640x480", and the briefing documents under "docs". (The team crests are
// the shape textures "red_crest" and "blue_crest" of the pack "base".)

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddLobbyData(BitmapPackSet& packs, FileSet& files);

}  // namespace quarrix::demo_data
