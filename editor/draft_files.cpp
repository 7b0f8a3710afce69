/*
 * Checks draft names and reads or writes whole files, turning every failure into a
 * std::runtime_error that names the path.
 */
#include "editor/draft_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/regular_file.h"

namespace quarrix::client {

bool IsValidDraftName(std::string_view name) {
    // An empty name or one of 41 or more characters fails; the tests use plain ASCII ranges, so
    // the current locale does not affect them.
    if (name.empty() || name.size() > kMaxDraftNameLength) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    std::string bytes;
    // Every result other than Ok, including a file that is too large, gives the same message.
    if (ReadRegularFile(path, maxBytes, bytes) != FileReadResult::Ok) {
        throw std::runtime_error("Cannot read " + path.string());
    }
    return bytes;
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot save " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing explicitly and checking again catches a failed final flush, which the destructor
    // would not report.
    out.close();
    if (!out) throw std::runtime_error("Cannot save " + path.string());
}

}  // namespace quarrix::client
