#include "app/game_run_standins.h"

#include <array>

#include "app/game_screen.h"

namespace quarrix::client {

std::string_view LobbyMenuStandIn::ScreenName(std::int32_t screen) {
    static constexpr std::array<std::string_view, 15> kNames = {
        "server", "connecting", "handle", "password",   "new_password", "pending",    "loading", "unknown",
        "teams",  "entry",      "squads", "your_stats", "team_stats",   "units_info", "ranked"};
    // Any number outside 0..14, such as -1 or 15, gets "unknown", the same name that screen 7 has
    // in the table.
    return screen >= 0 && static_cast<std::size_t>(screen) < kNames.size() ? kNames[static_cast<std::size_t>(screen)]
                                                                           : "unknown";
}

void LobbyMenuStandIn::OnConnectionState(std::uint32_t state, const std::string& text, bool) {
    // States 0 and 9 go back to the server screen; an empty text keeps the earlier status instead
    // of blanking it.
    if (state == 0 || state == 9) {
        screen = 0;
        if (!text.empty()) status = text;
    } else if (state == 7) {
        screen = 6;
    } else if (state == 8) {
        // Only raises the screen to teams (8), so a later screen such as entry (9) or squads (10)
        // stays put.
        if (screen < 8) screen = 8;
    } else if (screen != 2 && screen != 3) {
        // The handle and password screens (2, 3) are left alone while the player types. Otherwise
        // state 3 gives 2, 4 gives 3, 5 gives 4 and any other state gives connecting (1).
        screen = state == 3 ? 2 : state == 4 ? 3 : state == 5 ? 4 : 1;
    }
}

std::array<std::int32_t, 5> LoadSelectStandIn::VisibleSlots() const {
    return {0, 1, 2, 3, 4};
}


}  // namespace quarrix::client
