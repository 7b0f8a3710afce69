#pragma once
// Reference pictures of the tactical map, drawn from read models made in code
// (no session) over the demo map's picture, each reached through the map's
// own input: the legend at heights 480 and 360, zoomed with a sub-list open,
// the commander panel in each of its states, the marker dialog, a hover text,
// the embedded form, and markers over the 3-D view.

#include <string_view>
#include <vector>

#include "tools/ui_canvas_png/reference_scenes.h"

namespace quarrix::tools {

// Every tactical map scene by name.
std::vector<ReferenceScene> TacticalMapScenes();

}  // namespace quarrix::tools
