// The lobby menu's replay browser (the recorded matches of the player's
// "Replays" folder), the loading screen of a replay being opened, and the
// screens' names.
#include <algorithm>
#include <system_error>

#include "lobby/lobby_menu.h"

namespace quarrix::client::ui {
namespace {

constexpr std::string_view kReplayExtension = ".qxreplay";

}  // namespace

void LobbyMenu::OpenReplayBrowser() {
    screen = kReplayBrowser;
    prompt.Close();
    status.clear();
    replayFiles.clear();
    replaySelection = 0;
    std::error_code error;
    std::filesystem::directory_iterator entry(replaysFolder, error);
    if (error) return;  // no folder: no recordings
    try {
        while (entry != std::filesystem::directory_iterator()) {
            std::error_code typeError;
            // The extension compares exactly: letter case matters.
            if (entry->is_regular_file(typeError) && entry->path().extension() == kReplayExtension) {
                replayFiles.push_back(entry->path());
            }
            entry.increment(error);
            if (error) throw std::filesystem::filesystem_error("directory_iterator::increment", replaysFolder, error);
        }
    } catch (const std::exception& failure) {
        // What was read stays, in order; the player sees why the list may be short.
        status = failure.what();
    }
    std::sort(replayFiles.begin(), replayFiles.end());
}

void LobbyMenu::EnterReplayAssetCheck() {
    reloading = false;
    prompt.Close();
    screen = kLoading;
    promptLines = {};
    status = "Checking and downloading replay map assets...";
}

std::string_view LobbyMenu::ScreenName(std::uint32_t value) {
    constexpr std::string_view kNames[15] = {"server",  "connecting", "handle",     "password",   "new_password",
                                             "pending", "loading",    "unknown",    "teams",      "entry",
                                             "squads",  "your_stats", "team_stats", "units_info", "ranked"};
    return value < 15 ? kNames[value] : "unknown";
}

}  // namespace quarrix::client::ui
