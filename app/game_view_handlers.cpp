// The game view's own input handlers beside the game mapper: the message
// entry (chat and "/bug"), the tactical map with its targeting keys, the
// load-out selection, the mods' hook, the map editor's pointer; the player
// and carrying list keys; the bug report dialog; and the two reduced key
// mappers (targeting, list view).
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/frame.h"
#include "app/frame_handlers.h"
#include "app/game_commands.h"
#include "app/game_menus.h"
#include "app/game_screen.h"
#include "app/log.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/secure_wipe.h"
#include "base/detached_task.h"
#include "ui/lobby_snapshot.h"

namespace quarrix::client {
namespace {

// The upper bound for player_list_page; page_down stops here and page_up stops at 0.
constexpr std::uint32_t kMaxPlayerListPage = 1000;
// Shown when the dialog opens without a launcher token, and again when a send is tried without
// one.
constexpr const char* kSignInMessage = "Relaunch from Quarrix3 to sign in before sending.";

// The interface width of the message panel: 640 while the tactical map is shown.
std::int32_t PanelWidth(const GameScreen& screen) {
    return screen.tactical_map_shown ? 640 : InterfaceWidth(screen.preferences->settings.aspect_ratio);
}

void PlaceMessagePanel(ui::MessagePanel& panel, std::int32_t width) {
    // The panel's right edge and its scrollbar follow the interface width. At width 640 this gives
    // {142, 358, 510, 458} and a scrollbar at {501, 361, 509, 455}.
    panel.rect = {142, 358, width - 130, 458};
    panel.scrollbar.rect = {width - 139, 361, width - 131, 455};
}

bool ListKeysHeld(const GameScreen& screen) {
    // The carrying-list key counts only while the player has an own vehicle (OwnVehicleId not 0).
    const InputMapper& list = *screen.list_mapper;
    return list.IsPressed("looking_at_player_list") ||
           (list.IsPressed("looking_at_carrying_list") && screen.session->OwnVehicleId() != 0);
}

std::string ServerLine(const GameScreen& screen) {
    // Gives "host:port" from the run's connection settings, for both the dialog and the sent
    // report.
    return screen.connect->host + ":" + std::to_string(screen.connect->port);
}

std::string MapName(const GameScreen& screen) {
    const std::string& name = screen.session->MapName();
    // An empty map name becomes "unknown", so the report never carries a blank map.
    return name.empty() ? "unknown" : name;
}

}  // namespace

// Both reduced mappers load the vehicle kind's full keymaps and then trim them. The targeting
// mapper keeps its five targeting commands and the list mapper keeps the two list touch keys.
void ReloadGameKeymaps(GameScreen& screen, std::int32_t vehicleKind) {
    InputMapper& targeting = *screen.targeting_mapper;
    targeting.LoadKeymaps(screen.keymaps_folder, vehicleKind);
    targeting.KeepOnlyCommands({"target_cycle", "target_only", "clear_target", "store_target", "retrieve_target"});
    InputMapper& list = *screen.list_mapper;
    list.LoadKeymaps(screen.keymaps_folder, vehicleKind);
    list.KeepOnlyTouchKeys({"looking_at_player_list", "looking_at_carrying_list"});
}

bool HandleMessageEntry(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs) {
    // Works on a copy because its x and y are rewritten below for the wide layout and for mouse
    // steering.
    ui::UiInput copy = event;
    const std::int32_t width = PanelWidth(screen);
    ui::MessagePanel& panel = screen.hud->Panel();
    PlaceMessagePanel(panel, width);
    // In a wide layout the pointer is mapped again from window pixels to interface units, with y
    // scaled to 480. For example, full.y 0, height 960 and pointer_y 480 give y 240. A zero
    // viewport height gives 0 rather than dividing by it.
    if (width != 640) {
        const ui::Viewport full = ui::ComputeViewport(screen.backend->TargetWidth(), screen.backend->TargetHeight(),
                                                      screen.presenter->GetAspectMode());
        copy.x = WideInterfacePoint(full, width, screen.pointer_x, screen.pointer_y).x;
        copy.y = full.height > 0
                     ? static_cast<std::int32_t>((static_cast<double>(screen.pointer_y) - full.y) * 480.0 / full.height)
                     : 0;
    }
    // While the mouse steers, no pointer position reaches the closed panel.
    const bool wasOpen = panel.Typing();
    if (screen.game_mapper->mouseControl && !wasOpen && !screen.tactical_map_shown) copy.x = copy.y = -1;
    // The HUD answers for its panel and takes the debug key ("=") while no
    // line is being typed.
    const std::int32_t result = screen.hud->HandleInput(copy, nowMs);
    // A send with an empty line does nothing. A line that is the bug command opens the dialog
    // instead of going out as chat.
    if (result == ui::kMessagePanelSend && !panel.Input().empty()) {
        const std::string text = panel.Input();
        if (IsBugReportCommand(text)) {
            ComposeBugReport(screen, nowMs);
        } else {
            screen.session->SendChat(text, 0, 0);
        }
    } else if (result == ui::kMessagePanelInputChanged) {
        // Each keystroke that changes the typed line plays the key press sound.
        screen.audio->Play("KEY_PRESS", AudioPosition{}, 1.0f);
    }
    // Opening or closing the panel releases all held input, so keys held across the switch don't
    // stay pressed.
    if (panel.Typing() != wasOpen) ReleaseAllInput(screen, nowMs);
    // While a line is being typed, every event counts as consumed, even one the HUD ignored.
    return wasOpen || result != ui::kMessagePanelIgnored;
}

bool HandleTacticalMapCommands(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs) {
    GameSession& session = *screen.session;
    ui::TacticalMap& map = *screen.tactical_map;
    ui::HudSnapshot hud;
    // A fresh HUD and map snapshot are built for each event, so the map judges clicks against this
    // moment's state.
    BuildGameHudSnapshot(screen, hud, nowMs);
    const ui::TacticalMapSnapshot mapSnapshot = ui::BuildTacticalMapSnapshot(session, nowMs);
    const int result = map.HandleInput(event, &hud, &mapSnapshot);
    // The map's queued markers go to the session: new ones are placed, the rest are updated or
    // removed as their remove flag says.
    for (const ui::MapMarker& marker : map.TakeMarkers()) {
        if (marker.place) {
            session.PlaceMarker(ui::MarkerRecordOf(marker));
        } else {
            session.UpdateMarker(ui::MarkerRecordOf(marker), marker.remove);
        }
    }
    if (const std::string order = map.TakeOrder(); !order.empty()) session.SendChat(order, 2, 0);
    if (result == ui::TacticalMap::kTargetEntity) {
        screen.targeting->SetTarget(session, map.TargetEntityId(), false);
        screen.target_copy = screen.targeting->CurrentTarget();
    } else if (result == ui::TacticalMap::kNextDisplayType) {
        // Cycles the display type through 0, 1, 2 and back to 0.
        screen.hud->SetMapDisplayType((screen.hud->MapDisplayType() + 1) % 3);
    }
    // Every handled result clicks except targeting an entity.
    if (result != ui::TacticalMap::kUnhandled && result != ui::TacticalMap::kTargetEntity) {
        screen.audio->Play("CLICK_MINOR", AudioPosition{}, 1.0f);
    }
    // Always true, because the map consumes every event routed to it.
    return true;
}

bool HandleTacticalMapShown(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs) {
    if (event.kind == kInputFocusLost) ReleaseAllInput(screen, nowMs);
    const ui::UiInput converted = ToUiEvent(screen, event);
    // An open marker dialog takes all input, "m" and Escape included, before the message entry
    // sees it.
    if (screen.tactical_map->Dialog().open) return HandleTacticalMapCommands(screen, converted, nowMs);
    if (HandleMessageEntry(screen, converted, nowMs)) return true;
    if (event.kind == kInputKey) {
        // Key repeats never reach the targeting mapper. Its samples are drained and dropped, and
        // only its commands are used.
        if (!event.repeat) {
            screen.targeting_mapper->HandleKey(event.key, event.down, nowMs);
            screen.targeting_mapper->TakeSamples();
            for (const std::string& command : screen.targeting_mapper->TakeCommands()) {
                screen.targeting->RunCommand(*screen.session, command,
                                             GameViewFieldOfView(screen.game_camera, screen.backend->TargetWidth(),
                                                                 screen.backend->TargetHeight()),
                                             nowMs);
                PlayTargetingSound(screen);
                // target_copy mirrors the targeting result after each command.
                screen.target_copy = screen.targeting->CurrentTarget();
            }
        }
        // "m" always closes the map. Escape closes it only when Cancel reports there was nothing
        // to cancel. Either key is consumed.
        if (event.down && !event.repeat && (event.key == "m" || event.key == "escape")) {
            if (event.key == "m" || !screen.tactical_map->Cancel()) {
                screen.tactical_map_shown = false;
                ReleaseAllInput(screen, nowMs);
            }
            return true;
        }
    }
    // Every other event, the pointer's buttons among them, is the map's.
    return HandleTacticalMapCommands(screen, converted, nowMs);
}

bool HandleLoadoutKeys(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs) {
    if (event.kind == kInputKey && event.key == "shift") screen.loadout_shift = event.down;
    // Losing focus, or a focus-gained event with down false, clears the shift state so shift
    // cannot stay stuck.
    if (event.kind == kInputFocusLost || (event.kind == kInputFocusGained && !event.down)) {
        screen.loadout_shift = false;
    }
    // The selection takes its navigation keys while it is open; its keys
    // place no pointer.
    return screen.load_select->HandleInput(ToUiEvent(event, {0, 0}), screen.loadout_shift, nowMs);
}

bool DeliverModInput(GameScreen& screen, const PlatformInput& event, bool gameInputFree) {
    PlatformInput copy = event;
    // Only pointer motion is turned into canvas coordinates; other events go to the mods
    // unchanged.
    if (copy.kind == kInputMouseMove) {
        const ui::Point at = screen.viewport.ToCanvas(event.x, event.y);
        copy.x = static_cast<float>(at.x);
        copy.y = static_cast<float>(at.y);
    }
    // The mods receive the frame's clock (screen.now), not the event's time.
    return screen.mods->DeliverInput(copy, gameInputFree, screen.now);
}

bool HandleEditorPointer(GameScreen& screen, const PlatformInput& event, std::uint64_t /*nowMs*/) {
    // The editor takes the pointer only while it is active and neither the game menu nor the
    // command prompt is open.
    if (!screen.map_editor->active || screen.game_menu->IsOpen() || screen.command_dialogue->Prompt().IsOpen()) {
        return false;
    }
    if (event.kind == kInputMouseMove) {
        // Only motion updates the stored pointer; button events use the last stored position.
        screen.pointer_x = event.x;
        screen.pointer_y = event.y;
    }
    const std::int32_t aspect = screen.preferences->settings.aspect_ratio;
    const ui::Viewport full =
        ui::ComputeViewport(screen.backend->TargetWidth(), screen.backend->TargetHeight(), aspect);
    const ui::Point at = WideInterfacePoint(full, InterfaceWidth(aspect), screen.pointer_x, screen.pointer_y);
    // Every event reaching an active editor is consumed.
    screen.map_editor->HandleInput(event, at.x, at.y, *screen.free_flight);
    return true;
}

bool HandlePlayerListKeys(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs) {
    const bool canUse = CanUseGameKeys(screen);
    bool consumed = false;
    // While a list key is held, page keys are consumed on both press and release, but only a fresh
    // press changes the page.
    if (canUse && ListKeysHeld(screen) && event.kind == kInputKey &&
        (event.key == "page_up" || event.key == "page_down")) {
        consumed = true;
        if (event.down && !event.repeat) {
            std::uint32_t& page = screen.player_list_page;
            // page_up at 0 stays 0, and page_down at 1000 stays 1000.
            page = event.key == "page_up" ? (page > 0 ? page - 1 : 0) : std::min(page + 1, kMaxPlayerListPage);
        }
    }
    InputMapper& list = *screen.list_mapper;
    // The release time never goes back before the mapper's last time, so a late event cannot
    // release keys earlier than they were pressed.
    const std::uint64_t at = std::max(nowMs, list.LastTime());
    // Keys reach the list mapper only while game keys are usable and the graphs don't hold the
    // pointer. In every other case all its keys are released.
    if (canUse && !GraphsTakePointer(screen) && event.kind != kInputFocusLost) {
        if (event.kind == kInputKey) {
            list.HandleKey(event.key, event.down, nowMs);
        } else if (event.kind == kInputFocusGained && !event.down) {
            list.ReleaseAllKeys(at);
        }
    } else {
        list.ReleaseAllKeys(at);
    }
    list.TakeSamples();
    // Only page keys are reported as consumed; other keys still reach the later handlers.
    return consumed;
}

bool CanRequestSpawn(const GameScreen& screen) {
    return ui::CanRequestSpawn(*screen.session);
}

std::vector<std::int32_t> OwnSpawnPoints(const GameScreen& screen) {
    return ui::OwnSpawnPoints(*screen.session);
}

// --- The bug report ----------------------------------------------------------------

void ComposeBugReport(GameScreen& screen, std::uint64_t nowMs) {
    ui::BugReportDialog& dialog = *screen.bug_dialog;
    // A second bug command while the dialog is open changes nothing.
    if (dialog.open) return;
    dialog.Open();
    // Asks for the next drawn frame as the report's screenshot.
    screen.bug_screenshot_requested = true;
    ReleaseAllInput(screen, nowMs);
    dialog.server = ServerLine(screen);
    dialog.map = MapName(screen);
    dialog.clientVersion = ProgramVersion();
    // For example, player 3 at nowMs 125400 gives "player #3, 125s into session".
    dialog.replay = "player #" + std::to_string(screen.session->OwnPlayerId()) + ", " +
                         std::to_string(nowMs / 1000) + "s into session";
    if (screen.launcher_token.empty()) dialog.SetMessage(kSignInMessage);
}

void HandleBugReportInput(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs) {
    if (event.kind == kInputMouseMove) {
        screen.pointer_x = event.x;
        screen.pointer_y = event.y;
    }
    ui::BugReportDialog& dialog = *screen.bug_dialog;
    switch (dialog.HandleInput(ToUiEvent(screen, event))) {
        case ui::kBugReportCancelled:
            // Cancelling also withdraws the screenshot request.
            screen.bug_screenshot_requested = false;
            ReleaseAllInput(screen, nowMs);
            break;
        case ui::kBugReportChanged:
            // Typing asks for a screenshot again when none is attached yet.
            if (dialog.screenshotPath.empty()) screen.bug_screenshot_requested = true;
            break;
        case ui::kBugReportSend: {
            // Without a token the dialog stays open with the sign-in message, and sending is not
            // set.
            if (screen.launcher_token.empty()) {
                dialog.SetMessage(kSignInMessage);
                break;
            }
            BugReport report;
            report.category = dialog.CategoryName();
            report.description = dialog.description;
            report.server = ServerLine(screen);
            report.map = MapName(screen);
            report.client_version = ProgramVersion();
            report.screenshot_path = dialog.screenshotPath;
            report.log_path = screen.player_folder / "client.log";
            report.session_time_ms = nowMs;
            // A negative own player id is sent as 0.
            report.player_id = std::max(screen.session->OwnPlayerId(), 0);
            // The replay time is added only while a recording plays.
            if (ReplayPlaying(screen)) {
                report.replay = true;
                report.replay_time_ms = static_cast<std::uint64_t>(screen.replay->Player()->Time());
            }
            dialog.sending = true;
            // The upload owns its copies; a previous upload is left to finish on its own.
            screen.bug_report = StartDetachedTask([upload = screen.upload_bug_report, token = screen.launcher_token,
                                                   report = std::move(report)]() mutable {
                // With no upload function, the token copy is wiped and the task throws instead of
                // uploading.
                if (!upload) {
                    SecureWipe(token);
                    throw std::runtime_error("Bug reports cannot be sent from this build.");
                }
                return upload(std::move(token), std::move(report));
            });
            break;
        }
        default:
            break;
    }
}

}  // namespace quarrix::client
