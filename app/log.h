#pragma once
// The client's log: "client.log" in the player folder, one line per Write:
//
//   2026-01-31T18:04:05Z <message>\n
//
// Starting the log points standard output and standard error at the file,
// keeps the run before as "client.previous.log", and installs crash handling.
// Without a player folder there is no log and Write does nothing.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utc_timestamp.h"

namespace quarrix::client {

// The release version text ("1.0.235"), empty in a development build.
const char* ProgramVersion();

// The message as it is written: control characters become visible escapes
// (\n, \r, \t, \xNN), so that no text from outside can split or forge a line.
std::string EscapeLogText(std::string_view message);

class Log {
public:
    // Opens the log in the player folder and installs crash handling. Never
    // throws for file-system failures: without a log file the run goes on silently.
    static void Start(const std::filesystem::path& playerFolder);
    // Appends one line when the log is open. Any thread.
    static void Write(std::string_view message);
    // Like Write, but never waits for the lock: when another thread holds it
    // the line is dropped. For the crash route, which may run on that thread.
    static bool TryWrite(std::string_view message);
    static std::filesystem::path Path();
    static bool Enabled();
    // "crashes" in the player folder, once the log has started.
    static std::filesystem::path CrashFolder();
};

}  // namespace quarrix::client
