#pragma once
// The session script: timed command rows that drive a game run without a
// player ("--session-script FILE"). The file is read whole before the first
// frame; the frame runs each row once the run's clock (the replay's time
// while a replay plays) has reached its time.
//
//   # comment (only with "#" as the line's first character)
//   0     team 1
//   0     spawn auto 0
//   1500  controls 0 1 0 0.4 0 0 0
//   6000  report out/match.json
//   6100  quit
//
// Times are unsigned milliseconds and never go back; rows of the same time run
// in file order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarrix::client {

struct SessionScriptEntry {
    std::uint64_t time = 0;  // ms
    std::string command;     // the rest of the row, leading white space removed
};

struct SessionScript {
    std::vector<SessionScriptEntry> entries;
    std::size_t next = 0;  // the next row to run
};

// An empty path gives no rows. Throws std::runtime_error: the file cannot be
// read; a row's time is missing or malformed (with the line number); a row
// without a command or with a time below the previous row's.
std::vector<SessionScriptEntry> LoadSessionScript(const std::filesystem::path& path);

}  // namespace quarrix::client
