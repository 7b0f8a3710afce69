#pragma once
// Reference pictures of the lobby pages, drawn from fixture replies of the
// squad and ranked services (parsed as the pages receive them) with fixed
// pointer positions and times. No request runs: the pages are given what the
// services would have answered.

#include <vector>

#include "tools/ui_canvas_png/reference_scenes.h"

namespace quarrix::tools {

// Every lobby scene by name: the squads page's views, the ranked page's
// states, the document pages, then the lobby menu's screens.
const std::vector<ReferenceScene>& LobbyScenes();

// The statistics, team statistics and units pages' scenes.
void AppendLobbyDocumentScenes(std::vector<ReferenceScene>& scenes);
// The lobby menu's screens.
void AppendLobbyMenuScenes(std::vector<ReferenceScene>& scenes);

}  // namespace quarrix::tools
