// The layers of "remaining_render" over the game view and the lobby alike:
// the player lists, the network graphs, the graphs' pointer, the help viewer,
// the lobby's title bars, the game menu, a mod's overlay, the command prompt
// and the bug report dialog with its screenshot. Each is drawn on a cleared
// interface canvas and presented over what is already there.
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_menus.h"
#include "app/game_screen.h"
#include "display/png_writer.h"
#include "ui/player_list.h"

namespace quarrix::client {
namespace {

// These shade amounts are passed to ShadeFrame before the player lists and the game menu are
// drawn.
constexpr float kListShade = 0.3f;
constexpr float kMenuShade = 0.2f;

bool WindowHidden(const GameScreen& screen) {
    return screen.options->hidden != 0;
}

void DrawMousePointer(GameScreen& screen, ui::Canvas& canvas) {
    const ui::Point at = screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y);
    const assets::Bitmap& pointer = screen.ui_resources->GetBitmap("mousepointer");
    // The picture's two header values are its hot spot.
    canvas.DrawBitmap(pointer, at.x - static_cast<std::int16_t>(pointer.aux0),
                      at.y - static_cast<std::int16_t>(pointer.aux1), 0, 1.0f, ui::kBitmapKeyZero);
}

void DrawPlayerLists(GameScreen& screen) {
    // The lists are skipped for observers and whenever the game keys cannot be used.
    if (ObserverMode(screen) || !CanUseGameKeys(screen)) return;
    const InputMapper& keys = *screen.list_mapper;
    const bool both = keys.IsPressed("looking_at_player_list");
    // The team list needs a vehicle of the player's own; an id of 0 means none.
    const bool team = keys.IsPressed("looking_at_carrying_list") && screen.session->OwnVehicleId() != 0;
    if (!both && !team) return;
    const ui::PlayerListSnapshot snapshot = ui::BuildPlayerListSnapshot(*screen.session);
    ui::Canvas& overlay = *screen.overlay_canvas;
    // Both lists can show in one frame, and each gets its own shade, cleared canvas and present.
    if (both) {
        ShadeFrame(*screen.backend, kListShade);
        ui::PlayerList::DrawBothTeams(ClearedCanvas(overlay), *screen.ui_resources, snapshot, screen.player_list_page);
        screen.presenter->PresentOverlay(overlay);
    }
    if (team) {
        ShadeFrame(*screen.backend, kListShade);
        ui::PlayerList::DrawTeam(ClearedCanvas(overlay), *screen.ui_resources, snapshot, screen.player_list_page);
        screen.presenter->PresentOverlay(overlay);
    }
}

void DrawGraphs(GameScreen& screen) {
    if (ObserverMode(screen)) return;
    ui::Canvas& overlay = *screen.overlay_canvas;
    // Each diagnostics page is drawn on a freshly cleared overlay and presented alone, so the
    // pages stack in order.
    for (std::uint32_t page = 0; page < screen.diagnostics->PageCount(); ++page) {
        screen.diagnostics->DrawPage(page, ClearedCanvas(overlay), *screen.ui_resources);
        screen.presenter->PresentOverlay(overlay);
    }
}

void DrawGraphsPointer(GameScreen& screen) {
    // The graphs' pointer is drawn only when the graphs take the pointer, for a visible
    // non-observer window with no game menu, help or command prompt open.
    if (!GraphsTakePointer(screen) || ObserverMode(screen) || WindowHidden(screen) || screen.game_menu->IsOpen() ||
        screen.help->IsOpen() || screen.command_dialogue->Prompt().IsOpen()) {
        return;
    }
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    DrawMousePointer(screen, overlay);
    screen.presenter->PresentOverlay(overlay);
}

void DrawHelp(GameScreen& screen) {
    if (!screen.help->IsOpen()) return;
    ui::Canvas& canvas = ClearedCanvas(*screen.help_canvas);
    // The help viewer draws its pointer only when the window is visible and the game menu is
    // closed.
    screen.help->Draw(canvas, *screen.ui_resources, screen.now, !WindowHidden(screen) && !screen.game_menu->IsOpen());
    screen.presenter->PresentMain(canvas);
}

void DrawGameMenu(GameScreen& screen) {
    if (!screen.game_menu->IsOpen()) return;
    ShadeFrame(*screen.backend, kMenuShade);
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    screen.game_menu->Draw(overlay, *screen.ui_resources, screen.menu_settings, GameMenuContextOf(screen), false);
    screen.presenter->PresentOverlay(overlay);
}

void DrawModOverlay(GameScreen& screen) {
    if (ObserverMode(screen) || !screen.mods->HasOverlay()) return;
    // The mod overlay counts input as active only in game (lobby_mode 0), with no menu, help,
    // prompt or bug dialog open, no chat typing and no tactical map.
    const bool inputActive = screen.lobby_mode == 0 && !screen.game_menu->IsOpen() && !screen.help->IsOpen() &&
                             !screen.command_dialogue->Prompt().IsOpen() && !screen.bug_dialog->open &&
                             !screen.hud->Panel().Typing() && !screen.tactical_map_shown;
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    screen.mods->DrawOverlay(overlay, *screen.ui_resources, inputActive,
                             static_cast<std::uint32_t>(std::max(screen.targeting->CurrentTarget(), 0)), screen.now);
    screen.presenter->PresentOverlay(overlay);
}

void DrawCommandPrompt(GameScreen& screen) {
    const ui::TextEntryDialog& prompt = screen.command_dialogue->Prompt();
    if (!prompt.IsOpen()) return;
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    prompt.Draw(overlay, *screen.ui_resources, screen.now);
    screen.presenter->PresentOverlay(overlay);
}

// The finished frame, read back, made smaller and stored in the player
// folder's "BugReports" for the report to carry.
void CaptureBugScreenshot(GameScreen& screen) {
    ge::renderer::Backend& backend = *screen.backend;
    std::vector<std::uint32_t> pixels;
    // Failures throw, and DrawBugReport catches them and shows the text in the dialog.
    if (!backend.ReadFrame(pixels)) throw std::runtime_error(backend.LastError());
    const std::uint32_t width = backend.TargetWidth();
    const std::uint32_t height = backend.TargetHeight();
    // The buffer must hold at least width × height pixels before ScaleNearest reads it.
    if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height) {
        throw std::runtime_error("Could not capture the game screen.");
    }
    const ImageSize size = BugReportScreenshotSize(width, height);
    std::vector<std::uint32_t> small = ScaleNearest(pixels, width, height, size.width, size.height);
    MakeOpaque(small);
    const std::filesystem::path folder = screen.player_folder / "BugReports";
    std::filesystem::create_directories(folder);
    // System-clock nanoseconds divided by 100 give 100-ns ticks since the epoch, so names from
    // separate captures differ.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() /
                       100;
    const std::filesystem::path path = folder / ("bug-" + std::to_string(ticks) + ".png");
    WritePng(path, size.width, size.height, small);
    // The dialog keeps the stored path, and its message is cleared so an earlier error no longer
    // shows.
    screen.bug_dialog->screenshotPath = path;
    screen.bug_dialog->message.clear();
}

void DrawBugReport(GameScreen& screen) {
    ui::BugReportDialog& dialog = *screen.bug_dialog;
    if (!dialog.open) return;
    // The request flag is cleared before the capture, so a failing capture is not retried on every
    // frame.
    if (screen.bug_screenshot_requested) {
        screen.bug_screenshot_requested = false;
        // The frame is read back before the dialog is drawn, so the screenshot holds this frame's
        // earlier layers but not the dialog.
        try {
            CaptureBugScreenshot(screen);
        } catch (const std::exception& error) {
            dialog.SetMessage(error.what());
        }
    }
    ui::Canvas& overlay = ClearedCanvas(*screen.overlay_canvas);
    dialog.Draw(overlay, *screen.ui_resources, screen.now);
    screen.presenter->PresentOverlay(overlay);
    // The pointer is drawn last, over the dialog, and not at all for a hidden window.
    if (WindowHidden(screen)) return;
    ui::Canvas& pointer = ClearedCanvas(overlay);
    DrawMousePointer(screen, pointer);
    screen.presenter->PresentOverlay(pointer);
}

}  // namespace

void DrawOverlays(GameScreen& screen) {
    DrawPlayerLists(screen);
    DrawGraphs(screen);
    DrawGraphsPointer(screen);
    DrawHelp(screen);
    // Title bars are drawn only in lobby mode 1, on the kTeams page and the pages after it.
    if (screen.lobby_mode == 1 && screen.lobby->screen >= ui::LobbyMenu::kTeams) {
        screen.presenter->DrawTitleBars(*screen.ui_resources, 1, screen.preferences->settings.lobby_bezel_brightness);
    }
    DrawGameMenu(screen);
    DrawModOverlay(screen);
    DrawCommandPrompt(screen);
    // The bug report goes last, so its screenshot includes every earlier layer and its dialog sits
    // on top.
    DrawBugReport(screen);
}

}  // namespace quarrix::client
