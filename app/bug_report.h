#pragma once
// A bug report sent from inside a game run: what the dialog collected and
// what the frame knew, uploaded in the background with the player's launcher
// sign-in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quarrix::client {

struct BugReport {
    std::string category;
    std::string description;
    std::string server;  // host ":" port
    std::string map;     // "unknown" without one
    std::string client_version;
    std::filesystem::path screenshot_path;  // empty when none is attached
    std::filesystem::path log_path;
    std::uint64_t session_time_ms = 0;
    std::int32_t player_id = 0;  // 0 when not known
    bool replay = false;
    std::uint64_t replay_time_ms = 0;  // 0 without a replay
};

// Sends a report with the sign-in token (a copy the upload owns) and returns
// the report's identifier; throws on failure. Runs on a thread of its own.
using BugReportUpload = std::function<std::string(std::string token, BugReport report)>;

}  // namespace quarrix::client
