#include <algorithm>

#include "base/regular_file.h"
#include "base/windows_win32.h"

namespace quarrix::client {

namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

FileReadResult RegularFile::Open(const std::filesystem::path& path) {
    Close();
    // Opening a device name already waits on the device (a serial port for
    // its line), so the name is refused before CreateFileW sees it.
    if (NamesDevice(path)) return FileReadResult::NotAFile;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened this way; it is no file either.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return folder ? FileReadResult::NotAFile : FileReadResult::CannotOpen;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER length{};
    // A pipe or a console reached some other way is no disk file.
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(file, &length) ||
        length.QuadPart < 0) {
        ::CloseHandle(file);
        return FileReadResult::NotAFile;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(length.QuadPart);
    return FileReadResult::Ok;
}

void RegularFile::Close() {
    if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    size_ = 0;
}

bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (handle_ == -1) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle_), out.data() + done, want, &got, &position) || got == 0) return false;
        done += got;
    }
    return true;
}

}  // namespace quarrix::client
