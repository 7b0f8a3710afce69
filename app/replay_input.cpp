// The replay viewer's keys and mouse: playback (pause, seek, speed, marks),
// the cinematic switches, the team filter panel, nine camera slots, the
// timeline and its buttons, and the player rows and units under the pointer.
// Nothing happens while no recording plays.
#include <algorithm>
#include <cmath>

#include "app/frame_handlers.h"
#include "app/frame_helpers.h"
#include "app/game_screen.h"
#include "app/ui_event.h"
#include "audio/audio.h"
#include "base/protected_text.h"
#include "ui/observer_overlay.h"

namespace quarrix::client {
namespace {

// This seek step is shared by the -5s and +5s buttons, the comma and period keys and the f and g
// keys.
constexpr std::uint64_t kSeekStepMs = 5000;

// Holds references to everything one event may touch. HandleReplayInput builds it fresh for each
// event, and all lasting state lives in the referenced objects, such as ReplayViewFlags.
struct ReplayInput {
    GameScreen& screen;
    ReplayPlayer& player;
    GameSession& session;
    ObserverCamera& observer;
    FreeFlightCamera& camera;
    ReplayViewFlags& view;

    void TogglePaused() {
        player.SetPaused(!player.Paused());
        // Every pause toggle through here also stops the world sounds.
        screen.audio->StopWorldSounds();
    }
    void SeekTo(std::uint64_t timeMs) {
        // The effects are cleared before each seek, so effects from the old playback time are not
        // kept at the new one.
        screen.effects->Reset();
        player.Seek(session, timeMs);
    }
    void SeekBack() {
        const auto now = static_cast<std::uint64_t>(player.Time());
        // The unsigned subtraction is guarded: 3000 and 5000 both seek to 0, while 12000 seeks to
        // 7000.
        SeekTo(now < kSeekStepMs + 1 ? 0 : now - kSeekStepMs);
    }
    void SeekForward() { SeekTo(static_cast<std::uint64_t>(player.Time()) + kSeekStepMs); }

    void FollowTargetOrCycle() {
        const std::int32_t target = screen.targeting->CurrentTarget();
        if (target != 0) observer.Follow(session, target);
        // With no target, or one the observer does not follow, the observer cycles to the next
        // player instead.
        if (!observer.IsFollowing()) observer.CyclePlayer(session, 1);
    }
    void FollowPlayerRow(std::int32_t playerId) {
        // The overlay's rows give player ids, which the session's player-to-vehicle map turns into
        // an entity. An unknown player still puts the camera into third-person chase.
        const auto vehicle = session.PlayerVehicles().find(static_cast<std::uint32_t>(playerId));
        if (vehicle != session.PlayerVehicles().end())
            observer.Follow(session, static_cast<std::int32_t>(vehicle->second));
        observer.SetChase(true);
        observer.SetFirstPerson(false);
        observer.RestartChase();
        camera.StopMotion();
    }
    void ToggleCameraPerson() {
        FollowTargetOrCycle();
        observer.TogglePerson();
        observer.SetChase(true);
        observer.RestartChase();
    }
    void ClearHeld() {
        view.ReleaseKeys();
        camera.StopMotion();
    }
    void SetTeamFilter(std::int32_t team) {
        observer.SetTeamFilter(team);
        observer.StopFollowing();
        observer.CyclePlayer(session, 1);
        view.teams = false;
    }

    std::int32_t PlayerUnder(ui::Point at) const {
        const std::int32_t width = InterfaceWidth(screen.preferences->settings.aspect_ratio);
        // A row's height is the small font's cell height plus a 2-pixel gap.
        const std::int32_t rowHeight = screen.ui_resources->FontCellSize(ui::kSmallFont).height + 2;
        // The pointer's x is scaled from 640 into the interface width of the aspect ratio. For a
        // width of 853, x 320 becomes 426.
        const std::int32_t x = at.x * width / 640;
        return ObserverOverlay::PlayerAt(session, observer, x, at.y, width, rowHeight);
    }

    bool TeamPanelKey(const PlatformInput& event, ui::Point at) {
        const bool pressed = event.down && !event.repeat;
        // While the panel is open every key event is consumed, releases and repeats included, so
        // none reaches the camera or playback keys.
        if (!pressed) return true;
        if (event.key == "1" || event.key == "2" || event.key == "3") {
            // Keys 1 and 2 filter on that team, and key 3 sets filter 0.
            SetTeamFilter(event.key == "3" ? 0 : event.key[0] - '0');
        } else if (event.key == "escape") {
            view.teams = false;
        } else if (event.key == "mouse1" && at.x >= 140 && at.x <= 500 && at.y >= 160 && at.y <= 279) {
            // The rows are 40 pixels high from y 160, so y 200 is row 2. Row 3 maps to filter 0,
            // like key 3, and y 160..279 covers rows 1..3 only.
            const std::int32_t row = (at.y - 160) / 40 + 1;
            SetTeamFilter(row == 3 ? 0 : row);
        }
        return true;
    }

    void CameraSlot(std::size_t slot) {
        auto& slots = screen.replay->CameraSlots();
        if (view.shift_held) {
            std::int32_t entity = screen.targeting->CurrentTarget();
            // With nothing targeted, the followed entity is stored instead.
            if (entity == 0) entity = observer.FollowedEntity(session);
            if (const Entity* found = session.World().Find(entity)) {
                ReplayViewer::CameraSlot stored{0, entity, found->unit_kind, found->team};
                // When the entity is some player's vehicle, the slot keeps that player's id.
                // Recalling it then follows whatever vehicle the player has at that time.
                for (const auto& [playerId, vehicle] : session.PlayerVehicles()) {
                    if (static_cast<std::int32_t>(vehicle) == entity)
                        stored.player = static_cast<std::int32_t>(playerId);
                }
                slots[slot] = stored;
                // The notice ends with the slot number as the user sees it, 1 to 9.
                session.AddNotice(ProtectedTextString(243) + std::to_string(slot + 1));
            }
            return;
        }
        const std::optional<ReplayViewer::CameraSlot>& stored = slots[slot];
        std::int32_t entity = 0;
        if (stored) entity = stored->player != 0 ? observer.FollowedEntity(session, stored->player) : stored->entity;
        const Entity* found = entity != 0 ? session.World().Find(entity) : nullptr;
        const bool accepted =
            stored && found != nullptr && found->health > 0.0f &&
            (stored->player != 0 || (found->unit_kind == stored->unit_kind && found->team == stored->team));
        if (!accepted) {
            session.AddNotice(ProtectedTextString(244));
            return;
        }
        TargetAndFollow(entity);
    }

    void TargetAndFollow(std::int32_t entity) {
        screen.targeting->SetTarget(session, entity, false);
        // target_copy takes what the targeting reports after the call, not the requested entity.
        screen.target_copy = screen.targeting->CurrentTarget();
        observer.Follow(session, entity);
        camera.StopMotion();
    }

    // The unit on screen nearest the eye within its pick radius of the pointer.
    void PickUnit(ui::Point at) {
        // The projection uses the 640 x 480 interface size, the same space as the pointer point.
        const Camera view3d = camera.ViewMatrix(640, 480);
        std::int32_t best = 0;
        float bestDepth = 0.0f;
        for (const auto& [id, entity] : session.World().Entities()) {
            // Only unit kinds below 5 and 25 to 36 can be picked.
            const bool kind = entity.unit_kind < 5 || (entity.unit_kind >= 25 && entity.unit_kind <= 36);
            if (!kind || entity.health <= 0.0f || !entity.Present()) continue;
            const Vec3 p = entity.PositionAt(player.Time());
            const ProjectedPoint projected = Camera::Project({p[0], p[1], p[2]}, view3d);
            // A depth at or below zero lies behind the eye.
            if (projected.depth <= 0.0f) continue;
            // The pick radius shrinks with distance, focal x 8 / depth, clamped to 8..55 pixels.
            // With focal 500 and depth 100 it is 40 pixels.
            const float radius = std::clamp(static_cast<float>(view3d.focal) * 8.0f / projected.depth, 8.0f, 55.0f);
            const float dx = projected.screen_x - static_cast<float>(at.x);
            const float dy = projected.screen_y - static_cast<float>(at.y);
            if (dx * dx + dy * dy > radius * radius) continue;
            // Among units within reach of the pointer, the nearest one in depth wins.
            if (best == 0 || projected.depth < bestDepth) {
                best = id;
                bestDepth = projected.depth;
            }
        }
        if (best != 0) TargetAndFollow(best);
    }

    bool Timeline(const PlatformInput& event, ui::Point at) {
        if (event.kind == kInputMouseMove && view.dragging) {
            // While dragging, each pointer move seeks without snapping; only the press snaps to
            // marks.
            SeekFromTimeline(at.x, false);
            return true;
        }
        if (event.kind != kInputKey || event.key != "mouse1") return false;
        if (!event.down) {
            // A release resumes playback only if the drag paused it, so a replay paused before the
            // drag stays paused.
            if (view.paused_by_drag) player.SetPaused(!player.Paused());
            view.dragging = view.paused_by_drag = false;
            return true;
        }
        // Repeated presses are consumed without acting.
        if (event.repeat) return true;
        if (OnTimelineStrip(at.x, at.y)) {
            view.dragging = true;
            if (!player.Paused()) {
                player.SetPaused(true);
                view.paused_by_drag = true;
            }
            screen.audio->StopWorldSounds();
            SeekFromTimeline(at.x, true);
            return true;
        }
        // Clicks in the row's band are consumed even between buttons.
        if (at.y >= kReplayButtonTop && at.y <= kReplayButtonBottom) {
            switch (ReplayButtonAt(at.x, at.y)) {
                case ReplayButton::kSeekBack:
                    SeekBack();
                    break;
                case ReplayButton::kPause:
                    TogglePaused();
                    break;
                case ReplayButton::kSeekForward:
                    SeekForward();
                    break;
                case ReplayButton::kSpeed:
                    player.SetSpeed(NextPlaybackSpeed(player.Speed()));
                    break;
                case ReplayButton::kCamera:
                    ToggleCameraPerson();
                    break;
                case ReplayButton::kFly:
                    screen.free_pointer = false;
                    camera.StopMotion();
                    break;
                case ReplayButton::kNone:
                    break;
            }
            return true;
        }
        // Any other click may land on an overlay player row. Returning false lets Key go on to
        // pick a unit.
        const std::int32_t row = PlayerUnder(at);
        if (row == 0) return false;
        FollowPlayerRow(row);
        return true;
    }

    void SeekFromTimeline(std::int32_t x, bool snap) {
        const std::uint64_t time = TimelineTime(x, snap, player.Duration(), player.Timeline());
        // The chase camera restarts before the seek, as the f and g keys do.
        observer.RestartChase();
        SeekTo(time);
    }

    void Leave() {
        screen.free_pointer = false;
        // Leaving resets the player, held keys, camera mode and speed, and the session, and clears
        // the effects. It then returns to the lobby's replay browser with lobby_mode 1.
        player.Reset();
        ClearHeld();
        camera.SetCinematic(false);
        camera.SetSpeed(100.0f);
        session.Reset();
        camera.Leave();
        screen.effects->Reset();
        screen.scene_ready = false;
        screen.lobby_mode = 1;
        screen.lobby->OpenReplayBrowser();
    }

    bool RemainingKey(const std::string& key) {
        if (key == "f7") {
            // F7 also ends a drag as a release would, resuming playback only when the drag had
            // paused it.
            if (view.paused_by_drag) player.SetPaused(!player.Paused());
            view.dragging = view.paused_by_drag = false;
            screen.free_pointer = !screen.free_pointer;
            camera.StopMotion();
        } else if (key == "f2") {
            ToggleCameraPerson();
        } else if (key == "backspace") {
            observer.StopFollowing();
            camera.StopMotion();
        } else if (key == "page_up" || key == "page_down") {
            observer.CyclePlayer(session, key == "page_up" ? -1 : 1);
        } else if (key == "h") {
            observer.SetOverlayShown(!observer.OverlayShown());
        } else if (IsOrbitDistanceKey(key)) {
            observer.AdjustOrbitDistance(session, screen.targeting->CurrentTarget(), key);
        } else if (key == "p") {
            TogglePaused();
        } else if (key == "j" || key == "k") {
            const auto now = static_cast<std::uint64_t>(player.Time());
            // The loop keeps the last mark before now for j, falling back to 0. For k it stops at
            // the first mark after now, falling back to the duration. This finds the nearest marks
            // when the timeline is in ascending time order.
            std::uint64_t to = key == "j" ? 0 : player.Duration();
            for (const ReplayEvent& event : player.Timeline()) {
                const std::uint64_t mark = event.time;
                if (key == "j" && mark < now) to = mark;
                if (key == "k" && mark > now) {
                    to = mark;
                    break;
                }
            }
            SeekTo(to);
        } else if (key == "," || key == ".") {
            if (key == ",") {
                SeekBack();
            } else {
                SeekForward();
            }
        } else if (key == "[" || key == "]") {
            // The [ and ] keys halve and double the speed freely. A speed they leave outside the
            // button's cycle makes the next button press go back to 1.
            player.SetSpeed(player.Speed() * (key == "[" ? 0.5 : 2.0));
        } else if (key == "escape") {
            Leave();
        } else {
            return false;
        }
        return true;
    }

    bool Handle(const PlatformInput& event) {
        const ui::Point at = screen.viewport.ToCanvas(screen.pointer_x, screen.pointer_y);
        // Losing focus, or a focus event with down false, drops held keys and any drag, and the
        // event stays unconsumed.
        if (event.kind == kInputFocusLost || (event.kind == kInputFocusGained && !event.down)) {
            ClearHeld();
            view.dragging = false;
            return false;
        }
        if (event.kind == kInputMotion) {
            if (event.wheel != 0.0f) {
                // Each whole wheel step scales the speed by 1.25. Speed 100 with wheel 2 gives
                // 156.25, kept within the free-flight limits.
                const float speed = camera.Speed() * std::pow(1.25f, std::trunc(event.wheel));
                camera.SetSpeed(std::clamp(speed, FreeFlightCamera::kMinSpeed, FreeFlightCamera::kMaxSpeed));
            }
            // Mouse look needs the pan button held and the team panel closed. It takes the camera
            // out of chase and first person.
            if (view.pan && !view.teams) {
                const ClientPreferences& preferences = *screen.preferences;
                observer.SetChase(false);
                observer.SetFirstPerson(false);
                camera.Look(preferences.sensitivity * event.x,
                            preferences.sensitivity * event.y * (preferences.mouse_invert ? -1.0f : 1.0f));
            }
            return true;
        }
        const bool mapShown = view.cinematic && view.cinema_hud && view.cinema_map;
        if (event.kind != kInputKey) return Pointer(event, at);
        // While the cinematic map is shown, left clicks are swallowed here.
        if (mapShown && event.key == "mouse1") return true;
        return Key(event, at);
    }

    bool Pointer(const PlatformInput& event, ui::Point at) {
        // Pointer events reach the timeline only with a free pointer and a shown overlay, outside
        // cinematic mode.
        if (!screen.free_pointer || !observer.OverlayShown() || view.cinematic) return false;
        return Timeline(event, at);
    }

    bool Key(const PlatformInput& event, ui::Point at) {
        const std::string& key = event.key;
        const bool pressed = event.down && !event.repeat;
        // Keys num_1 to num_9 go straight to the free-flight camera.
        if (key.size() == 5 && key.starts_with("num_") && key[4] >= '1' && key[4] <= '9') {
            camera.HandleKey(key, event.down);
            return true;
        }
        // Shift is recorded but not consumed, so it also reaches the movement keys below.
        if (key == "shift") view.shift_held = event.down;
        if (key == "mouse3") {
            view.pan = event.down && !view.teams;
            return true;
        }
        if ((key == "e" || key == "r") && !event.repeat) {
            ReplayScrubber& scrubber = view.scrubber;
            const bool before = scrubber.IsActive();
            (key == "e" ? scrubber.backward_held : scrubber.forward_held) = event.down;
            // The scrub sums are cleared only when scrubbing starts or stops. Releasing one key
            // while the other is still held keeps them.
            if (!before || !scrubber.IsActive()) {
                scrubber.held_seconds = scrubber.pending_seek_ms = scrubber.pending_input_ms = 0.0;
            }
            return true;
        }
        if (pressed && (key == "space" || key == " ")) {
            TogglePaused();
            return true;
        }
        if (pressed && (key == "f" || key == "g")) {
            screen.effects->Reset();
            observer.RestartChase();
            const double delta = key == "f" ? -static_cast<double>(kSeekStepMs) : static_cast<double>(kSeekStepMs);
            // Unlike the buttons, f and g seek through ReplayPlayer::ClampTime with the duration.
            player.Seek(session,
                        ReplayPlayer::ClampTime(static_cast<std::uint64_t>(player.Time()), delta, player.Duration()));
            return true;
        }
        if (pressed && key == "f1") {
            // In cinematic mode F1 toggles the cinema targets; otherwise it toggles the team panel
            // and drops held keys.
            if (view.cinematic) {
                view.cinema_targets = !view.cinema_targets;
            } else {
                view.teams = !view.teams;
                ClearHeld();
            }
            return true;
        }
        if (pressed && key == "f10") {
            // Cinematic mode hides the overlay, closes the team panel and releases held keys.
            view.cinematic = !view.cinematic;
            camera.SetCinematic(view.cinematic);
            observer.SetOverlayShown(!view.cinematic);
            view.teams = false;
            view.ReleaseKeys();
            return true;
        }
        if (pressed && view.cinematic && (key == "f2" || key == "f3")) {
            bool& flag = key == "f2" ? view.cinema_reticle : view.cinema_hud;
            flag = !flag;
            // Turning the reticle or the HUD on puts the camera into first-person chase of a
            // followed unit.
            if (flag) {
                if (!observer.IsFollowing()) FollowTargetOrCycle();
                observer.SetChase(true);
                observer.SetFirstPerson(true);
                observer.RestartChase();
            }
            // The map is shown only with the HUD, so turning the HUD off also turns the map off.
            if (!view.cinema_hud) view.cinema_map = false;
            ResetMessageInput(*screen.hud);
            return true;
        }
        if (key == "m" && view.cinematic && view.cinema_hud) {
            if (pressed) view.cinema_map = !view.cinema_map;
            return true;
        }
        if (pressed && key == "l") {
            view.letterbox = !view.letterbox;
            return true;
        }
        // An open team panel takes every key not handled above.
        if (view.teams) return TeamPanelKey(event, at);
        if (pressed && key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
            // Digits 1 to 9 select slots 0 to 8.
            CameraSlot(static_cast<std::size_t>(key[0] - '1'));
            return true;
        }
        // The timeline and the overlay's rows, then the units on screen.
        if (Pointer(event, at)) return true;
        if (key == "mouse1") {
            if (pressed) {
                const std::int32_t row = PlayerUnder(at);
                // In cinematic mode the rows are not clickable, so the click picks a unit instead.
                if (row != 0 && !view.cinematic) {
                    FollowPlayerRow(row);
                } else {
                    PickUnit(at);
                }
            }
            return true;
        }
        static constexpr std::string_view kMovement[] = {"w",     "a", "s", "d",    "q",     "v",  "ctrl",
                                                         "shift", "z", "c", "left", "right", "up", "down"};
        if (std::find(std::begin(kMovement), std::end(kMovement), key) != std::end(kMovement)) {
            // Movement keys detach the camera from the followed unit, and turning keys take it out
            // of chase; all of them then go to the free-flight camera.
            if (event.down && (key == "w" || key == "a" || key == "s" || key == "d" || key == "q" || key == "v")) {
                observer.StopFollowing();
            }
            if (key == "z" || key == "c" || key == "left" || key == "right" || key == "up" || key == "down") {
                observer.SetChase(false);
                observer.SetFirstPerson(false);
            }
            camera.HandleKey(key, event.down);
            return true;
        }
        // The remaining keys act only on a fresh press.
        return pressed && RemainingKey(key);
    }
};

}  // namespace

bool HandleReplayInput(GameScreen& screen, const PlatformInput& event, std::uint64_t /*nowMs*/) {
    // Without a playing recording the event is left unhandled for other handlers.
    if (!ReplayPlaying(screen)) return false;
    ReplayInput input{screen,           *screen.replay->Player(), *screen.session,
                      *screen.observer, *screen.free_flight,      screen.replay_view};
    return input.Handle(event);
}

}  // namespace quarrix::client
