#pragma once
// The launcher's record of the installed release ("state" in the update
// folder) and the decision whether a verified feed offers the player an
// update. The client only reads the state file; the launcher writes it and
// may replace it at any time, so a half-written file simply reads as empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "update/feed.h"

namespace ge::update {

struct InstalledFile {
    std::string path;
    std::string sha256;
    std::string extraSha256;  // empty when the file says "-"
    std::uint64_t firstNumber = 0;
    std::uint64_t secondNumber = 0;
};

struct InstallState {
    std::string product;
    std::string channel;
    std::string version;
    std::uint64_t serial = 0;
    std::map<std::string, InstalledFile> files;  // by lower-cased path

    // Throws when the feed is for another product, or is an older release
    // (smaller serial) of the installed product and channel.
    void CheckFeed(const Feed& feed) const;
};

inline constexpr std::uint64_t kStateSizeLimit = 16 * 1024 * 1024;

// The state file of the installation folder's update folder; an empty state
// when it is missing, reached through a link, or malformed. Throws only when
// it was found but cannot be read, or is larger than kStateSizeLimit.
InstallState ReadInstallState(const std::filesystem::path& installFolder);

// The state file's content; an empty state when it is malformed.
InstallState ParseInstallState(std::string_view text);

// True when the feed's version differs from the running one and may be shown
// and installed as a folder name, and the installation takes this feed. Every
// wide-text failure of reading the state or checking the feed means false;
// other exceptions (file-system errors of the path checks) pass on.
bool IsUpdateAvailable(const std::filesystem::path& installFolder, const Feed& feed,
                       const std::string& runningVersion);

// SHA-256 of the file as 64 lower-case hex digits, read through one 1 MiB buffer.
std::string HashFile(const std::filesystem::path& path);

}  // namespace ge::update
