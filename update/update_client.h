#pragma once
// The update check's settings and the feed download: "update.ini" in the
// installation folder names the feed address; the feed is downloaded into the
// hidden update folder ".quarrix-update", read, deleted and verified. Every
// function is synchronous (the update monitor calls them on its own thread)
// and throws its failure as a std::wstring message.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/feed.h"

namespace ge::update {

struct Settings {
    std::wstring feed;  // an HTTPS address; plain HTTP only for the local host
    bool checkOnStart = true;
};

// Reads "update.ini" of the installation folder. False, with `settings`
// untouched, when the file is missing, a folder, or reached through a link;
// otherwise fills both fields and returns whether the feed address is usable.
bool ReadSettings(const std::filesystem::path& installFolder, Settings& settings);

// True when the path (made absolute and normal) exists, is not a folder, and
// neither it nor any folder above it is a link, junction or mount point.
bool IsPlainFile(const std::filesystem::path& path);

std::filesystem::path UpdateFolderPath(const std::filesystem::path& installFolder);

// Makes sure the update folder exists as a real, hidden folder, or throws.
void PrepareUpdateFolder(const std::filesystem::path& installFolder);

// address, target file, largest body in bytes, progress (bytes so far). On
// success the target holds exactly the body; throws on failure.
using ProgressFunction = std::function<void(std::uint64_t)>;
using DownloadFunction = std::function<void(const std::wstring& address, const std::filesystem::path& target,
                                            std::uint64_t limit, const ProgressFunction& progress)>;

// The platform's HTTP client: HTTPS only (plain HTTP for 127.0.0.1, localhost
// and ::1), status 200 only, the body streamed to the target in 64 KiB pieces
// and stopped as soon as it passes the limit; the target is deleted on every
// failure after it was opened.
void DownloadWithWinHttp(const std::wstring& address, const std::filesystem::path& target, std::uint64_t limit,
                         const ProgressFunction& progress);

// The system's text for a network error code, or "network error " + code.
std::wstring NetworkErrorText(std::uint32_t code);

// The whole file; throws when it cannot be read or holds more than `limit` bytes.
std::vector<std::uint8_t> ReadFileLimited(const std::filesystem::path& path, std::uint64_t limit);

std::wstring ToWideDecimal(std::uint32_t value);

// Downloads the feed of the settings into the update folder, reads and deletes
// it, and returns it verified against `keyText`.
Feed FetchFeed(const std::filesystem::path& installFolder, const Settings& settings, const DownloadFunction& download,
               const std::string& keyText);

}  // namespace ge::update
