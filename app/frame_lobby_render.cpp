// The lobby phases of a frame ("lobby_view", "lobby_draw", "lobby_upload",
// "vehicle_preview"): the lobby menu's screen on the main canvas, and the
// turning vehicle pictures of the entry, ranked and units pages composited
// into their rectangles with the page's panel drawn over them.
#include "app/frame.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "audio/audio.h"
#include "session/unit_kinds.h"

namespace quarrix::client {
namespace {

bool PointerShown(const GameScreen& screen) {
    return screen.options->hidden == 0;
}

// The own team's vehicle of that kind turning in the rectangle of the content
// viewport; false without a shape for it.
bool CompositeVehicle(GameScreen& screen, ui::EntryScreenRenderer& renderer, std::int32_t kind, std::int32_t team,
                      const ui::Rect& rect, std::string_view grid) {
    GameSession& session = *screen.session;
    const std::string name = UnitShapeName(kind, team);
    if (name.empty()) return false;
    assets::Shape& shape = session.Shapes()->Find(name, *session.Assets());
    ge::renderer::Backend& preview =
        renderer.RenderPreview(*session.Assets(), shape, team, screen.now, static_cast<std::uint32_t>(RectWidth(rect)),
                               static_cast<std::uint32_t>(RectHeight(rect)), grid, 0, 0);
    screen.presenter->CompositeShared(&preview, rect, 1.0f);
    return true;
}

void DrawVehiclePreviews(GameScreen& screen) {
    ui::LobbyMenu& lobby = *screen.lobby;
    const std::int32_t ownTeam = screen.session->OwnTeam();
    if (lobby.CanSpawn(screen.now)) {
        if (CompositeVehicle(screen, *screen.entry_renderer, lobby.vehicle, ownTeam, kEntryPreviewRect, "entry_grid")) {
            ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
            {
                const ui::ClipScope clip(overlay, kEntryPreviewRect);
                lobby.DrawEntryPanel(overlay, screen.now, PointerShown(screen));
            }
            screen.presenter->PresentOverlay(overlay);
        }
    } else if (lobby.screen == ui::LobbyMenu::kRanked) {
        if (CompositeVehicle(screen, *screen.entry_renderer, lobby.pages.rankedVehicle, ownTeam == 0 ? 1 : ownTeam,
                             kRankedPreviewRect, "entry_grid")) {
            ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
            lobby.DrawPointer(overlay, PointerShown(screen));
            screen.presenter->PresentOverlay(overlay);
        }
    }
}

// The units page's two pictures of the unit its document describes, one per
// team of the session's team table.
void DrawUnitsBriefingPreviews(GameScreen& screen) {
    ui::LobbyMenu& lobby = *screen.lobby;
    const std::int32_t kind = lobby.pages.briefing.unitKind;
    if (lobby.screen != ui::LobbyMenu::kUnitsInfo || kind < 0) return;
    const auto& teams = screen.session->Teams().teams;
    constexpr std::string_view kGrids[2] = {"units_briefing_grid_left", "units_briefing_grid"};
    for (std::size_t side = 0; side < 2; ++side) {
        const std::int32_t team = teams[side].value != 0 ? teams[side].value : 1;
        CompositeVehicle(screen, *screen.briefing_renderers[side], kind, team, kUnitsInfoPreviewRects[side],
                         kGrids[side]);
    }
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    lobby.DrawUnitsBriefing(overlay, PointerShown(screen));
    screen.presenter->PresentOverlay(overlay);
}

}  // namespace

void RunLobbyPhases(GameScreen& screen, FramePhaseTimer& timer) {
    GameSession& session = *screen.session;
    ui::LobbyMenu& lobby = *screen.lobby;
    ui::LobbySnapshot snapshot = ui::BuildLobbySnapshot(session, screen.now, screen.targeting->CurrentTarget());
    const bool world = session.Assets() != nullptr && screen.scene_ready;
    if (world && lobby.screen == ui::LobbyMenu::kEntry) {
        if (screen.entry_renderer->MapImage(ui::kMapImageTerrain) == nullptr) {
            screen.entry_renderer->BuildMapImage(*session.Assets(), *screen.scene, *screen.world_renderer);
        }
        // The map picture and the open map's terrain.
        snapshot.map_image = screen.entry_renderer->MapImage(ui::kMapImageTerrain);
        snapshot.hud.mapImage = snapshot.map_image;
    }
    timer.Mark("lobby_view");

    // The entry page's open map draws its tooltip and the pointer over the
    // vehicle picture, on the overlay.
    const bool entryMap = lobby.screen == ui::LobbyMenu::kEntry && lobby.mapOpen;
    ui::Canvas& canvas = *screen.main_canvas;
    canvas.SetClip({0, 0, ui::kInterfaceWidth - 1, ui::kInterfaceHeight - 1});
    lobby.Draw(canvas, snapshot, screen.now, PointerShown(screen) && !entryMap, &session, false);
    timer.Mark("lobby_draw");
    screen.presenter->PresentMain(canvas);
    timer.Mark("lobby_upload");

    if (world && session.Shapes() != nullptr) DrawVehiclePreviews(screen);
    timer.Mark("vehicle_preview");
    if (entryMap) {
        ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
        lobby.DrawMapTooltip(overlay, &session, screen.now, PointerShown(screen), true);
        screen.presenter->PresentOverlay(overlay);
    }
    if (world && session.Shapes() != nullptr) DrawUnitsBriefingPreviews(screen);
    screen.audio->SetListener({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {});
}

}  // namespace quarrix::client
