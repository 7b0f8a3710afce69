#pragma once
// Reading files whose paths come from outside data: documents and their links,
// map folders and files a server or a manifest names, replays, drafts, mod
// files, the help texts and the older game's data.
//
// Such a path may name something other than a file on disk. On Windows a path
// element such as "COM1" or "vehicles/lpt9.txt" opens a device, however deep
// in a folder it stands, and reading a serial port or the console waits for
// input that never comes; on Linux a FIFO blocks its reader and a character
// device never ends. Every reader of such paths therefore opens them through
// RegularFile, which refuses these names on both systems (so that data behaves
// the same on both), opens without waiting and reads only a regular disk file,
// and each caller sets a size limit that fits its format.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client {

// True when one path element is a name Windows keeps for a device: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0 to COM9 and LPT0 to LPT9 (also with
// a superscript 1, 2 or 3), in any case, alone or followed by an extension, a
// colon or trailing spaces ("com1.txt", "Nul .log", "LPT9:").
bool IsDeviceName(std::string_view element);
// True when any element of the path (its root aside) is a device name.
bool NamesDevice(const std::filesystem::path& path);

enum class FileReadResult {
    Ok,
    CannotOpen,     // absent, not permitted, or no path the system can open
    NotAFile,       // a device name, a directory, a device, a FIFO or a socket
    InvalidLength,  // larger than the caller's limit
    CannotRead,     // the read failed or the file ended early
};

// One regular file opened for shared reading: others may read and write it
// meanwhile. Move-only; closes on destruction.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens path when it names a regular disk file; never waits for a device
    // or a FIFO's writer. A device name is refused before anything is opened.
    FileReadResult Open(const std::filesystem::path& path);
    bool IsOpen() const;
    // The size when it was opened, in bytes.
    std::uint64_t Size() const { return size_; }
    // Reads exactly out.size() bytes from offset; false when the read fails
    // or the file ends first.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    void Close();

    std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
    std::uint64_t size_ = 0;
};

// The whole regular file at path, at most maxBytes long.
FileReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                               std::vector<std::uint8_t>& out);
// The same bytes as text.
FileReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out);

}  // namespace quarrix::client
