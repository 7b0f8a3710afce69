#pragma once
// Whole-file reads and writes of the map editor and its name rule. Files are
// read and written byte for byte (no line-end translation); paths in messages
// are the platform's narrow form.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrix::client {

inline constexpr std::size_t kMaxDraftNameLength = 40;

// 1 to 40 characters, each a letter A-Z or a-z, a digit, '-' or '_'. Draft
// names and map names must pass it.
bool IsValidDraftName(std::string_view name);

// The largest file the editor reads whole, a land excepted: 64 MiB, twice the
// largest of the other map files (the static geometry).
inline constexpr std::uint64_t kMaxDraftFileBytes = 64u << 20;

// The regular file's bytes (at most maxBytes); throws std::runtime_error
// "Cannot read <path>" when it cannot be opened or read, is larger, or is no
// regular file (a device name among the path's elements included).
std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes = kMaxDraftFileBytes);

// Creates or truncates the file and writes the bytes; throws
// std::runtime_error "Cannot save <path>" when opening, writing or closing
// fails.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quarrix::client
