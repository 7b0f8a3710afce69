// The lobby menu's controller: construction, the per-frame bookkeeping, the
// routing of input events to commands, and the following of the connection.
#include "lobby/lobby_menu.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "base/protected_text.h"
#include "lobby/server_address.h"
#include "session/unit_kinds.h"
#include "ui/shaded_palette.h"
#include "ui/widget_colors.h"

namespace quarrix::client::ui {
namespace {

// Protected texts of the controller.
constexpr std::uint32_t kHandleRequiredText = 23;
// Each constant is a number handed to ProtectedTextString; OnConnectionEvent uses 71 to 76
// directly, between kTeamFullText and kNotYetSpawnText.
constexpr std::uint32_t kServerLine1Text = 54;
constexpr std::uint32_t kServerLine2Text = 55;
constexpr std::uint32_t kServerTitleText = 56;
constexpr std::uint32_t kNewHandleLineText = 57;
constexpr std::uint32_t kKeepHandleLineText = 58;
constexpr std::uint32_t kHandleRuleText = 59;
constexpr std::uint32_t kHandleTitleText = 60;
constexpr std::uint32_t kNewPasswordLine1Text = 61;
constexpr std::uint32_t kNewPasswordLine2Text = 62;
constexpr std::uint32_t kPasswordLineText = 63;
constexpr std::uint32_t kNewPasswordTitleText = 64;
constexpr std::uint32_t kPasswordTitleText = 65;
constexpr std::uint32_t kConnectingText = 66;
constexpr std::uint32_t kHandleRefusedText = 67;
constexpr std::uint32_t kLoggingInText = 68;
constexpr std::uint32_t kLoadingWorldText = 69;
constexpr std::uint32_t kTeamFullText = 70;
constexpr std::uint32_t kNotYetSpawnText = 77;
constexpr std::uint32_t kForeignSpawnText = 78;

// The area matches the range EntryMapPosition maps a point on the map into: x from 291 to
// 291+342=633 and y from 4 to 4+343=347. SpawnPointAt and HandleEntryClick ignore pointers outside
// it.
constexpr Rect kEntryMapArea{291, 4, 633, 347};
// Every prompt opens at this position and height; only the width differs: 220 for the server
// address, 170 for handle and password.
constexpr std::int32_t kPromptX = 95;
constexpr std::int32_t kPromptY = 293;
constexpr std::int32_t kPromptHeight = 72;

// The navigation bar's seven buttons, left to right.
struct NavButton {
    // A button is hit from left to left+86 inclusive and from y 463 to 476, as HandleLobbyScreen
    // tests.
    std::int32_t left;
    LobbyMenu::Screen screen;
};
// For the buttons after Teams, HandleLobbyScreen passes the screen minus kSquads to OpenPage as
// the page index, so Squads opens page 0.
constexpr NavButton kNavButtons[7] = {
    {8, LobbyMenu::kEntry},       {97, LobbyMenu::kTeams},      {187, LobbyMenu::kSquads}, {277, LobbyMenu::kYourStats},
    {367, LobbyMenu::kTeamStats}, {457, LobbyMenu::kUnitsInfo}, {546, LobbyMenu::kRanked}};

// The roster panels' list areas.
bool InPanelList(std::int32_t side, std::int32_t x, std::int32_t y) {
    // Side 0 is the left list (x 11 to 310); any other side counts as the right one (x 329 to
    // 627). Both span y 70 to 345.
    const bool inX = side == 0 ? x >= 11 && x <= 310 : x >= 329 && x <= 627;
    return inX && y >= 70 && y <= 345;
}

// A scroll bar in a ramp with four shades: track, hovered track, thumb,
// hovered thumb.
ScrollBar MakeScroll(const Rect& rect, int ramp, std::array<std::uint8_t, 4> shades) {
    ScrollBar scroll;
    scroll.rect = rect;
    scroll.frame_ramp = ramp;
    scroll.track_color = shades[0];
    scroll.track_hover_color = shades[1];
    scroll.thumb_color = shades[2];
    scroll.thumb_hover_color = shades[3];
    return scroll;
}

// The four shades of a ramp as PackRampShades packs them.
std::array<std::uint8_t, 4> RampShades(int ramp) {
    // Only the upper four bytes are read, lowest first, so bits 32 to 39 give the track shade and
    // bits 56 to 63 the hovered thumb; the lower 32 bits are dropped.
    const std::uint64_t packed = PackRampShades(ramp);
    return {static_cast<std::uint8_t>(packed >> 32), static_cast<std::uint8_t>(packed >> 40),
            static_cast<std::uint8_t>(packed >> 48), static_cast<std::uint8_t>(packed >> 56)};
}

// value and extra default to zero and text stays empty; HandleInput's callers read value as an id
// or team and extra as the vehicle.
LobbyMenu::Command MakeCommand(LobbyMenu::Command::Kind kind, LobbyMenu::Sound sound, std::int32_t value = 0,
                               std::int32_t extra = 0) {
    LobbyMenu::Command command;
    command.kind = kind;
    command.sound = sound;
    command.value = value;
    command.extra = extra;
    return command;
}

// The text goes into the command only through SecretText.
LobbyMenu::Command TextCommand(LobbyMenu::Command::Kind kind, std::string_view text, LobbyMenu::Sound sound) {
    LobbyMenu::Command command = MakeCommand(kind, sound);
    command.text = SecretText(text);
    return command;
}

}  // namespace

// --- geometry ---

std::pair<std::int32_t, std::int32_t> EntryMapPosition(float x, float y, float mapWidth, float mapHeight) {
    // A zero or negative map size maps to (-1000, -1000), far outside kEntryMapArea, so
    // SpawnPointAt's 30-pixel radius around a pointer inside the area never reaches it.
    if (mapWidth <= 0.0f || mapHeight <= 0.0f) return {-1000, -1000};
    // Map x scales onto 342 pixels starting at 291 and is truncated toward zero: x at half the
    // width gives 171 + 291 = 462.
    const auto px = static_cast<std::int32_t>(x / mapWidth * 342.0f + 291.0f);
    // The y axis is flipped, in double: y = 0 lands on 347 at the bottom and y = mapHeight on 4 at
    // the top.
    const auto py = static_cast<std::int32_t>((1.0 - static_cast<double>(y) / mapHeight) * 343.0 + 4.0);
    return {px, py};
}

// Two phases: the first 10 ms move linearly from fadeFrom to target, then the value runs from
// target to end over `slow` ms and holds. Lit: 0.35 then up to 1.0 over 500 ms; at 260 ms that is
// 0.35 + 0.65 × 250/500 = 0.675. Unlit: 1.0 then down to 0.35 over 100 ms. A clock earlier than
// fadeStart counts as 0 ms and returns fadeFrom.
float LobbyMenu::TeamPanel::FadeValue(std::uint64_t nowMs) const {
    const float elapsed = nowMs >= fadeStart ? static_cast<float>(nowMs - fadeStart) : 0.0f;
    const bool lit = hovered || own;
    const float target = lit ? 0.35f : 1.0f;
    const float end = lit ? 1.0f : 0.35f;
    const float slow = lit ? 500.0f : 100.0f;
    if (elapsed < 10.0f) return fadeFrom + (target - fadeFrom) * elapsed / 10.0f;
    return target + (end - target) * std::min((elapsed - 10.0f) / slow, 1.0f);
}

// --- construction ---

LobbyMenu::LobbyMenu(UiResources& resources, std::string serverAddress, std::string handle)
    : LobbyMenu(resources, std::move(serverAddress), std::move(handle), clan::MakeClanRunner({}),
                clan::MakeRankedRunner({}), MakeEntryMap()) {}

// tacticalMap may be null; every use checks it. Construction ends on the server prompt, prefilled
// with the given address.
LobbyMenu::LobbyMenu(UiResources& resources, std::string serverAddressText, std::string handleText,
                     clan::ClanRunner clanRunner, clan::RankedRunner rankedRunner, std::unique_ptr<EntryMap> map)
    : ui(resources),
      pages(resources, std::move(clanRunner), std::move(rankedRunner)),
      serverAddress(std::move(serverAddressText)),
      handle(std::move(handleText)),
      tacticalMap(std::move(map)) {
    // Style shared by all prompts; OpenPrompt only changes title, size, length and masking.
    prompt.box_tile = "dark-grey/02";
    prompt.field_tile = "brown/12";
    prompt.title_font = kSmallFont;
    prompt.text_font = kSmallFont;
    prompt.frame_ramp = 1;
    prompt.title_color = 1;
    prompt.text_color = 1;
    prompt.margin = 3;
    // A panel's side equals its index: HandleLobbyScreen pairs teamPanels[i] with
    // snapshot.teams[i] and tests clicks with that panel's side.
    teamPanels[0].side = 0;
    teamPanels[0].scroll = MakeScroll({288, 174, 297, 330}, 15, RampShades(15));
    teamPanels[1].side = 1;
    teamPanels[1].scroll = MakeScroll({605, 174, 614, 330}, 11, RampShades(11));
    logBox.rect = {33, 357, 606, 457};
    logBox.scrollbar = MakeScroll({596, 360, 604, 455}, 1, {14, 12, 12, 11});
    entryScroll = MakeScroll({264, 227, 273, 328}, 1, {17, 15, 10, 4});
    if (tacticalMap) tacticalMap->Reset();
    ShowServerPrompt();
}

// --- prompts ---

void LobbyMenu::OpenPrompt(std::uint32_t titleText, std::int32_t width, std::uint32_t maxLength, bool password,
                           std::string_view initial) {
    // maxLength and password go straight into the settings; initial is the text shown in the field
    // on opening.
    TextEntrySettings settings;
    settings.title = ProtectedTextString(titleText);
    settings.x = kPromptX;
    settings.y = kPromptY;
    settings.width = width;
    settings.height = kPromptHeight;
    settings.max_length = maxLength;
    settings.password = password;
    prompt.Open(settings, initial);
    // The prompt shows whether the window has the focus.
    UiInput focus;
    // The menu's own focused flag is fed in as a focus event right after opening.
    focus.kind = kUiFocus;
    focus.focused = focused;
    prompt.HandleInput(focus);
}

// Reached from startup, Escape, a disconnection and a failed connection. It clears reloading and
// status and prefills the last address, so a failure text must be set after this call.
void LobbyMenu::ShowServerPrompt() {
    reloading = false;
    screen = kServer;
    promptLines = {ProtectedTextString(kServerLine1Text), ProtectedTextString(kServerLine2Text), ""};
    status.clear();
    OpenPrompt(kServerTitleText, 220, 40, false, serverAddress);
}

// The first line differs for an empty handle and a known one. The field is prefilled with the
// current handle, up to 24 characters.
void LobbyMenu::ShowHandlePrompt() {
    screen = kHandle;
    promptLines = {ProtectedTextString(handle.empty() ? kNewHandleLineText : kKeepHandleLineText),
                   ProtectedTextString(kHandleRuleText), ""};
    OpenPrompt(kHandleTitleText, 170, 24, false, handle);
}

// The field always starts empty and masked; isNew picks both the lines and the title.
void LobbyMenu::ShowPasswordPrompt(bool isNew) {
    screen = isNew ? kNewPassword : kPassword;
    if (isNew) {
        promptLines = {ProtectedTextString(kNewPasswordLine1Text), ProtectedTextString(kNewPasswordLine2Text), ""};
    } else {
        promptLines = {ProtectedTextString(kPasswordLineText), "", ""};
    }
    OpenPrompt(isNew ? kNewPasswordTitleText : kPasswordTitleText, 170, 24, true, "");
}

// Closing the map here also makes a later M keypress open it again from the map's reset state.
void LobbyMenu::ResetEntryMap() {
    mapOpen = false;
    if (tacticalMap) tacticalMap->Reset();
}

// --- the clock and the bookkeeping ---

void LobbyMenu::Tick(std::uint64_t nowMs) {
    // Ranked polling runs only from the Teams screen onward; the flag says whether the Ranked page
    // is visible.
    if (screen >= kTeams) pages.PollRanked(nowMs, screen == kRanked);
    // The first call, and any clock that went backwards, count as no time passed.
    const std::uint64_t elapsed = clockLast && nowMs >= *clockLast ? nowMs - *clockLast : 0;
    clockLast = nowMs;
    // animStep cycles 0 to 9, one step per 80 ms. Calls 50 ms apart: 80 drops to 30, then 50 ≥ 30
    // advances the step and resets to 80, losing the other 20 ms. The cast only happens when
    // elapsed is below animRemaining, so it fits.
    if (elapsed < animRemaining) {
        animRemaining -= static_cast<std::uint32_t>(elapsed);
    } else {
        // The excess is dropped: at most one step per call.
        animRemaining = 80;
        animStep = (animStep + 1) % 10;
    }
}

// The snapshot is replaced whole. A chosen vehicle 3 falls back to 0 when the server stops
// allowing bombers.
void LobbyMenu::Bookkeeping(const LobbySnapshot& next, std::uint64_t nowMs) {
    snapshot = next;
    if (!snapshot.bomber_allowed && vehicle == 3) vehicle = 0;
    // A message shown until spawning clears once the respawn time has passed.
    if (entryMessageUntilSpawn && nowMs > snapshot.respawn_time) {
        entryMessage.clear();
        entryMessageUntilSpawn = false;
    }
    // The delayed switch set by SetTeam fires only if the player is still on Teams and has a team;
    // it is cleared either way.
    if (switchToEntryAt != 0 && nowMs >= switchToEntryAt) {
        switchToEntryAt = 0;
        if (screen == kTeams && snapshot.own_team != 0) ShowTeamsOrEntry(true);
    }
    // Spawn points may have moved with the new snapshot, so the hover is recomputed at the
    // unchanged pointer.
    hoveredSpawnPoint = SpawnPointAt(pointerX, pointerY);
}

// Update and Advance are the outside entry points; the work is in Bookkeeping and Tick.
void LobbyMenu::Update(const LobbySnapshot& next, std::uint64_t nowMs) {
    Bookkeeping(next, nowMs);
}

void LobbyMenu::Advance(std::uint64_t nowMs) {
    Tick(nowMs);
}

// Returns the id of the closest spawn point within 30 pixels, or -1 when the pointer is off the
// map area or none is near. best starts at 31 so any hit within 30 counts, and the strict
// comparison keeps the first of equal distances: points 20 and 10 pixels away give the second.
std::int32_t LobbyMenu::SpawnPointAt(std::int32_t x, std::int32_t y) const {
    if (!RectContains(kEntryMapArea, x, y)) return -1;
    float best = 31.0f;
    std::int32_t found = -1;
    for (const LobbySpawnPoint& point : snapshot.spawn_points) {
        const auto [px, py] = EntryMapPosition(point.x, point.y, snapshot.map_width, snapshot.map_height);
        const auto dx = static_cast<float>(px - x);
        const auto dy = static_cast<float>(py - y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance <= 30.0f && distance < best) {
            best = distance;
            found = point.id;
        }
    }
    return found;
}

// All four must hold: not reloading a world, on the entry screen, on a team, and the respawn time
// reached.
bool LobbyMenu::CanSpawn(std::uint64_t nowMs) const {
    return !reloading && screen == kEntry && snapshot.own_team != 0 && nowMs >= snapshot.respawn_time;
}

void LobbyMenu::RefreshHover() {
    hoveredSpawnPoint = SpawnPointAt(pointerX, pointerY);
    // The vehicle button covers x 227 to 277 and y 177 to 193.
    vehicleButtonHovered = pointerX >= 227 && pointerX <= 277 && pointerY >= 177 && pointerY <= 193;
}

// --- input ---

LobbyMenu::Command LobbyMenu::HandleInput(const UiInput& event, std::uint64_t nowMs) {
    // The replay browser takes every event before focus or pointer tracking. On the server screen,
    // F6 or a click in x 400 to 550, y 160 to 185 opens it.
    if (screen == kReplayBrowser) return HandleReplayBrowser(event);
    if (screen == kServer && event.kind == kUiKey && event.down &&
        (event.key_name == "f6" ||
         (event.key == kUiKeyMouse1 && event.x >= 400 && event.x <= 550 && event.y >= 160 && event.y <= 185))) {
        OpenReplayBrowser();
        return {};
    }
    // Only pointer, wheel and left-button events move the remembered pointer; hover tests
    // elsewhere read pointerX and pointerY, not the event.
    if (event.kind == kUiPointer || event.kind == kUiWheel || (event.kind == kUiKey && event.key == kUiKeyMouse1)) {
        pointerX = event.x;
        pointerY = event.y;
        RefreshHover();
    } else if (event.kind == kUiFocus) {
        focused = event.focused;
    }
    // Without focus only pointer and focus events pass; while a world reloads everything is
    // swallowed.
    if (!focused && event.kind != kUiPointer && event.kind != kUiFocus) return {};
    if (reloading) return {};
    // Screens up to kLoading belong to the prompt flow; the rest are the lobby screens.
    if (screen <= kLoading) return HandlePrompt(event);
    return HandleLobbyScreen(event, nowMs);
}

LobbyMenu::Command LobbyMenu::HandleReplayBrowser(const UiInput& event) {
    if (event.kind != kUiKey || !event.down) return {};
    // Selection wraps both ways: with 3 files, Up from 0 gives (3 + 0 - 1) % 3 = 2. An empty list
    // ignores Up, Down and Enter.
    const auto count = static_cast<std::uint32_t>(replayFiles.size());
    switch (event.key) {
        case kUiKeyEscape:
            ShowServerPrompt();
            return {};
        case kUiKeyDown:
            if (count > 0) replaySelection = (replaySelection + 1) % count;
            return {};
        case kUiKeyUp:
            if (count > 0) replaySelection = (count + replaySelection - 1) % count;
            return {};
        case kUiKeyEnter:
            if (count == 0) return {};
            {
                // The modulo keeps the index inside a list that shrank since selecting; the UTF-8
                // path bytes become the command's text.
                const std::u8string path = replayFiles[replaySelection % count].u8string();
                return TextCommand(Command::kPlayReplay, std::string(path.begin(), path.end()), kNoSound);
            }
        default:
            // F5 reopens the browser, reloading the list.
            if (event.key_name == "f5") OpenReplayBrowser();
            return {};
    }
}

LobbyMenu::Command LobbyMenu::HandlePrompt(const UiInput& event) {
    // With no prompt open (connecting, pending or loading), only a fresh Escape acts: it returns
    // to the server prompt and tells the caller to leave.
    if (!prompt.IsOpen()) {
        if (event.IsPress() && !event.repeat && event.key == kUiKeyEscape) {
            ShowServerPrompt();
            return MakeCommand(Command::kLeave, kNoSound);
        }
        return {};
    }
    switch (prompt.HandleInput(event)) {
        case kTextEntryChanged:
            return MakeCommand(Command::kNone, kKeyPressSound);
        // Cancelling the server prompt quits, a password prompt goes back to the handle prompt,
        // and the handle prompt reopens itself.
        case kTextEntryCancelled:
            if (screen == kServer) return MakeCommand(Command::kQuit, kNoSound);
            if (screen == kPassword || screen == kNewPassword) {
                ShowHandlePrompt();
                return MakeCommand(Command::kBackToHandle, kNoSound);
            }
            if (screen == kHandle) ShowHandlePrompt();
            return {};
        case kTextEntrySubmitted:
            break;
        default:
            return {};
    }
    if (screen == kServer) {
        const std::string entered = prompt.Text();
        try {
            // Parsing here only validates; the result is discarded and Connect parses the same
            // text again. A bad address leaves the prompt open with the reason in status.
            ParseServerAddress(entered, kDefaultGamePort);
        } catch (const std::invalid_argument& error) {
            SetStatus(error.what());
            return {};
        }
        Connect(entered);
        return TextCommand(Command::kConnect, entered, kClickSound);
    }
    Command command;
    if (screen == kHandle) {
        // An empty handle is refused with a message and the prompt stays open.
        if (prompt.Text().empty()) {
            SetStatus(ProtectedTextString(kHandleRequiredText));
            return {};
        }
        submittedHandle = prompt.Text();
        // handle keeps the submitted text so a returning handle prompt shows it.
        handle = submittedHandle;
        command = TextCommand(Command::kSubmitHandle, submittedHandle, kClickSound);
    } else if (screen == kPassword || screen == kNewPassword) {
        // The password goes into the command alone; the prompt's copy is wiped.
        command = TextCommand(Command::kSubmitPassword, prompt.Text(), kClickSound);
    } else {
        return {};
    }
    // After a submission the screen waits in kPending until OnConnectionState reports the next
    // state.
    prompt.Close();
    screen = kPending;
    return command;
}

LobbyMenu::Command LobbyMenu::TakeStatsCommand(Sound otherwise) {
    // A stats request queued by the pages takes precedence over a plain sound command; value is 1
    // when the request is marked current.
    if (std::optional<StatsRequest> request = pages.TakeStatsRequest()) {
        Command command = TextCommand(Command::kRequestStats, request->name, kClickSound);
        command.value = request->current ? 1 : 0;
        return command;
    }
    return MakeCommand(Command::kNone, otherwise);
}

LobbyMenu::Command LobbyMenu::HandleLobbyScreen(const UiInput& event, std::uint64_t nowMs) {
    // A click is a fresh left-button press; repeats never count.
    const bool click = event.IsPress() && !event.repeat && event.key == kUiKeyMouse1;
    if (click) {
        for (const NavButton& button : kNavButtons) {
            if (pointerX < button.left || pointerX > button.left + 86 || pointerY < 463 || pointerY > 476) continue;
            // The Entry button does nothing until the player has a team.
            if (button.screen == kEntry && snapshot.own_team == 0) continue;
            // Switching screens cancels a delayed switch to Entry and clears the log box.
            switchToEntryAt = 0;
            logBox.Reset();
            screen = button.screen;
            if (button.screen == kEntry || button.screen == kTeams) {
                ShowTeamsOrEntry(button.screen == kEntry);
            } else {
                pages.OpenPage(button.screen - kSquads, handle, nowMs);
            }
            return TakeStatsCommand(kClickSound);
        }
    }
    // The pages get input first from the Squads screen on; on Ranked the vehicle picked there
    // becomes the menu's vehicle. Typing sounds a keypress, a left click a click, anything else
    // nothing.
    if (screen >= kSquads && pages.HandleInput(event, nowMs)) {
        if (screen == kRanked) vehicle = pages.rankedVehicle;
        if (pages.HasTextInput()) logBox.Reset();
        const Sound sound = event.kind == kUiText                               ? kKeyPressSound
                            : event.kind == kUiKey && event.key == kUiKeyMouse1 ? kClickSound
                                                                                : kNoSound;
        return TakeStatsCommand(sound);
    }
    // The log box serves the screens up to Squads. Sending empty text does nothing; any other
    // event it consumes ends here.
    if (screen <= kSquads) {
        const MessagePanelResult result = logBox.HandleInput(event, nowMs);
        if (result == kMessagePanelSend && !logBox.Input().empty()) {
            return TextCommand(Command::kSendText, logBox.Input(), kNoSound);
        }
        if (result != kMessagePanelIgnored) return {};
    }
    if (screen == kEntry) {
        // M toggles the map and clears the hover and any entry message.
        if (event.IsPress() && !event.repeat && event.key == kUiKeyM) {
            mapOpen = !mapOpen;
            hoveredSpawnPoint = -1;
            entryMessage.clear();
            entryMessageUntilSpawn = false;
            return {};
        }
        // A return of 3 from the map turns into a kSetTarget command with the map's target entity.
        if (mapOpen && tacticalMap && tacticalMap->HandleInput(event, snapshot.hud) == 3) {
            return MakeCommand(Command::kSetTarget, kNoSound, tacticalMap->TargetEntity());
        }
    }
    if (event.kind == kUiPointer) RefreshHover();
    if (screen == kTeams) {
        bool taken = false;
        for (TeamPanel& panel : teamPanels) {
            // The call comes before `|| taken` so the second panel still sees the event after the
            // first took it.
            taken = panel.scroll.HandleInput(event) || taken;
            bool in = panel.hovered;
            if (event.kind == kUiPointer) in = InPanelList(panel.side, event.x, event.y);
            // Losing focus clears the hover; regaining it never sets one.
            if (event.kind == kUiFocus) in = event.focused && panel.hovered;
            if (in != panel.hovered) {
                // A hover change restarts the fade from its current value, except on the player's
                // own panel, whose fade is left alone.
                if (!panel.own) {
                    panel.fadeFrom = panel.FadeValue(nowMs);
                    panel.fadeStart = nowMs;
                }
                panel.hovered = in;
            }
            if (event.kind == kUiWheel && panel.hovered && !panel.scroll.Contains(event.x, event.y)) {
                // The wheel over a panel but off its bar scrolls three rows per step, with the
                // sign flipped.
                panel.scroll.ScrollBy(event.wheel_steps * -3);
            }
        }
        if (taken) return {};
    }
    if (screen == kEntry && entryScroll.HandleInput(event)) return {};
    if (event.IsPress() && !event.repeat && event.key == kUiKeyEscape) {
        // Escape closes the lobby while in a game; otherwise it leaves for the server prompt.
        if (snapshot.in_game) return MakeCommand(Command::kCloseLobby, kNoSound);
        ShowServerPrompt();
        return MakeCommand(Command::kLeave, kNoSound);
    }
    if (screen == kEntry && event.kind == kUiWheel && pointerX >= 12 && pointerX <= 278 && pointerY >= 203 &&
        pointerY <= 345) {
        entryScroll.ScrollBy(event.wheel_steps * -3);
        return {};
    }
    // joinPending blocks repeat clicks until SetTeam, OnConnectionEvent, SetStatus on Teams, or
    // Connect clears it.
    if (click && screen == kTeams && !joinPending) {
        for (std::size_t i = 0; i < teamPanels.size(); ++i) {
            if (!InPanelList(teamPanels[i].side, pointerX, pointerY)) continue;
            const LobbyTeam& team = snapshot.teams[i];
            // A limit of zero or less means no limit; a full team shows a message and sends
            // nothing.
            if (snapshot.team_size_limit > 0 &&
                team.players.size() >= static_cast<std::size_t>(snapshot.team_size_limit)) {
                joinPending = false;
                teamsStatus = ProtectedTextString(kTeamFullText);
                return {};
            }
            joinPending = true;
            return MakeCommand(Command::kJoinTeam, kClickSound, team.id);
        }
    }
    if (click && screen == kEntry) return HandleEntryClick(nowMs);
    return {};
}

LobbyMenu::Command LobbyMenu::HandleEntryClick(std::uint64_t nowMs) {
    // The vehicle cycles 0, 1, 3, 0; 3 is skipped when bombers are not allowed or the address uses
    // the ranked port, so there 1 goes back to 0.
    if (vehicleButtonHovered) {
        std::int32_t port = kDefaultGamePort;
        try {
            port = ParseServerAddress(serverAddress, kDefaultGamePort).port;
        } catch (const std::invalid_argument&) {
            // An address that never parsed names no ranked server.
        }
        if (vehicle == 0) {
            vehicle = 1;
        } else if (vehicle == 1 && snapshot.bomber_allowed && port != kRankedGamePort) {
            vehicle = 3;
        } else {
            vehicle = 0;
        }
        return MakeCommand(Command::kNone, kClickSound);
    }
    // An open map or a click off the map area ends here; the map handles its own clicks.
    if (mapOpen || !RectContains(kEntryMapArea, pointerX, pointerY)) return {};
    if (snapshot.map_width > 0.0f && snapshot.map_height > 0.0f) {
        // Vehicles are placed clamped inside the area, so off-map ones sit on its edge. A squared
        // distance under 64 (under 8 pixels) picks one: vehicle (300, 100) and pointer (305, 104)
        // give 25 + 16 = 41. An id of 0 is never targeted.
        std::int32_t best = 64;
        const HudEntity* nearest = nullptr;
        for (const HudEntity& entity : snapshot.hud.entities) {
            if (!IsVehicleKind(entity.unitKind) || !(entity.health > 0.0f)) continue;
            auto [x, y] =
                EntryMapPosition(entity.position[0], entity.position[1], snapshot.map_width, snapshot.map_height);
            x = std::clamp(x, 294, 630);
            y = std::clamp(y, 7, 344);
            const std::int32_t distance = (x - pointerX) * (x - pointerX) + (y - pointerY) * (y - pointerY);
            if (distance < best) {
                best = distance;
                nearest = &entity;
            }
        }
        if (nearest != nullptr && nearest->id != 0) return MakeCommand(Command::kSetTarget, kClickSound, nearest->id);
    }
    // Before the respawn time the message stays until Bookkeeping sees that time pass.
    if (nowMs <= snapshot.respawn_time) {
        entryMessage = ProtectedTextString(kNotYetSpawnText);
        entryMessageUntilSpawn = true;
        return {};
    }
    // A blocked spawn is refused without a message.
    if (snapshot.spawn_blocked) return {};
    const std::int32_t under = SpawnPointAt(pointerX, pointerY);
    for (const LobbySpawnPoint& point : snapshot.spawn_points) {
        if (point.id != under) continue;
        // Only a point of the player's own team spawns; the chosen vehicle rides in extra.
        if (snapshot.own_team != 0 && point.team == snapshot.own_team) {
            entryMessage.clear();
            return MakeCommand(Command::kSpawn, kClickSound, point.id, vehicle);
        }
        entryMessage = ProtectedTextString(kForeignSpawnText);
        return {};
    }
    return {};
}

// --- the connection ---

void LobbyMenu::Connect(std::string_view address) {
    // A bad address changes nothing but status.
    ServerAddress parsed;
    try {
        parsed = ParseServerAddress(address, kDefaultGamePort);
    } catch (const std::invalid_argument& error) {
        status = error.what();  // stays where it is; the server prompt shows why
        return;
    }
    // Success resets every screen's state, drops a bomber choice on the ranked port, and records
    // the connecting state so a later report of that same state is ignored.
    reloading = false;
    serverAddress = std::string(address);
    submittedHandle.clear();
    prompt.Close();
    pages.Reset();
    screen = kConnecting;
    if (parsed.port == kRankedGamePort && vehicle == 3) vehicle = 0;
    switchToEntryAt = 0;
    ResetEntryMap();
    joinPending = false;
    teamsStatus.clear();
    entryMessage.clear();
    snapshot = LobbySnapshot{};
    logBox.Reset();
    promptLines = {};
    status = ProtectedTextString(kConnectingText);
    lastConnectionState = kLobbyConnecting;
}

// Only a change of state acts; repeats of the last state are dropped.
void LobbyMenu::OnConnectionState(std::int32_t state, std::string_view failureText, std::int32_t loginStatus) {
    if (state == lastConnectionState) return;
    lastConnectionState = state;
    switch (state) {
        case kLobbyDisconnected:
            ShowServerPrompt();
            break;
        case kLobbyConnecting:
        case kLobbyLinkingUdp:
            prompt.Close();
            screen = kConnecting;
            status = ProtectedTextString(kConnectingText);
            break;
        case kLobbyEnterHandle:
            // Login statuses 5 to 7 add a refusal line above the handle prompt; any other clears
            // it.
            status = loginStatus >= 5 && loginStatus <= 7 ? ProtectedTextString(kHandleRefusedText) : std::string();
            ShowHandlePrompt();
            break;
        case kLobbyEnterPassword:
        case kLobbyChoosePassword:
            status.clear();
            ShowPasswordPrompt(state == kLobbyChoosePassword);
            break;
        case kLobbyLoggingIn:
            prompt.Close();
            screen = kPending;
            status = ProtectedTextString(kLoggingInText);
            break;
        case kLobbyLoadingWorld:
            // A world loaded while already on the lobby screens is a reload: the menu stays on
            // Entry with its state cleared and input swallowed until kLobbyReady.
            reloading = screen >= kTeams;
            prompt.Close();
            promptLines = {};
            status = ProtectedTextString(kLoadingWorldText);
            if (reloading) {
                screen = kEntry;
                switchToEntryAt = 0;
                ResetEntryMap();
                joinPending = false;
                vehicleButtonHovered = false;
                hoveredSpawnPoint = -1;
                logBox.Reset();
                entryMessage.clear();
                entryMessageUntilSpawn = false;
                snapshot = LobbySnapshot{};
            } else {
                screen = kLoading;
            }
            break;
        case kLobbyReady:
            prompt.Close();
            // After a reload the menu returns to Entry; a first load lands on Teams.
            screen = reloading ? kEntry : kTeams;
            reloading = false;
            status.clear();
            break;
        case kLobbyConnectionFailed:
            ShowServerPrompt();
            // Set after ShowServerPrompt, which clears status.
            status = std::string(failureText);
            break;
        default:
            break;
    }
}

void LobbyMenu::OnConnectionEvent(std::int32_t code) {
    // Every event code, known or not, unblocks joining; only the listed codes show a text on the
    // Teams screen.
    joinPending = false;
    std::uint32_t text = 0;
    switch (code) {
        case 2:
            text = kTeamFullText;
            break;
        case 12:
            text = 71;
            break;
        case 13:
            text = 72;
            break;
        case 14:
            text = 73;
            break;
        case 15:
            text = 74;
            break;
        case 17:
            text = 75;
            break;
        case 18:
            text = 76;
            break;
        default:
            return;
    }
    teamsStatus = ProtectedTextString(text);
}

void LobbyMenu::SetTeam(std::int32_t team, std::uint64_t nowMs) {
    snapshot.own_team = team;
    joinPending = false;
    // Joining from Teams moves to Entry after kTeamsToEntryDelayMs, done by Bookkeeping.
    if (screen == kTeams) switchToEntryAt = nowMs + kTeamsToEntryDelayMs;
}

void LobbyMenu::ShowTeamsOrEntry(bool toEntry) {
    // A reload always goes to Entry; otherwise Entry needs both the request and a team.
    screen = reloading || (toEntry && snapshot.own_team != 0) ? kEntry : kTeams;
    switchToEntryAt = 0;
    ResetEntryMap();
    hoveredSpawnPoint = -1;
    entryMessage.clear();
    entryMessageUntilSpawn = false;
}

void LobbyMenu::SetStatus(std::string_view text) {
    // The text goes where the current screen shows it; on Teams it also unblocks joining.
    if (screen == kTeams) {
        joinPending = false;
        teamsStatus = std::string(text);
    } else if (screen == kEntry) {
        entryMessage = std::string(text);
    } else {
        status = std::string(text);
    }
}

void LobbyMenu::ShowRankedResult(std::string text, std::uint64_t nowMs) {
    rankedResult = std::move(text);
    // The banner lasts kRankedBannerMs from nowMs.
    rankedResultUntil = nowMs + kRankedBannerMs;
}

}  // namespace quarrix::client::ui
