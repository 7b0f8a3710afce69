#pragma once
// The toolkit showcase: one canvas with text in all four fonts, pictures, a
// strip map and the drawing primitives.

#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::tools {

// Draws on a canvas of at least 640 x 480 from the demo data.
void DrawShowcase(client::ui::Canvas& canvas, client::ui::UiResources& resources);

}  // namespace quarrix::tools
