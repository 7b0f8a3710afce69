// The routing of a frame's window events: each event goes to the game
// screen's consumers in a fixed order and stops at the first that takes it.
//
//   reconnecting (Escape only) -> presenter settings -> bug report dialog ->
//   mods (focus changes) -> live-editing key -> map editor -> key commands ->
//   player lists -> menus -> replay viewer -> observer | lobby | game view
//
// The game view's last stage is the game's input mapper; raw pointer motion
// of the game view is summed for the "actions" phase.
#include <algorithm>
#include <cmath>

#include "app/frame_handlers.h"
#include "app/game_menus.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// A key counts as a press only on its first down event; auto-repeat downs and releases are
// excluded, so the Escape, Enter, F8 and F9 actions fire once per physical press.
bool IsPress(const PlatformInput& event) {
    return event.kind == kInputKey && event.down && !event.repeat;
}

// RouteInputEvent delivers focus changes to mods before any stage can consume them, and
// RouteGameViewEvent skips them so they are not delivered twice.
bool IsFocusChange(const PlatformInput& event) {
    return event.kind == kInputFocusLost || event.kind == kInputFocusGained;
}

// A value held in Reconnect() marks a reconnect in progress; RouteInputEvent then drops every
// event except an Escape down.
bool SessionReconnecting(const GameScreen& screen) {
    return screen.session->Reconnect().has_value();
}

// The state in which the game's own input reaches the vehicle.
bool GameInputFree(const GameScreen& screen) {
    // True only when no overlay holds input. Each condition is one screen that captures keys or
    // the pointer. RouteInputEvent computes this once per event and passes it to DeliverModInput.
    return !screen.free_flight->Active() && screen.lobby_mode == 0 && !screen.game_menu->IsOpen() && !screen.help->IsOpen() &&
           !screen.command_dialogue->Prompt().IsOpen() && !screen.hud->Panel().Typing() && !screen.tactical_map_shown;
}

void StorePointer(GameScreen& screen, const PlatformInput& event) {
    // Only absolute mouse moves update the stored pointer; kInputMotion events carry relative
    // deltas and are summed elsewhere.
    if (event.kind != kInputMouseMove) return;
    screen.pointer_x = event.x;
    screen.pointer_y = event.y;
}

// The targeting mapper's fired commands, each run as a targeting command
// with the field of view; the targeting's sound afterwards.
void RunTargetingCommands(GameScreen& screen, float fieldOfView) {
    // Pending samples are drained before the commands are taken, and only the commands are acted
    // on here.
    screen.targeting_mapper->TakeSamples();
    for (const std::string& command : screen.targeting_mapper->TakeCommands()) {
        screen.targeting->RunCommand(*screen.session, command, fieldOfView, screen.now);
        // The cue is checked after every command, so each command that leaves a cue plays its own
        // sound.
        PlayTargetingSound(screen);
    }
}

// --- Observer road ---------------------------------------------------------

bool IsObserverCameraKey(std::string_view key) {
    // IsOrbitDistanceKey also decides the last branch of RunObserverCameraKey, so this set and
    // that dispatch stay in step.
    return key == "f2" || key == "page_up" || key == "page_down" || key == "f" || key == "backspace" || key == "t" ||
           key == "h" || IsOrbitDistanceKey(key);
}

void FollowTargetOrCycle(GameScreen& screen) {
    const std::int32_t target = screen.targeting->CurrentTarget();
    if (target != 0) screen.observer->Follow(*screen.session, target);
    // Follow is tried first. When there is no target (0), or following did not take, the camera
    // cycles forward one player instead.
    if (!screen.observer->IsFollowing()) screen.observer->CyclePlayer(*screen.session, 1);
}

void RunObserverCameraKey(GameScreen& screen, std::string_view key) {
    ObserverCamera& observer = *screen.observer;
    GameSession& session = *screen.session;
    const std::int32_t target = screen.targeting->CurrentTarget();
    // The caller runs this only on a new press, so holding a key does not repeat its action.
    if (key == "f2") {
        FollowTargetOrCycle(screen);
        observer.TogglePerson();
    } else if (key == "page_up" || key == "page_down") {
        observer.CyclePlayer(session, key == "page_up" ? -1 : 1);
    } else if (key == "f") {
        if (target != 0) observer.Follow(session, target);
    } else if (key == "backspace") {
        observer.StopFollowing();
    } else if (key == "t") {
        // The filter cycles 0, 1, 2: from 2, (2 + 1) % 3 gives 0. Following then stops and the
        // camera moves on one player.
        observer.SetTeamFilter((observer.TeamFilter() + 1) % 3);
        observer.StopFollowing();
        observer.CyclePlayer(session, 1);
    } else if (key == "h") {
        observer.SetOverlayShown(!observer.OverlayShown());
    } else if (IsOrbitDistanceKey(key)) {
        observer.AdjustOrbitDistance(session, target, key);
    }
}

void RouteObserverEvent(GameScreen& screen, const PlatformInput& event) {
    // The view override is set on every event, before any early return, so the targeting commands
    // below aim from the free-flight pose.
    const FreeFlightCamera::PoseValues pose = screen.free_flight->Pose();
    screen.targeting->SetViewOverride(pose.position, pose.orientation);
    const ClientPreferences& preferences = *screen.preferences;
    // Losing focus releases everything held, so keys let go while the window was unfocused do not
    // stay down.
    if (event.kind == kInputFocusLost) {
        ReleaseAllInput(screen, screen.now);
        return;
    }
    if (event.kind == kInputMotion) {
        // A free pointer leaves the camera alone. Otherwise any nonzero motion turns chase off,
        // and both axes are scaled by sensitivity, with y negated when mouse_invert is set.
        if (screen.free_pointer) return;
        if (event.x != 0.0f || event.y != 0.0f) screen.observer->SetChase(false);
        screen.free_flight->Look(preferences.sensitivity * event.x,
                                 preferences.sensitivity * event.y * (preferences.mouse_invert ? -1.0f : 1.0f));
        return;
    }
    if (event.kind != kInputKey) return;
    const std::string& key = event.key;
    if (IsPress(event) && key == "escape") {
        OpenGameMenu(screen, screen.now);
        return;
    }
    if (IsPress(event) && key == "enter") {
        ReleaseAllInput(screen, screen.now);
        screen.command_dialogue->OpenPrompt();
        return;
    }
    bool newPress = false;
    if (event.down) {
        // insert reports false for a key that is already held, so auto-repeat downs give newPress
        // false. A release erases the key, so its next down counts again.
        newPress = screen.observer_held_keys.insert(key).second;
    } else {
        screen.observer_held_keys.erase(key);
    }
    if (IsObserverCameraKey(key)) {
        if (newPress) RunObserverCameraKey(screen, key);
        return;
    }
    if (newPress) {
        // Arrow keys, z and c only turn chase off; w, a, s, d, q, e and space stop following
        // altogether.
        if (key == "left" || key == "right" || key == "up" || key == "down" || key == "z" || key == "c") {
            screen.observer->SetChase(false);
        } else if (key == "w" || key == "a" || key == "s" || key == "d" || key == "q" || key == "e" || key == "space" ||
                   key == " ") {
            screen.observer->StopFollowing();
        }
    }
    // Every key event, down or up, reaches both free flight and the targeting mapper, so their
    // held states match.
    screen.free_flight->HandleKey(key, event.down);
    screen.targeting_mapper->HandleKey(key, event.down, screen.now);
    const std::int32_t width = InterfaceWidth(preferences.settings.aspect_ratio);
    const Camera view = screen.free_flight->ViewMatrix(static_cast<std::uint32_t>(width), 480);
    // The view is built at a height of 480. For example, with width 640 and focal 320 this gives 2
    // * atan(640 / 2 / 320) = 2 * atan(1) ≈ 1.571 radians.
    RunTargetingCommands(screen, static_cast<float>(2.0 * std::atan(static_cast<double>(width) / 2.0 / view.focal)));
}

// --- Lobby road --------------------------------------------------------------

void RouteLobbyEvent(GameScreen& screen, const PlatformInput& event) {
    StorePointer(screen, event);
    // Unlike the observer road, focus loss does not return here: the event still reaches
    // ExecuteLobbyCommand.
    if (event.kind == kInputFocusLost) ReleaseAllInput(screen, screen.now);
    InputMapper& targeting = *screen.targeting_mapper;
    if (LobbyHasTextFocus(*screen.lobby)) {
        // While a lobby text field has focus, targeting keys are released at no earlier than the
        // mapper's last time. Pending samples and commands are dropped, so typed keys fire nothing
        // later.
        targeting.ReleaseAllKeys(std::max(screen.now, targeting.LastTime()));
        targeting.TakeSamples();
        targeting.TakeCommands();
    } else if (screen.lobby->screen == 9 && event.kind == kInputKey) {
        targeting.HandleKey(event.key, event.down, screen.now);
        RunTargetingCommands(screen, GameViewFieldOfView(screen.game_camera, screen.backend->TargetWidth(),
                                                         screen.backend->TargetHeight()));
    }
    ExecuteLobbyCommand(screen, ToUiEvent(screen, event), screen.now);
}

// --- Game-view road ----------------------------------------------------------------

void RouteGameViewEvent(GameScreen& screen, const PlatformInput& event, bool inputFree) {
    StorePointer(screen, event);
    if (screen.tactical_map_shown) {
        // The tactical map takes every event exclusively while shown.
        HandleTacticalMapShown(screen, event, screen.now);
        return;
    }
    if (HandleMessageEntry(screen, ToUiEvent(screen, event), screen.now)) return;
    if (HandleLoadoutKeys(screen, event, screen.now)) return;
    if (!IsFocusChange(event) && DeliverModInput(screen, event, inputFree)) return;
    switch (event.kind) {
        case kInputFocusLost:
            ReleaseAllInput(screen, screen.now);
            break;
        case kInputMotion:
            // Deltas and wheel are summed across the frame's events. RouteInputEvents zeroes the
            // sum first, and a consumed command key zeroes it again.
            if (!screen.hud->Panel().Typing() && !screen.tactical_map_shown && !GraphsTakePointer(screen)) {
                screen.motion.dx += event.x;
                screen.motion.dy += event.y;
                screen.motion.wheel += event.wheel;
            }
            break;
        case kInputKey:
            screen.game_mapper->HandleKey(event.key, event.down, screen.now);
            break;
        default:
            break;
    }
}

}  // namespace

void RouteInputEvent(GameScreen& screen, const PlatformInput& event) {
    // The checks below run in priority order; each early return hides the event from every later
    // consumer.
    const std::uint64_t now = screen.now;
    // 1. While reconnecting only Escape counts: it gives up.
    if (SessionReconnecting(screen)) {
        if (event.kind == kInputKey && event.down && event.key == "escape") {
            // Giving up resets the session, switches to lobby mode 1 and releases held input.
            screen.session->Reset();
            screen.lobby_mode = 1;
            ReleaseAllInput(screen, now);
        }
        return;
    }
    RefreshPresenterSettings(screen);
    if (screen.bug_dialog->open) {
        HandleBugReportInput(screen, event, now);
        return;
    }
    // Computed before any consumer runs, so a dialog that this event opens does not change the
    // value passed on.
    const bool inputFree = GameInputFree(screen);
    if (IsFocusChange(event)) DeliverModInput(screen, event, inputFree);
    if (IsPress(event) && event.key == "f9" && !ReplayPlaying(screen) && InGame(screen) && screen.lobby_mode == 0 &&
        !screen.hud->Panel().Typing() && !screen.command_dialogue->Prompt().IsOpen() && !screen.game_menu->IsOpen()) {
        // Held input is released before the fixed chat line is sent, so no key stays down after
        // the action.
        ReleaseAllInput(screen, now);
        screen.session->SendChat(ProtectedTextString(260), 0, 0);
        return;
    }
    // An active map editor takes all events unless the game menu or command prompt lies over it.
    if (screen.map_editor->active && !screen.game_menu->IsOpen() && !screen.command_dialogue->Prompt().IsOpen()) {
        HandleEditorPointer(screen, event, now);
        return;
    }
    // An F8 press is dropped here and reaches no later consumer.
    if (IsPress(event) && event.key == "f8") return;
    if (HandleCommandKey(screen, event, now)) {
        // A consumed command key discards the motion summed so far this frame.
        screen.motion = {};
        return;
    }
    if (HandlePlayerListKeys(screen, event, now)) return;
    // Events consumed above leave the stored pointer unchanged.
    StorePointer(screen, event);
    if (HandleMenusInput(screen, ToUiEvent(screen, event), now)) return;
    if (HandleReplayInput(screen, event, now)) return;
    // Free flight wins over lobby mode, and lobby mode over the game view.
    if (screen.free_flight->Active()) {
        RouteObserverEvent(screen, event);
    } else if (screen.lobby_mode == 1) {
        RouteLobbyEvent(screen, event);
    } else {
        RouteGameViewEvent(screen, event, inputFree);
    }
}

void PlayTargetingSound(GameScreen& screen) {
    const std::int32_t cue = screen.targeting->TakeSoundCue();
    // A negative cue means there is nothing to play; otherwise the sound plays at a
    // value-initialized position with volume 1.
    if (cue >= 0) screen.audio->Play(Audio::SoundName(cue), AudioPosition{}, 1.0f);
}

void RouteInputEvents(GameScreen& screen) {
    // Cleared once per frame, before routing, so screen.motion holds only this frame's sum.
    screen.motion = {};
    // Mods learn at the frame's start whether input is active; unlike GameInputFree, this test
    // also counts the bug dialog.
    const bool active = !screen.free_flight->Active() && screen.lobby_mode == 0 && !screen.game_menu->IsOpen() &&
                        !screen.help->IsOpen() && !screen.command_dialogue->Prompt().IsOpen() && !screen.bug_dialog->open &&
                        !screen.hud->Panel().Typing() && !screen.tactical_map_shown;
    screen.mods->SetInputActive(active, screen.now);
    // An event may open a dialog: the roads are chosen per event.
    for (const PlatformInput& event : screen.window->TakeEvents()) RouteInputEvent(screen, event);
}

}  // namespace quarrix::client
