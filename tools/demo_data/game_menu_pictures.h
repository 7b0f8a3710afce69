#pragma once
// The game menu's and help viewer's demo data: the menu's row arrows, the
// slider bar with its two fills and notches ("base" pack), and the four help
// topics in their tag markup ("help_<topic>.txt" in the data folder).

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddGameMenuPictures(BitmapPackSet& packs);
void AddHelpFiles(FileSet& files);

}  // namespace quarrix::demo_data
