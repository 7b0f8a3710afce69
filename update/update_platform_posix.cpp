/*
 * POSIX form of the platform layer. lstat stands in for Windows attributes, a symbolic link is
 * reported as a reparse point, and "hidden" means the last name starts with a dot.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "update/update_platform.h"

namespace ge::update::platform {

std::optional<FileAttributes> LookUpAttributes(const std::filesystem::path& path) {
    struct stat status {};
    // lstat does not follow a link, so a link to a folder reports reparsePoint and not folder.
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    FileAttributes attributes;
    attributes.folder = S_ISDIR(status.st_mode);
    attributes.reparsePoint = S_ISLNK(status.st_mode);
    const std::string name = path.filename().string();
    attributes.hidden = !name.empty() && name.front() == '.';
    return attributes;
}

bool MarkHidden(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Nothing changes on disk. The result only says whether the name already hides the entry, so a
    // name without a leading dot gives false.
    return !name.empty() && name.front() == '.';
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace ge::update::platform
