#pragma once
// Reference pictures of the interface, drawn from the demo data with fixed
// times and inputs so that every run and both builds draw the same pixels:
// the tests compare their checksums, and ui_canvas_png writes them as PNG
// files for people to look at.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::tools {

// A scene draws on a canvas of its width and 480 lines.
using SceneFunction = void (*)(client::ui::Canvas& canvas, client::ui::UiResources& resources);

struct ReferenceScene {
    std::string_view name;
    SceneFunction draw;
    std::uint32_t width = 640;  // 854 and 768 for the wide layouts
};

// The lobby's message log over the squads frame: chat of both teams, private
// lines and notices, scrolled to the end, with the input line open.
void DrawMessagePanelScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);
// The game screen's cockpit with the command prompt open over it and the
// replies of earlier command lines in the message log.
void DrawCommandDialogueScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);

// Every scene by name, the toolkit showcase first, the cockpits last.
const std::vector<ReferenceScene>& ReferenceScenes();

}  // namespace quarrix::tools
