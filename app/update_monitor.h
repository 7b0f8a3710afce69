#pragma once
// Notices, in the background, that the launcher's update feed offers another
// release than the running one. Inside a launcher installation whose
// "update.ini" names a feed, the first check runs 15 minutes after the lobby
// was first shown and the next ones every 3 hours (or 60 seconds after the
// last start when the game asks for an early check), only while the lobby is
// shown. A found release stops the checks; its version text is handed out once.
//
// Times are the game's millisecond clock as the frame passes it in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/update_client.h"

namespace quarrix::client {

class UpdateMonitor {
public:
    static constexpr std::uint64_t kFirstCheckDelayMs = 15 * 60 * 1000;
    static constexpr std::uint64_t kCheckIntervalMs = 3 * 60 * 60 * 1000;
    static constexpr std::uint64_t kEarlyCheckDelayMs = 60 * 1000;

    // What a check needs; the program's own by default. `startThread` runs its
    // function on a new thread and throws when it cannot.
    struct Environment {
        std::string version;
        std::string signingKey;
        ge::update::DownloadFunction download;
        std::function<void(std::function<void()>)> startThread;
    };
    static Environment ProgramEnvironment();

    struct State {
        std::filesystem::path root;
        ge::update::Settings settings;
        Environment environment;
        bool enabled = false;

        std::mutex mutex;  // guards every field below
        bool running = false;
        bool requested = false;
        bool announced = false;
        std::uint64_t nextCheck = 0;  // 0: not scheduled yet
        std::uint64_t lastStart = 0;
        std::string message;  // the found release's version text
    };

    // `root` is the launcher folder (empty outside a launcher installation).
    explicit UpdateMonitor(const std::filesystem::path& root);
    UpdateMonitor(const std::filesystem::path& root, Environment environment);

    // Every frame: schedules and starts checks while `lobbyShown`.
    void Poll(std::uint64_t nowMs, bool lobbyShown);
    void RequestCheck();
    // True with the version text the first time after a release was found.
    bool TakeMessage(std::string& text);
    bool HasUpdate() const;
    bool IsEnabled() const;

    // The check thread's body: fetch and verify the feed, decide, record.
    static void RunCheck(const std::shared_ptr<State>& state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace quarrix::client
