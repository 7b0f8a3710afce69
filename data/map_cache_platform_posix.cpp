#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "data/map_cache_platform.h"

namespace quarrix::client::map_assets::detail {

std::optional<std::filesystem::path> LocalApplicationData() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::filesystem::path(data);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".local" / "share";
    return std::nullopt;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

// rename(2) replaces only an empty target folder; a complete one stays, which
// is what the cache wants.
bool RenameFolder(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace quarrix::client::map_assets::detail
