#pragma once
// The operating-system half of the map cache and its downloads
// (map_cache_platform_win32.cpp, map_cache_platform_posix.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarrix::client::map_assets::detail {

// The user's local application data folder (Windows: created by the system
// when missing; elsewhere $XDG_DATA_HOME, else ~/.local/share); none when the
// system gives none.
std::optional<std::filesystem::path> LocalApplicationData();

std::uint32_t ProcessId();

// Renames a folder over `to`, replacing an existing target where the system
// can and copying across volumes where it must. False when it failed.
bool RenameFolder(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

}  // namespace quarrix::client::map_assets::detail
