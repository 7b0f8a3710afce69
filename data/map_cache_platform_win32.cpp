// clang-format off
#include "base/windows_win32.h"
#include <shlobj.h>
// clang-format on

#include "data/map_cache_platform.h"

namespace quarrix::client::map_assets::detail {

std::optional<std::filesystem::path> LocalApplicationData() {
    PWSTR folder = nullptr;
    // KF_FLAG_CREATE makes the system create the folder when it does not exist yet.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder);
    std::optional<std::filesystem::path> path;
    if (SUCCEEDED(result) && folder != nullptr) path = std::filesystem::path(folder);
    // The folder string must be released with CoTaskMemFree whether or not the call succeeded; a
    // null pointer is accepted.
    CoTaskMemFree(folder);
    return path;
}

std::uint32_t ProcessId() {
    return GetCurrentProcessId();
}

bool RenameFolder(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    // MOVEFILE_COPY_ALLOWED lets a move to another volume proceed as a copy followed by a delete.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

}  // namespace quarrix::client::map_assets::detail
