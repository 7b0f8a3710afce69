/*
 * Recognises Windows device names in path elements and reads whole regular files through
 * RegularFile. IsDeviceName cuts an element at its first dot or colon, drops trailing spaces, and
 * compares the stem case-insensitively with the reserved names or with COM or LPT plus one digit.
 * NamesDevice applies this to every element after the root. Moves hand the handle over and leave
 * the source closed, and both ReadRegularFile overloads share one template that opens, checks the
 * size limit and reads everything from offset 0.
 */
#include "base/regular_file.h"

#include <array>
#include <utility>

namespace quarrix::client {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i]) return false;
    }
    return true;
}

// The superscript digits one, two and three in UTF-8: Windows keeps COM¹ and
// LPT³ as well.
bool IsDeviceDigit(std::string_view text) {
    // Anything else, such as "10" in "com10", is not a device digit.
    if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
    return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
}

// Reads the whole file into a byte vector or a string.
template <typename Buffer>
FileReadResult ReadWholeRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, Buffer& out) {
    RegularFile file;
    if (const FileReadResult opened = file.Open(path); opened != FileReadResult::Ok) return opened;
    // The limit is checked against the size at open, before any allocation; a file that grows
    // afterwards is read only up to that size.
    if (file.Size() > maxBytes) return FileReadResult::InvalidLength;
    out.assign(static_cast<std::size_t>(file.Size()), 0);
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    return file.ReadAt(0, bytes) ? FileReadResult::Ok : FileReadResult::CannotRead;
}

}  // namespace

bool IsDeviceName(std::string_view element) {
    // Windows reads the name before the first dot or colon, without trailing
    // spaces, as the device's name.
    std::string_view stem = element.substr(0, element.find_first_of(".:"));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 7> kNames = {"con",    "prn",     "aux",   "nul",
                                                               "conin$", "conout$", "clock$"};
    for (const std::string_view name : kNames) {
        if (EqualsLower(stem, name)) return true;
    }
    // The size check keeps substr(3) non-empty, so "com" alone is no device, while "COM1 " was
    // trimmed to "COM1" above and matches.
    return stem.size() >= 4 && (EqualsLower(stem.substr(0, 3), "com") || EqualsLower(stem.substr(0, 3), "lpt")) &&
           IsDeviceDigit(stem.substr(3));
}

bool NamesDevice(const std::filesystem::path& path) {
    // relative_path skips the root, so "C:" or "/" is never tested as an element.
    for (const std::filesystem::path& element : path.relative_path()) {
        const std::u8string text = element.u8string();
        if (IsDeviceName(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) return true;
    }
    return false;
}

RegularFile::~RegularFile() {
    Close();
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(std::exchange(other.size_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // A self-move does nothing; otherwise the current file is closed before the other's handle is
    // taken.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool RegularFile::IsOpen() const {
    return handle_ != -1;
}

FileReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                               std::vector<std::uint8_t>& out) {
    return ReadWholeRegularFile(path, maxBytes, out);
}

FileReadResult ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out) {
    return ReadWholeRegularFile(path, maxBytes, out);
}

}  // namespace quarrix::client
