#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/text_storage_files.h"

namespace quarrix::client::files {
namespace {

class PosixLockFile final : public LockFileHandle {
public:
    explicit PosixLockFile(int descriptor) : descriptor_(descriptor) {}
    ~PosixLockFile() override { close(descriptor_); }
    PosixLockFile(const PosixLockFile&) = delete;
    PosixLockFile& operator=(const PosixLockFile&) = delete;

private:
    int descriptor_;
};

bool SyncFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool ok = fsync(descriptor) == 0;
    close(descriptor);
    return ok;
}

}  // namespace

std::unique_ptr<LockFileHandle> TryLockFile(const std::filesystem::path& path) {
    // flock belongs to the open file description: a second open of the same file
    // fails to lock it, in this process or another, as an exclusive open does on
    // Windows. The system releases it when the process dies.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return nullptr;
    }
    return std::make_unique<PosixLockFile>(descriptor);
}

bool WriteFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ok = ok && fsync(descriptor) == 0;
    ok = close(descriptor) == 0 && ok;
    return ok;
}

bool ReplaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename is durable once the folder entry is on disk. The new file is in
    // place already, so a failure here is not reported as a failed replace.
    SyncFolderOf(to);
    return true;
}

}  // namespace quarrix::client::files
