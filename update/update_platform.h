#pragma once
// What the update check needs of the file system and the process beyond the
// standard library: Windows file attributes on Windows, lstat on the native
// build (where a symbolic link stands for every kind of reparse point, and a
// folder whose name starts with a dot is hidden by its name).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ge::update::platform {

struct FileAttributes {
    bool folder = false;
    bool reparsePoint = false;
    bool hidden = false;
};

// The path's own attributes (a link is not followed); nullopt when the lookup fails.
std::optional<FileAttributes> LookUpAttributes(const std::filesystem::path& path);

// Adds the hidden attribute; false when that failed.
bool MarkHidden(const std::filesystem::path& path);

std::uint32_t CurrentProcessId();

}  // namespace ge::update::platform
