#pragma once
// Small stand-ins for objects of a game run whose own subsystems are still
// being built (presence, lobby menu, game menu, help viewer,
// tactical map, load-out selection, bug report dialog). Each keeps the state and answers the
// calls that the frame makes, with the names those objects will have; each is
// replaced by the real object as its subsystem arrives.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/client_preferences.h"
#include "net/protocol/packet.h"
#include "ui/message_panel.h"

namespace quarrix::client {

class GameSession;

// Rich presence and join links: no presence service in this build.
class PresenceStandIn {
public:
    void Tick(bool /*playing*/, const std::string& /*host*/, std::uint32_t /*port*/, const std::string& /*map*/,
              std::size_t /*players*/) {}
    std::optional<std::string> TakeJoinRequest() { return std::nullopt; }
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
};

class GameMenuStandIn {
public:
    bool open = false;
    std::int32_t page = 0;
    ClientSettings settings;  // the working copy the menu edits
};

class HelpViewerStandIn {
public:
    bool open = false;
};

class BugReportDialogStandIn {
public:
    bool open = false;
    bool sending = false;
    std::string message;
    void Close() { open = sending = false; }
};

class TacticalMapStandIn {
public:
    void Reset() { selected = -1; }
    void ResetInteraction() { selected = -1; }
    std::int32_t selected = -1;
    bool marker_dialog_open = false;
};

class LoadSelectStandIn {
public:
    // The five slot rows shown from the cursor.
    std::array<std::int32_t, 5> VisibleSlots() const;
    bool shown = false;
    std::int32_t cursor_slot = -1;
};


}  // namespace quarrix::client
