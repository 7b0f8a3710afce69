#include "app/text_storage_files.h"
#include "base/windows_win32.h"

namespace quarrix::client::files {
namespace {

class WindowsLockFile final : public LockFileHandle {
public:
    explicit WindowsLockFile(HANDLE handle) : handle_(handle) {}
    ~WindowsLockFile() override { CloseHandle(handle_); }
    WindowsLockFile(const WindowsLockFile&) = delete;
    WindowsLockFile& operator=(const WindowsLockFile&) = delete;

private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<LockFileHandle> TryLockFile(const std::filesystem::path& path) {
    // Share mode 0: while this handle is open, every other open of the file, in
    // this process or another, fails. The system closes it when a process dies.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsLockFile>(handle);
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        ok = WriteFile(handle, bytes.data(), chunk, &written, nullptr) != FALSE && written != 0;
        bytes.remove_prefix(written);
    }
    // The data must be on disk before the move makes it the file: a move that
    // reaches the disk first could leave an empty file after a power loss.
    ok = ok && FlushFileBuffers(handle) != FALSE;
    ok = CloseHandle(handle) != FALSE && ok;
    return ok;
}

bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace quarrix::client::files
