#pragma once
// Key bindings in the older game's keymap format: the general "keymap" and
// the vehicle files "keymap_tank" and "keymap_scout", so that the demo data
// folder drives the offline viewer and the game run.

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

void AddKeymaps(FileSet& files);

}  // namespace quarrix::demo_data
