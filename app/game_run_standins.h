#pragma once
// Small stand-ins for objects of a game run whose own subsystems are still
// being built (presence, lobby menu, game menu, help viewer,
// tactical map, load-out selection, bug report dialog). Each keeps the state and answers the
// calls that the frame makes, with the names those objects will have; each is
// replaced by the real object as its subsystem arrives.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/client_preferences.h"
#include "net/protocol/packet.h"
#include "ui/message_panel.h"
#include "ui/ui_input.h"

namespace quarrix::client {

class GameSession;

// Rich presence and join links: no presence service in this build.
class PresenceStandIn {
public:
    void Tick(bool /*playing*/, const std::string& /*host*/, std::uint32_t /*port*/, const std::string& /*map*/,
              std::size_t /*players*/) {}
    std::optional<std::string> TakeJoinRequest() { return std::nullopt; }
    bool CopyJoinLink(const std::string& /*environment*/) { return false; }
};

// The lobby menu's state as the frame reads and writes it. Screens 0..14 as
// ScreenName lists them.
class LobbyMenuStandIn {
public:
    static std::string_view ScreenName(std::int32_t screen);

    void Connect(const std::string& /*address*/) { screen = 1; }
    void Advance(std::uint64_t /*nowMs*/) {}
    void SetStatus(std::string text) { status = std::move(text); }
    void SetRankedStatus(std::string text) { ranked_status = std::move(text); }
    void SetTeam(std::int32_t team, std::uint64_t /*nowMs*/) { this->team = team; }
    void OnConnectionEvent(std::uint32_t reply) { last_reply = reply; }
    // Follows the connection: connecting 1..6, loading 7, in game 8, failed 9.
    void OnConnectionState(std::uint32_t state, const std::string& text, bool flag);
    void ShowTeamsOrEntry(bool /*entry*/) { screen = 8; }
    void OpenReplayBrowser() {}
    // What the player chose on a screen (kinds 0..13: none, play a replay,
    // connect, handle, password, cancel the password prompt, leave to the
    // server screen, quit, join a team, spawn, send a line, close the lobby,
    // target a picked object, request a statistics document).
    struct Command {
        std::int32_t kind = 0;
        std::int32_t sound = 0;  // 1 key press, 2 minor click
        std::string text;
        std::int32_t first = 0;
        std::int32_t second = 0;
    };
    // The screens without their widgets choose only what was queued.
    Command HandleInput(const ui::UiInput& /*event*/, std::uint64_t /*nowMs*/) {
        Command command = std::move(queued);
        queued = Command{};
        return command;
    }
    Command queued;
    template <typename Snapshot>
    void Update(const Snapshot& /*snapshot*/, std::uint64_t /*nowMs*/) {}
    // A text field of the current screen takes the keyboard (never on screens
    // 0..7).
    bool HasTextFocus() const { return screen >= 8 && text_focus; }

    std::int32_t screen = 0;
    std::string status;
    std::string ranked_status;
    std::string ranked_banner;
    std::uint64_t ranked_banner_until = 0;
    std::int32_t team = 0;
    std::uint32_t last_reply = 0;
    std::string address;  // the server address text
    std::string handle;
    std::string ranked_match_id;         // the ranked match the ranked page found
    std::int32_t ranked_unit_kind = -1;  // the ranked page's chosen vehicle kind
    bool text_focus = false;
    bool entry_overview = false;  // the entry screen shows its overview
};

// The game menu without its pages: Escape closes it.
class GameMenuStandIn {
public:
    struct Result {
        std::int32_t action =
            0;  // 2 help, 3 message of the day, 4 quit, 5 switch team, 7 relaunch, 8 leave, 9 join link
        std::int32_t sound = 0;
    };
    void Open() {
        open = true;
        page = 0;
    }
    Result HandleInput(const ui::UiInput& event) {
        if (event.IsPress() && event.key == ui::kUiKeyEscape) {
            open = false;
            return {0, 4};
        }
        return {};
    }
    bool open = false;
    std::int32_t page = 0;
    ClientSettings settings;  // the working copy the menu edits
};

// The help viewer without its topics: Escape closes it.
class HelpViewerStandIn {
public:
    void OpenTopics() {
        open = true;
        message_of_the_day = false;
    }
    void OpenText(const std::string& /*text*/) {
        open = true;
        message_of_the_day = true;
    }
    void HandleInput(const ui::UiInput& event) {
        if (event.IsPress() && event.key == ui::kUiKeyEscape) open = false;
    }
    bool open = false;
    bool message_of_the_day = false;
};

// The bug report dialog without its drawing: typed text goes to the
// description, Enter sends, Escape cancels.
class BugReportDialogStandIn {
public:
    enum Result : std::int32_t { kNothing = 0, kConsumed = 1, kChanged = 2, kSend = 3, kCancelled = 4 };
    void Open() {
        *this = BugReportDialogStandIn{};
        open = true;
    }
    void Close() { open = sending = false; }
    std::int32_t HandleInput(const ui::UiInput& event) {
        if (event.kind == ui::kUiText) {
            description += event.text;
            return kChanged;
        }
        if (!event.IsPress()) return kConsumed;
        if (event.key == ui::kUiKeyEscape) {
            Close();
            return kCancelled;
        }
        return event.key == ui::kUiKeyEnter && !sending ? kSend : kConsumed;
    }
    std::string CategoryName() const { return "Other"; }

    bool open = false;
    bool sending = false;
    std::string description;
    std::filesystem::path screenshot;  // empty when none is attached
    std::string server_line;
    std::string map_line;
    std::string client_line;
    std::string replay_line;
    std::string message;
};

class TacticalMapStandIn {
public:
    void Reset() { selected = -1; }
    void ResetInteraction() { selected = -1; }
    // Closes the marker dialog, else drops the selection; false when there
    // was neither.
    bool Cancel() {
        if (marker_dialog_open) {
            marker_dialog_open = false;
            return true;
        }
        if (selected < 0) return false;
        selected = -1;
        return true;
    }
    std::int32_t selected = -1;
    bool marker_dialog_open = false;
};

class LoadSelectStandIn {
public:
    // The five slot rows shown from the cursor.
    std::array<std::int32_t, 5> VisibleSlots() const;
    void ResetKeys() { held_keys = 0; }
    // The slot steps asked for since the last call: {slot, step}.
    std::vector<std::pair<std::int32_t, std::int32_t>> TakeRequests() { return std::move(requests); }
    std::vector<std::pair<std::int32_t, std::int32_t>> requests;
    std::uint32_t held_keys = 0;
    bool shown = false;
    std::int32_t cursor_slot = -1;
};

}  // namespace quarrix::client
