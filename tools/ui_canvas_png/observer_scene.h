#pragma once
// The observer overlay during a replay of a scripted match: a crimson team of
// twelve players whose ninth is followed in his tank, an azure team of three
// of whom one waits for a vehicle, a name too long for its roster column and
// a vehicle whose energy never arrived.

#include <memory>

#include "session/game_session.h"
#include "session/observer_camera.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::tools {

struct ObserverMatch {
    std::unique_ptr<client::GameSession> session;
    client::ObserverCamera observer;
};

std::unique_ptr<ObserverMatch> MakeObserverMatch();

// The overlay over a plain dark screen.
void DrawObserverOverlayScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);

}  // namespace quarrix::tools
