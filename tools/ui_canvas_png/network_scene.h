#pragma once
// The network diagnostic pages after a scripted game: a client connection
// plays about twelve seconds against the test game server over the in-memory
// transport, with the server sending entity updates and notices and the
// client sending its controls, while the diagnostic widgets take the
// connection's events. Every step is at a fixed simulated time, so each run
// and both builds draw the same pixels.

#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::tools {

// The net graphs, the key graph and both histograms, dragged apart, each
// drawn on its own overlay canvas and laid over the title picture.
void DrawNetworkGraphsScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);

}  // namespace quarrix::tools
