/*
 * Reads a whole file on POSIX. A small RAII wrapper owns the descriptor, so every return path
 * closes it. The file is opened read-only and sized with fstat, and the size is checked against
 * the cap. The output is then sized once and filled with positioned reads until every byte has
 * arrived.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/asset_file_io.h"

namespace quarrix::client::assets::detail {

namespace {

// Owns one descriptor and closes it on destruction when it is non-negative, so a failed open (-1)
// is never closed. Copying is deleted so that two owners can never close the same descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileReadResult ReadWholeFileShared(const std::filesystem::path& path, std::uint64_t maxBytes,
                                   std::vector<std::uint8_t>& out) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return FileReadResult::CannotOpen;
    struct stat info {};
    // Only a regular file has a size that can be known before reading.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        return FileReadResult::InvalidLength;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) return FileReadResult::InvalidLength;
    // A zero-length file leaves out empty, skips the loop and returns Ok.
    out.assign(static_cast<std::size_t>(size), 0);
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(file.Get(), out.data() + done, static_cast<std::size_t>(size - done), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means the file ended before the size fstat gave, for example because it
        // shrank meanwhile.
        if (got <= 0) return FileReadResult::CannotRead;
        done += static_cast<std::uint64_t>(got);
    }
    return FileReadResult::Ok;
}

}  // namespace quarrix::client::assets::detail
