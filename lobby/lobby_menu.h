#pragma once
// The lobby menu: the player's way into a multiplayer game. A state machine
// over fifteen screens leads from the server address through the login
// prompts and the world loading to the team roster, the entry page (vehicle,
// spawn point, map) and the lobby pages, and offers the replay browser.
//
// The menu does no network work. Each input event yields at most one Command
// that the game loop carries out (connect, log in, join a team, spawn, send a
// text, play a replay, quit ...); the connection state, the session's read
// model (LobbySnapshot) and server notices flow back in through
// OnConnectionState, Update, SetTeam and OnConnectionEvent. Drawing is in
// lobby_menu_screens.cpp. Game thread only; every time is the game loop's
// elapsed milliseconds.
//
// The state is a plain record, as the lobby pages' is: the game loop and the
// tests read it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret_text.h"
#include "lobby/entry_map.h"
#include "lobby/lobby_pages.h"
#include "ui/lobby_snapshot.h"
#include "ui/message_panel.h"
#include "ui/scroll_bar.h"
#include "ui/text_entry_dialog.h"
#include "ui/ui_input.h"

namespace quarrix::client {
class GameSession;
}  // namespace quarrix::client

namespace quarrix::client::ui {

class Canvas;
class UiResources;

// The connection's states as the menu follows them.
enum LobbyConnectionState : std::int32_t {
    kLobbyDisconnected = 0,
    kLobbyConnecting = 1,
    kLobbyLinkingUdp = 2,
    kLobbyEnterHandle = 3,
    kLobbyEnterPassword = 4,
    kLobbyChoosePassword = 5,
    kLobbyLoggingIn = 6,
    kLobbyLoadingWorld = 7,
    kLobbyReady = 8,
    kLobbyConnectionFailed = 9,
};

// The game port the menu assumes for an address without one.
inline constexpr std::int32_t kDefaultGamePort = 2627;
// The ranked server's port: the bomber is never offered there.
inline constexpr std::int32_t kRankedGamePort = 2630;
// The teams screen stays this long after the server assigns a team (ms).
inline constexpr std::uint64_t kTeamsToEntryDelayMs = 5000;
// The ranked result banner shows this long (ms).
inline constexpr std::uint64_t kRankedBannerMs = 10000;

class LobbyMenu {
public:
    enum Screen : std::int32_t {
        kServer = 0,
        kConnecting = 1,
        kHandle = 2,
        kPassword = 3,
        kNewPassword = 4,
        kPending = 5,
        kLoading = 6,
        kReplayBrowser = 7,
        kTeams = 8,
        kEntry = 9,
        kSquads = 10,
        kYourStats = 11,
        kTeamStats = 12,
        kUnitsInfo = 13,
        kRanked = 14,
    };

    // The interface sound to play after a command.
    enum Sound : std::int32_t { kNoSound = 0, kKeyPressSound = 1, kClickSound = 2 };

    // One input event's result for the game loop. The text may be a password:
    // it wipes itself when the command goes.
    struct Command {
        enum Kind : std::int32_t {
            kNone = 0,
            kPlayReplay = 1,      // text: the file's path (UTF-8)
            kConnect = 2,         // text: the address as typed
            kSubmitHandle = 3,    // text: the handle
            kSubmitPassword = 4,  // text: the password
            kBackToHandle = 5,
            kLeave = 6,
            kQuit = 7,
            kJoinTeam = 8,   // value: the team number
            kSpawn = 9,      // value: the spawn point's id; extra: the vehicle
            kSendText = 10,  // text: the chat line
            kCloseLobby = 11,
            kSetTarget = 12,     // value: the entity id
            kRequestStats = 13,  // text: the document's name; value: 1 Current, 0 Overall
        };
        Kind kind = kNone;
        SecretText text;
        Sound sound = kNoSound;
        std::int32_t value = 0;
        std::int32_t extra = 0;
    };

    // One roster column of the teams screen, with its highlight fade.
    struct TeamPanel {
        std::int32_t side = 0;  // 0 left, 1 right
        ScrollBar scroll;
        bool hovered = false;         // the pointer is in the panel's list area
        bool own = false;             // the panel shows the player's own team
        std::uint64_t fadeStart = 0;  // ms; 0 never
        float brightness = 0.35f;     // this frame's
        float fadeFrom = 0.35f;       // the value at fadeStart

        // A highlighted panel drops to 0.35 within 10 ms and brightens to 1.0
        // over 500 ms; one losing its highlight jumps to 1.0 within 10 ms and
        // fades to 0.35 over 100 ms.
        float FadeValue(std::uint64_t nowMs) const;
        void Draw(Canvas& canvas, UiResources& resources, const LobbyTeam& team, std::uint64_t nowMs, bool isOwn);
    };

    // Takes both texts over; starts on the server prompt. The lobby pages run
    // their requests against the web services (RunAction and RankedRequest
    // over the system's transport); the entry page shows the tactical map.
    LobbyMenu(UiResources& resources, std::string serverAddress, std::string handle);
    // The same with the pages' runners and the entry page's map panel given.
    LobbyMenu(UiResources& resources, std::string serverAddress, std::string handle, clan::ClanRunner clanRunner,
              clan::RankedRunner rankedRunner, std::unique_ptr<EntryMap> map);
    LobbyMenu(const LobbyMenu&) = delete;
    LobbyMenu& operator=(const LobbyMenu&) = delete;

    // Per-frame bookkeeping: the snapshot copy, the bomber permission, the
    // entry message's expiry, a due switch to the entry page, the hovered spawn
    // point.
    void Update(const LobbySnapshot& snapshot, std::uint64_t nowMs);
    // Ranked polling on the lobby screens and the animation clock.
    void Advance(std::uint64_t nowMs);
    // One input event; at most one command.
    Command HandleInput(const UiInput& event, std::uint64_t nowMs);
    // Acts on a change of the connection's state (a repeated state is ignored).
    void OnConnectionState(std::int32_t state, std::string_view failureText, std::int32_t loginStatus);
    // A server notice's code: ends a join wait and explains a refusal.
    void OnConnectionEvent(std::int32_t code);
    // The team the server assigned to the player.
    void SetTeam(std::int32_t team, std::uint64_t nowMs);
    // Enters the connecting screen for an address. An address that does not
    // parse changes nothing but the server prompt's status line (and throws
    // nothing).
    void Connect(std::string_view address);
    // The loading screen while a replay's map is checked.
    void EnterReplayAssetCheck();
    // Lists the replay folder and shows the browser. A failure while listing
    // keeps what was read, sorted, and shows the error in the status line.
    void OpenReplayBrowser();
    // A status text on the current screen.
    void SetStatus(std::string_view text);
    // The teams screen or (with a team, or while reloading) the entry page.
    void ShowTeamsOrEntry(bool toEntry);
    // Not reloading, on the entry page, with a team, and the respawn time reached.
    bool CanSpawn(std::uint64_t nowMs) const;
    // The id of the spawn point within 30 pixels of a canvas point on the entry
    // map, the nearest (the first of equals); -1 for none.
    std::int32_t SpawnPointAt(std::int32_t x, std::int32_t y) const;
    // Shows the ranked result banner for 10 s.
    void ShowRankedResult(std::string text, std::uint64_t nowMs);
    // A screen's name for traces and reports; "unknown" for the replay browser
    // and any other value.
    static std::string_view ScreenName(std::uint32_t screen);

    // --- drawing (lobby_menu_screens.cpp) ---

    // The current screen, with the bookkeeping of Advance and Update.
    void Draw(Canvas& canvas, const LobbySnapshot& snapshot, std::uint64_t nowMs, bool drawPointer,
              const GameSession* session, bool drawMapTooltip);
    // The entry page's vehicle panel, its frame and the navigation bar, drawn
    // over the vehicle preview.
    void DrawEntryPanel(Canvas& canvas, std::uint64_t nowMs, bool drawPointer);
    // The map panel's tooltip on the entry page.
    void DrawMapTooltip(Canvas& canvas, const GameSession* session, std::uint64_t nowMs, bool drawPointer,
                        bool tooltip);
    // The units page's overlay and the navigation bar.
    void DrawUnitsBriefing(Canvas& canvas, bool drawPointer);
    void DrawPointer(Canvas& canvas, bool drawPointer);

    // --- the state ---

    std::filesystem::path replaysFolder;
    std::vector<std::filesystem::path> replayFiles;
    std::uint32_t replaySelection = 0;
    UiResources& ui;
    LobbyPages pages;
    Screen screen = kServer;
    std::int32_t lastConnectionState = kLobbyDisconnected;
    TextEntryDialog prompt;
    std::string serverAddress;
    std::string handle;
    std::string submittedHandle;
    std::string status;
    std::string rankedResult;
    std::uint64_t rankedResultUntil = 0;
    std::array<std::string, 3> promptLines;
    std::array<TeamPanel, 2> teamPanels;
    MessagePanel logBox;
    ScrollBar entryScroll;
    LobbySnapshot snapshot;
    std::int32_t vehicle = 0;  // 0 tank, 1 scout, 3 bomber
    std::int32_t hoveredSpawnPoint = -1;
    bool joinPending = false;
    bool vehicleButtonHovered = false;
    bool entryMessageUntilSpawn = false;
    std::uint64_t switchToEntryAt = 0;  // ms; 0 none
    std::unique_ptr<EntryMap> tacticalMap;
    bool mapOpen = false;
    bool reloading = false;
    std::optional<std::uint64_t> clockLast;
    std::uint32_t animStep = 0;        // 0..9
    std::uint32_t animRemaining = 80;  // ms
    std::string teamsStatus;
    std::string entryMessage;
    std::int32_t pointerX = -1;
    std::int32_t pointerY = -1;
    bool focused = true;

private:
    void ShowServerPrompt();
    void ShowHandlePrompt();
    void ShowPasswordPrompt(bool isNew);
    void OpenPrompt(std::uint32_t titleText, std::int32_t width, std::uint32_t maxLength, bool password,
                    std::string_view initial);
    void ResetEntryMap();
    void RefreshHover();
    Command HandleReplayBrowser(const UiInput& event);
    Command HandlePrompt(const UiInput& event);
    Command HandleLobbyScreen(const UiInput& event, std::uint64_t nowMs);
    Command HandleEntryClick(std::uint64_t nowMs);
    Command TakeStatsCommand(Sound otherwise);
    void Tick(std::uint64_t nowMs);
    void Bookkeeping(const LobbySnapshot& snapshot, std::uint64_t nowMs);

    // Drawing.
    void DrawTitleScreen(Canvas& canvas, std::uint64_t nowMs);
    void DrawTeams(Canvas& canvas, std::uint64_t nowMs);
    void DrawEntryPage(Canvas& canvas, std::uint64_t nowMs);
    void DrawNavButtons(Canvas& canvas);
    void DrawMousePointer(Canvas& canvas);
    std::int32_t AddresseeKind() const;
};

// A spawn point's or vehicle's place on the entry map (world units to canvas
// pixels); (-1000, -1000), off the canvas, while there is no world.
std::pair<std::int32_t, std::int32_t> EntryMapPosition(float x, float y, float mapWidth, float mapHeight);

// Text centred in a rectangle and clipped to it.
void DrawCenteredText(Canvas& canvas, UiResources& resources, UiFont font, const Rect& rect, std::string_view text,
                      std::uint8_t color);
// "Respawn in" and the seconds left, in font 2.
void DrawRespawnCountdown(Canvas& canvas, UiResources& resources, const Rect& rect, std::uint64_t msLeft,
                          std::uint8_t color);

}  // namespace quarrix::client::ui
