/*
 * Reads a whole file on Windows through a handle owned by a RAII wrapper. The file is opened with
 * read and write sharing, sized with GetFileSizeEx and checked against the cap. It is then read
 * into a buffer sized once, in chunks of at most 1 GiB, until every byte has arrived.
 */
#include <algorithm>

#include "base/windows_win32.h"
#include "data/asset_file_io.h"

namespace quarrix::client::assets::detail {

namespace {

// Owns one handle and closes it on destruction unless it is INVALID_HANDLE_VALUE, which
// CreateFileW returns on failure. Copying is deleted so that a handle is closed once.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

FileReadResult ReadWholeFileShared(const std::filesystem::path& path, std::uint64_t maxBytes,
                                   std::vector<std::uint8_t>& out) {
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return FileReadResult::CannotOpen;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file.Get(), &length) || length.QuadPart < 0) return FileReadResult::InvalidLength;
    const auto size = static_cast<std::uint64_t>(length.QuadPart);
    if (size > maxBytes) return FileReadResult::InvalidLength;
    out.assign(static_cast<std::size_t>(size), 0);
    std::uint64_t done = 0;
    while (done < size) {
        // ReadFile takes a DWORD count, so each request is capped at 2^30 bytes; a 3 GiB file
        // takes three reads. Reads advance the handle's file pointer from 0, so no offset is
        // passed.
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(size - done, 1u << 30));
        DWORD got = 0;
        // A successful read of 0 bytes means end of file came before the size taken earlier, and
        // is reported as CannotRead rather than looping forever.
        if (!::ReadFile(file.Get(), out.data() + done, want, &got, nullptr) || got == 0) {
            return FileReadResult::CannotRead;
        }
        done += got;
    }
    return FileReadResult::Ok;
}

}  // namespace quarrix::client::assets::detail
