#pragma once
// Reference pictures of the game menu and the help viewer: each of the menu's
// six pages as a player in a game sees it, with a row selected on each (a
// slider on the sliders' pages, a greyed row on the audio page); the help
// topics scrolled down with a tab under the pointer, and a message of the day;
// the load-out selection at an own pad (a missile slot under the cursor, the
// bar with what one more would take) and at an enemy pad.

#include <vector>

#include "tools/ui_canvas_png/reference_scenes.h"

namespace quarrix::tools {

std::vector<ReferenceScene> GameMenuScenes();

}  // namespace quarrix::tools
