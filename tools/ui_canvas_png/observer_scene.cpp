/*
 * Builds a replayed match in a GameSession with no server behind it. Players and vehicles are
 * added through HandleMessage and the entity table, and the overlay is drawn from one followed
 * tank. MakeObserverMatch keeps the session and its ObserverCamera together in ObserverMatch.
 * DrawObserverOverlayScene then places the entities, switches the camera to first person, builds a
 * HUD snapshot and swaps in a fixed camera before drawing.
 */
#include "tools/ui_canvas_png/observer_scene.h"

#include <string>

#include "support/scripted_transport.h"
#include "ui/hud_snapshot.h"
#include "ui/observer_overlay.h"

namespace quarrix::tools {

namespace protocol = server::protocol;

namespace {

constexpr std::uint8_t kBackdrop = 16;
constexpr std::uint64_t kSceneTimeMs = 60000;

}  // namespace

// An empty data path and a transport script with nothing queued.
std::unique_ptr<client::GameSession> MakeQuietSession() {
    return std::make_unique<client::GameSession>(
        std::filesystem::path(), test::MakeScriptedTransportFactory(std::make_shared<test::TransportScript>()));
}

void AddPlayer(client::GameSession& session, std::uint32_t id, std::string name, std::uint32_t team,
               std::uint32_t kills, std::uint32_t deaths, float score) {
    protocol::PlayerInfo info;
    info.player_id = id;
    info.team = team;
    info.name = std::move(name);
    info.second_text = "[QX]";
    info.kills = kills;
    info.deaths = deaths;
    info.first_ordering_value = score;
    // Passed in as a message at time 0, so the player is added by the session's own message
    // handling.
    session.HandleMessage({26, info}, 0);
}

client::Entity& AddVehicle(client::GameSession& session, std::uint32_t player, std::int32_t id, std::int32_t kind,
                           std::int32_t team, float health) {
    // The entity is looked up by id and filled in place; the returned reference lets callers keep
    // editing it.
    client::Entity& entity = session.World().Entities()[id];
    entity.id = id;
    entity.unit_kind = kind;
    entity.team = team;
    entity.definition_team = team;
    entity.health = health;
    // x depends on the id, so vehicles do not share a spot; for example, id 109 starts at x 209.
    entity.position = {100.0f + static_cast<float>(id), 200.0f, 20.0f};
    entity.written_mask = 0x2B;  // definition, position, orientation, health: no energy yet
    // Player 0 gets no message; any other player is tied to this entity by one.
    if (player != 0) session.HandleMessage({30, protocol::PlayerVehicle{player, static_cast<std::uint32_t>(id)}}, 0);
    return entity;
}

std::unique_ptr<ObserverMatch> MakeObserverMatch() {
    auto match = std::make_unique<ObserverMatch>();
    match->session = MakeQuietSession();
    client::GameSession& session = *match->session;
    session.BeginReplayPlayback();
    for (std::uint32_t i = 1; i <= 12; ++i) {
        // Player i has i kills, 12 − i deaths, a score of 10.75 × i and vehicle 100 + i at health
        // 0.08 × i. For example, player 9 is Ninth_of_the_twelve_ with 9 kills, 3 deaths, a score
        // of 96.75 and vehicle 109 at 0.72.
        const std::string name = i == 9 ? "Ninth_of_the_twelve_" : "crimson" + std::to_string(i);
        AddPlayer(session, i, name, 1, i, 12 - i, 10.75f * static_cast<float>(i));
        AddVehicle(session, i, 100 + static_cast<std::int32_t>(i), 0, 1, 0.08f * static_cast<float>(i));
    }
    AddPlayer(session, 21, "azure1", 2, 3, 1, 33.0f);
    AddPlayer(session, 22, "azure2", 2, 0, 4, 0.0f);
    AddPlayer(session, 23, "azure3", 2, 7, 2, 71.5f);
    AddVehicle(session, 21, 201, 1, 2, 0.5f);
    AddVehicle(session, 22, 202, 0, 2, 0.0f);  // destroyed: waiting
    client::Entity& tank = session.World().Entities()[109];
    // A speed of 5 (a 3-4-5 triangle) for the followed tank.
    tank.velocity = {3.0f, 4.0f, 0.0f};
    match->observer.Follow(session, 109);
    return match;
}

void DrawObserverOverlayScene(client::ui::Canvas& canvas, client::ui::UiResources& resources) {
    const std::unique_ptr<ObserverMatch> match = MakeObserverMatch();
    client::GameSession& session = *match->session;
    // Everyone stands behind the camera but crimson10's tank, ahead and a
    // little to the left; the followed tank targets azure1's scout, behind
    // and to the right of it, so its overlay points there.
    for (auto& [id, entity] : session.World().Entities()) entity.position = {150.0f, -500.0f, 20.0f};
    session.World().Find(109)->position = {209.0f, 200.0f, 20.0f};
    session.World().Find(110)->position = {185.0f, 330.0f, 24.0f};
    session.World().Find(201)->position = {400.0f, 150.0f, 20.0f};
    // Points the followed tank at entity 201, azure1's vehicle.
    session.World().Find(109)->stack_value = 201;
    match->observer.TogglePerson();  // first person, in chase

    client::ui::HudSnapshot snapshot;
    // The snapshot is built for entity 109 at the scene time, with neutral controls.
    client::ui::BuildHudSnapshot(snapshot, session, client::ControlState{}, 0.0f, kSceneTimeMs, true, false, nullptr,
                                 109);
    // Replaced after building: the camera sits 3 above tank 109 at (209, 200, 23) and looks along
    // +y. That puts 110 (y 330) ahead and 201 (y 150) behind.
    snapshot.camera = client::Camera::LookAt({209.0f, 200.0f, 23.0f}, {209.0f, 300.0f, 23.0f}, 640, 480);
    canvas.Clear(kBackdrop);
    client::ObserverOverlay::Draw(canvas, resources, session, snapshot, match->observer, kSceneTimeMs);
}

}  // namespace quarrix::tools
