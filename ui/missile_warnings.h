#pragma once
// Arrows toward the missiles, piercers and thumpers that home on the viewed
// vehicle, on the border of the box x 20..620, y 20..325 around the view's
// centre (320, 180): each a region of its "incomming_" picture turned to
// point at the missile, mirrored along its length while the missile is in
// view. Drawn in 640 x 480 interface positions over a view of 360 lines.

#include "ui/canvas.h"
#include "ui/hud_snapshot.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

void DrawMissileWarnings(Canvas& canvas, UiResources& resources, const HudSnapshot& snapshot);

}  // namespace quarrix::client::ui
