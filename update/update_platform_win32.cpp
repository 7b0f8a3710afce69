/*
 * Windows form of the platform layer. It reads and sets file attribute bits through
 * GetFileAttributesW and SetFileAttributesW.
 */
#include "base/windows_win32.h"
#include "update/update_platform.h"

namespace ge::update::platform {

std::optional<FileAttributes> LookUpAttributes(const std::filesystem::path& path) {
    const DWORD value = GetFileAttributesW(path.c_str());
    // Any failed lookup, such as a missing path, gives nullopt; otherwise all three flags come
    // from this one attribute value.
    if (value == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    FileAttributes attributes;
    attributes.folder = (value & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.reparsePoint = (value & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    attributes.hidden = (value & FILE_ATTRIBUTE_HIDDEN) != 0;
    return attributes;
}

bool MarkHidden(const std::filesystem::path& path) {
    const DWORD value = GetFileAttributesW(path.c_str());
    if (value == INVALID_FILE_ATTRIBUTES) return false;
    // Keeps every existing attribute bit and adds only hidden. A zero return from
    // SetFileAttributesW means the change failed.
    return SetFileAttributesW(path.c_str(), value | FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace ge::update::platform
