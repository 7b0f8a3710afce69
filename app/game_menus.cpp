/*
 * Routes input through the game's menus and applies their settings. HandleMenusInput gives each UI
 * event to the first taker among the diagnostics graphs, the command prompt, the game menu and the
 * help viewer, and then lets Escape open the menu. ReleaseAllInput is the shared reset that runs
 * whenever a prompt or menu takes or gives back the keyboard, so no game key stays held across the
 * change. ApplySettings carries the menu's edited settings to the window, the preferences, the
 * render targets and the renderers, and saves them. UiStateName names the current screen for the
 * trace, checking in a similar priority order.
 */
#include "app/game_menus.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/secure_wipe.h"
#include "data/map_downloads.h"
#include "lobby/discord_presence.h"

namespace quarrix::client {
namespace {

// Cues play at a default-constructed AudioPosition with the given volume.
void PlayCue(GameScreen& screen, std::string_view name, float volume) {
    screen.audio->Play(name, AudioPosition{}, volume);
}

// The game-view conditions of a text field that holds the keyboard.
bool GameViewTyping(const GameScreen& screen) {
    return screen.hud->Panel().Typing() || screen.tactical_map->Dialog().open;
}

// Acts on the action number the game menu returns when it closes; numbers without a case do
// nothing.
void RunGameMenuAction(GameScreen& screen, std::int32_t action) {
    GameSession& session = *screen.session;
    switch (action) {
        case 2:
            screen.help->OpenTopics();
            break;
        case 3:
            // The session keeps no message of the day from this server yet.
            screen.help->OpenText(std::string());
            break;
        case 4:
            screen.quit = true;
            break;
        case 5:
            screen.team_switch = true;
            // Asks for the other team: team 1 asks for 2, and any other team asks for 1.
            session.RequestTeam(session.OwnTeam() == 1 ? 2 : 1);
            break;
        case 7:
            screen.quit = true;
            screen.relaunch = true;
            break;
        case 8:
            LeaveToServerScreen(screen);
            break;
        case 9: {
            const std::string environment =
                map_assets::EnvironmentForServer(screen.connect->host, static_cast<int>(screen.connect->port));
            // Copying is tried only when the server has an environment; either outcome leaves a
            // notice.
            const bool copied = !environment.empty() && CopyJoinLink(environment);
            session.AddNotice(copied ? "Join Game link copied. Paste it into Discord to invite friends."
                                     : "Could not copy the Join Game link.");
            break;
        }
        default:
            break;
    }
}

}  // namespace

RenderSize RenderSizeFor(const ui::Viewport& viewport, std::int32_t renderResolution, std::int32_t aspectMode) {
    // Only render resolution setting 2 uses a virtual resolution; every other setting renders at
    // the viewport's own size.
    if (renderResolution == 2) return VirtualResolution(viewport.width, viewport.height, 2, aspectMode);
    return {viewport.width, viewport.height};
}

bool GraphsTakePointer(const GameScreen& screen) {
    // The graphs take the pointer while their modifier is held or a drag is under way, which is a
    // drag target of 0 or above.
    return screen.diagnostics->ModifierHeld() || screen.diagnostics->DragTarget() >= 0;
}

bool CanUseGameKeys(const GameScreen& screen) {
    // Free flight or any open overlay blocks game keys. In the lobby only screens 8 and up without
    // text focus allow them, and in the game view a typing field blocks them.
    if (screen.free_flight->Active() || screen.game_menu->IsOpen() || screen.help->IsOpen() ||
        screen.command_dialogue->Prompt().IsOpen()) {
        return false;
    }
    if (screen.lobby_mode != 0) return screen.lobby->screen >= 8 && !LobbyHasTextFocus(*screen.lobby);
    return !GameViewTyping(screen);
}

void ReleaseAllInput(GameScreen& screen, std::uint64_t nowMs) {
    screen.bomb_armed = false;
    screen.map_editor->CancelInteraction();
    screen.replay_view.ReleaseKeys();
    screen.free_flight->StopMotion();
    screen.observer_held_keys.clear();
    // Callers may pass an earlier frame's time after the mappers saw this
    // frame's; the mappers refuse time that goes back.
    const auto at = [nowMs](const InputMapper& mapper) { return std::max(nowMs, mapper.LastTime()); };
    InputMapper& targeting = *screen.targeting_mapper;
    targeting.ReleaseAllKeys(at(targeting));
    // Queued samples and commands are drained so nothing gathered before the release is acted on
    // later; the game mapper is released but not drained.
    targeting.TakeSamples();
    targeting.TakeCommands();
    screen.game_mapper->ReleaseAllKeys(at(*screen.game_mapper));
    InputMapper& list = *screen.list_mapper;
    list.ReleaseAllKeys(at(list));
    list.TakeSamples();
    screen.load_select->ResetKeys();
    screen.loadout_shift = false;
    screen.last_joystick_buttons = 0;
    screen.diagnostics->Close();
}

void RefreshPresenterSettings(GameScreen& screen) {
    screen.presenter->SetAspectMode(screen.preferences->settings.aspect_ratio);
    screen.presenter->SetFullWidth(screen.lobby_mode != 0);
}

ui::UiInput ToUiEvent(const GameScreen& screen, const PlatformInput& event) {
    return ToUiEvent(event, screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y));
}

bool HandleCommandKey(GameScreen& screen, const PlatformInput& event, std::uint64_t nowMs) {
    ui::CommandDialogue& dialogue = *screen.command_dialogue;
    // Losing focus, or a focus-gained event whose down flag is false, releases the dialogue's
    // bindings at a time no earlier than their last one.
    if (event.kind == kInputFocusLost || (event.kind == kInputFocusGained && !event.down)) {
        dialogue.ReleaseKeys(std::max(nowMs, dialogue.Bindings().LastTime()));
    }
    if (event.kind != kInputKey) return false;
    // Uses the same conditions as CanUseGameKeys except free flight, which does not stop the
    // prompt from opening.
    bool mayOpen = !screen.game_menu->IsOpen() && !screen.help->IsOpen() && !dialogue.Prompt().IsOpen();
    if (screen.lobby_mode != 0) {
        mayOpen = mayOpen && screen.lobby->screen >= 8 && !LobbyHasTextFocus(*screen.lobby);
    } else {
        mayOpen = mayOpen && !GameViewTyping(screen);
    }
    // When the dialogue takes the key, every game input is released and the voice key is dropped,
    // so nothing stays held behind the prompt.
    if (!dialogue.HandleKey(event.key, event.down, event.repeat, nowMs, mayOpen)) return false;
    ReleaseAllInput(screen, nowMs);
    screen.voice_key = false;
    return true;
}

void OpenGameMenu(GameScreen& screen, std::uint64_t nowMs) {
    // The menu edits a copy of the preferences. Mouse control comes from the mapper and, in game,
    // bandwidth comes from the session's tier.
    ClientSettings& edited = screen.menu_settings;
    edited = screen.preferences->settings;
    edited.mouse_control = screen.game_mapper->mouseControl;
    if (InGame(screen)) edited.bandwidth = static_cast<int>(screen.session->BandwidthTier());
    screen.game_menu->Open();
    ReleaseAllInput(screen, nowMs);
    screen.voice_key = false;
    PlayCue(screen, "SELECT_MENU", 1.0f);
}

bool HandleMenusInput(GameScreen& screen, const ui::UiInput& event, std::uint64_t nowMs) {
    // 1. The graphs first: they take the pointer only while it is free.
    const bool pointerFree = !(screen.free_flight->Active() || !CanUseGameKeys(screen) ||
                               (screen.lobby_mode != 1 && !screen.tactical_map_shown &&
                                screen.game_mapper->mouseControl && !GraphsTakePointer(screen)));
    if (screen.diagnostics->HandleInput(event, pointerFree)) {
        // A key release taken by the graphs still reaches the game mapper, so a key pressed
        // earlier in the game is not left held.
        if (event.kind == ui::kUiKey && !event.down) screen.game_mapper->HandleKey(event.key_name, false, nowMs);
        return true;
    }

    // 2. The command prompt.
    ui::CommandDialogue& dialogue = *screen.command_dialogue;
    if (dialogue.Prompt().IsOpen()) {
        const ui::TextEntryResult result = dialogue.HandleInput(event);
        if (result == ui::kTextEntryChanged) {
            PlayCue(screen, "KEY_PRESS", 1.0f);
        } else if (result == ui::kTextEntrySubmitted) {
            PlayCue(screen, "CLICK_MINOR", 0.7f);
            if (!dialogue.Reply().empty()) screen.session->AddLocalNotice(dialogue.Reply());
        }
        // Input is released when the prompt closes or the window loses focus.
        if (!dialogue.Prompt().IsOpen() || (event.kind == ui::kUiFocus && !event.focused)) {
            ReleaseAllInput(screen, nowMs);
        }
        return true;
    }

    // 3. The game menu.
    if (screen.game_menu->IsOpen()) {
        const ui::GameMenuResult result =
            screen.game_menu->HandleInput(event, screen.menu_settings, GameMenuContextOf(screen), nowMs);
        // Edits reach the preferences on every event, so changes take effect while the menu is
        // open; the full ApplySettings runs only when the menu closes.
        screen.preferences->ApplySettings(screen.menu_settings);
        screen.game_mapper->mouseControl = screen.menu_settings.mouse_control;
        if (result.feedback != ui::kMenuSilent) {
            const char* cue = result.feedback == ui::kMenuOpened     ? "SELECT_MENU"
                              : result.feedback == ui::kMenuSubmenu  ? "SELECT_SUBMENU"
                              : result.feedback == ui::kMenuRefused  ? "CLICK_MINOR"
                              : event.key == ui::kUiKeyUp ? "SELECT_ITEM_UP"
                                                          : "SELECT_ITEM_DOWN";
            PlayCue(screen, cue, 1.0f);
        }
        // On closing, settings are applied before the action runs, so quitting or relaunching
        // happens with the applied and saved settings. An apply failure becomes a notice, and the
        // action still runs.
        if (!screen.game_menu->IsOpen()) {
            try {
                ApplySettings(screen);
            } catch (const std::exception& error) {
                screen.session->AddNotice(error.what());
            }
            ReleaseAllInput(screen, nowMs);
            RunGameMenuAction(screen, result.action);
        }
        return true;
    }

    // 4. The help viewer.
    if (screen.help->IsOpen()) {
        screen.help->HandleInput(event);
        return true;
    }

    // 5. Escape opens the game menu unless a text field has the keyboard or
    // the tactical map closes something first.
    if (event.kind != ui::kUiKey || event.key != ui::kUiKeyEscape || !event.down || event.repeat) return false;
    const bool typing = screen.lobby_mode != 0 ? LobbyHasTextFocus(*screen.lobby) : screen.hud->Panel().Typing();
    if (typing) return false;
    // The tactical map gets Escape first and keeps it when it closes something.
    if (screen.tactical_map_shown && screen.tactical_map->Cancel()) return true;
    OpenGameMenu(screen, nowMs);
    return true;
}

// Both targets are resized on every call, whether or not the size changed, and a failure of either
// throws. world_size is set only after both succeed.
void UpdateRenderSize(GameScreen& screen) {
    const std::int32_t aspect = screen.preferences->settings.aspect_ratio;
    screen.viewport = ui::ComputeViewport(screen.backend->TargetWidth(), screen.backend->TargetHeight(), aspect);
    const RenderSize size = RenderSizeFor(screen.viewport, screen.preferences->settings.render_resolution, aspect);
    for (ge::renderer::Backend* target : {screen.world_backend, screen.editor_backend}) {
        if (!target->ResizeTarget(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height))) {
            throw std::runtime_error(target->LastError());
        }
    }
    screen.world_size = size;
}

void PropagateTextureFiltering(GameScreen& screen, std::int32_t filtering) {
    screen.presenter->SetTextureFiltering(filtering);
    // The filter reaches both scene renderers, whichever entry and briefing renderers exist, the
    // effects and the presenter.
    for (SceneRenderer* renderer : {screen.main_renderer, screen.world_renderer}) {
        renderer->texture_filter = static_cast<std::uint32_t>(filtering);
    }
    for (ui::EntryScreenRenderer* renderer :
         {screen.entry_renderer, screen.briefing_renderers[0], screen.briefing_renderers[1]}) {
        if (renderer != nullptr) renderer->SetSceneSetting(filtering);
    }
    screen.effects->SetTextureFilter(static_cast<std::uint32_t>(filtering));
    screen.main_renderer->anisotropy = screen.preferences->settings.anisotropy;
}

void ApplySettings(GameScreen& screen) {
    ClientSettings& edited = screen.menu_settings;
    // The display is applied only while the options' hidden value is 0. The setting actually
    // reached is read back into the edit copy and last_display, so FollowDisplaySetting sees no
    // change on later frames.
    if (screen.options->hidden == 0) {
        screen.window->ApplyDisplaySetting(edited.display);
        screen.last_display = screen.window->CurrentDisplaySetting();
        edited.display = screen.last_display;
        const std::string error = screen.window->TakeDisplayError();
        if (!error.empty()) screen.session->AddNotice(error);
    }
    const ClientSettings before = screen.applied_settings;
    screen.preferences->ApplySettings(edited);
    screen.game_mapper->mouseControl = edited.mouse_control;
    // Texture filtering is propagated only when it differs from the last applied settings.
    if (edited.texture_filtering != before.texture_filtering) PropagateTextureFiltering(screen, edited.texture_filtering);
    UpdateRenderSize(screen);
    RefreshPresenterSettings(screen);
    for (SceneRenderer* renderer : {screen.main_renderer, screen.world_renderer}) {
        renderer->SetShadingSwitches(edited.static_lighting, edited.palette_shading, edited.dynamic_lighting,
                                     edited.anisotropy);
    }
    // applied_settings is recorded before saving, so a throwing Save still leaves the new settings
    // counted as applied. The menu-close path turns that error into a notice.
    screen.applied_settings = edited;
    screen.preferences->Save();
    // A bandwidth request goes out only in game, and only when the edited tier differs from the
    // session's.
    if (InGame(screen) && static_cast<std::uint32_t>(edited.bandwidth) != screen.session->BandwidthTier()) {
        screen.session->RequestBandwidthTier(edited.bandwidth);
    }
}

std::string UiStateName(const GameScreen& screen) {
    // By the menu's pages: main, options, display, audio, controls, graphics.
    static constexpr std::array<const char*, 6> kMenuPages = {"menu-root",  "menu-options",  "menu-display",
                                                              "menu-sound", "menu-controls", "menu-graphics"};
    // The checks run from the top layer down: bug dialog, prompt, menu, help, held list keys,
    // editor, free camera, lobby, refuel pad, and finally "game".
    if (screen.bug_dialog->open) return "bug-report";
    if (screen.command_dialogue->Prompt().IsOpen()) return "command_dialogue";
    if (screen.game_menu->IsOpen()) {
        const std::int32_t page = screen.game_menu->CurrentPage();
        // A page outside 0 to 5 reads as "menu-root".
        return page >= 0 && page < 6 ? kMenuPages[static_cast<std::size_t>(page)] : "menu-root";
    }
    // Help without tabs is reported as the message-of-the-day view.
    if (screen.help->IsOpen()) return !screen.help->Tabbed() ? "motd" : "help";
    if (CanUseGameKeys(screen)) {
        // List views count only while game keys are usable, and the carrying list also needs an
        // own vehicle.
        if (screen.list_mapper->IsPressed("looking_at_carrying_list") && screen.session->OwnVehicleId() != 0) {
            return "carrying-list";
        }
        if (screen.list_mapper->IsPressed("looking_at_player_list")) return "player-list";
    }
    if (screen.map_editor->active) return "mapeditor";
    if (screen.free_flight->Active()) return "freecam";
    if (screen.lobby_mode == 1) {
        // Lobby screen 9 with its map open has its own name; other lobby screens use the menu's
        // screen names.
        if (screen.lobby->screen == 9 && screen.lobby->mapOpen) return "entry-overview";
        return std::string(ui::LobbyMenu::ScreenName(static_cast<std::uint32_t>(screen.lobby->screen)));
    }
    // The refuel pad counts only while the tactical map is hidden.
    if (screen.load_select->IsOpen() && !screen.tactical_map_shown) return "refuel-pad";
    return "game";
}

}  // namespace quarrix::client
