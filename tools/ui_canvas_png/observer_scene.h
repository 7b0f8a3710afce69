#pragma once
// The observer overlay during a replay of a scripted match: a crimson team of
// twelve players whose ninth is followed in his tank, an azure team of three
// of whom one waits for a vehicle, a name too long for its roster column and
// a vehicle whose energy never arrived.

#include <cstdint>
#include <memory>
#include <string>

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

// A session without a server (a scripted transport that says nothing).
std::unique_ptr<client::GameSession> MakeQuietSession();
// A player record as the server sends it (second text "[QX]").
void AddPlayer(client::GameSession& session, std::uint32_t id, std::string name, std::uint32_t team,
               std::uint32_t kills = 0, std::uint32_t deaths = 0, float score = 0.0f);
// A present vehicle of kind and team at (100 + id, 200, 20), driven by the
// player (none for player 0); its energy group never written.
client::Entity& AddVehicle(client::GameSession& session, std::uint32_t player, std::int32_t id, std::int32_t kind,
                           std::int32_t team, float health);

// The overlay over a plain dark screen, seen from the followed tank in first
// person: its reticle, a pointer to its target behind it, and one vehicle
// ahead with its label.
void DrawObserverOverlayScene(client::ui::Canvas& canvas, client::ui::UiResources& resources);

}  // namespace quarrix::tools
