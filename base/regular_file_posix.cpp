/*
 * Opens and reads regular files on POSIX. Open refuses device names, opens read-only without
 * blocking, and keeps the descriptor only when fstat reports a regular file. ReadAt loops over
 * pread until the span is full.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/regular_file.h"

namespace quarrix::client {

FileReadResult RegularFile::Open(const std::filesystem::path& path) {
    Close();
    if (NamesDevice(path)) return FileReadResult::NotAFile;
    // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file
    // reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return FileReadResult::CannotOpen;
    struct stat info {};
    // Anything but a regular file, such as a FIFO, a directory or a character device, is closed
    // and reported as NotAFile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return FileReadResult::NotAFile;
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return FileReadResult::Ok;
}

void RegularFile::Close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
}

bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (handle_ == -1) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // An interrupted read is retried, while zero bytes means the file ended early; for
        // example, asking 10 bytes of a file now 6 long gets 6 and then 0.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace quarrix::client
