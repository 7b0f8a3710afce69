#pragma once
// The operating-system steps under TextStorage's file implementation
// (text_storage_win32.cpp, text_storage_posix.cpp).

#include <filesystem>
#include <memory>
#include <string_view>

namespace quarrix::client::files {

// An exclusively held lock file; released when destroyed. The file stays.
class LockFileHandle {
public:
    virtual ~LockFileHandle() = default;
};

// Opens (creating when missing) the file for exclusive use by this caller;
// null when it cannot, among others because another caller holds it.
std::unique_ptr<LockFileHandle> TryLockFile(const std::filesystem::path& path);

// Creates or truncates the file, writes the bytes and flushes them to disk.
bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Moves the file onto the target, replacing it, and returns once the move is on
// disk.
bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quarrix::client::files
