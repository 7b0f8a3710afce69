#pragma once
// The lobby's demo data: the pictures the lobby pages and the lobby menu draw
// (the units page's blueprint grids, topic and previous/next buttons; the
// entry page's spawn grid, vehicle button and spawn flags; the navigation
// bar's lit buttons) in the picture pack "res_640x480", the briefing
// documents under "docs", and the frames of the teams and entry screens in
// "stripmaps2.zip". (The team crests are the shape textures "red_crest" and
// "blue_crest" of the pack "base".)

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddLobbyData(BitmapPackSet& packs, FileSet& files);

// "switchteam_skeleton", "entry_skeleton" and "units_briefing_skeleton",
// with the navigation bar's unlit buttons.
void AddLobbyMenuFrames(StoredZipWriter& stripMaps);

}  // namespace quarrix::demo_data
