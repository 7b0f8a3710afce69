#pragma once
// Reference pictures of the whole cockpit as the game frame draws it, at 640
// and in the wide layouts of 854 and 768: plain, dimmed (a menu over it),
// with the tactical map shown, and busy (a bracketed target, two incoming
// missiles, a notice in the ticker, carried cargo, the compass, the zoom
// readout and the debug text).

#include <vector>

#include "tools/ui_canvas_png/reference_scenes.h"

namespace quarrix::tools {

// Every cockpit scene by name ("cockpit-640", "cockpit-854-busy", ...).
const std::vector<ReferenceScene>& CockpitScenes();

}  // namespace quarrix::tools
