#pragma once
// The game screen's menus and dialogs: who may use the game keys, the key
// that opens the command prompt, the graphs, prompt, game menu and help
// viewer in turn for each event, the game menu's choices and the settings it
// applies when it closes.

#include <cstdint>

#include "app/client_preferences.h"
#include "ui/viewport.h"

namespace quarrix::client {

struct GameScreen;

// The world's render size for a viewport: the viewport's size, or the fixed
// 640 / 854 / 768 x 480 of render resolution 2 by aspect mode.
RenderSize RenderSizeFor(const ui::Viewport& viewport, std::int32_t renderResolution, std::int32_t aspectMode);

// No dialog, menu or free flight holds the keyboard; in the lobby a
// logged-in screen without a text field, in the game view no message entry
// and no marker dialog.
bool CanUseGameKeys(const GameScreen& screen);
// The graphs take the pointer (a drag or the pointer key held).
bool GraphsTakePointer(const GameScreen& screen);

void OpenGameMenu(GameScreen& screen, std::uint64_t nowMs);
// The game menu's working settings into the window, the preferences, the
// render size and the renderers; saved. Throws on a failed resize or save.
void ApplySettings(GameScreen& screen);
// A texture filtering (0 sharp, 1 classic, 2 smooth) into the presenter
// (its cached uploads dropped when it changes), the scene renderers, the
// entry-screen renderers and the effects.
void PropagateTextureFiltering(GameScreen& screen, std::int32_t filtering);
// The window viewport and the render size follow the back buffer and the
// aspect mode; throws the backend's text when a target cannot be resized.
void UpdateRenderSize(GameScreen& screen);

}  // namespace quarrix::client
