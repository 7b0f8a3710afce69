#pragma once
// Whole-file reading for the older game's data, and the checks and error
// helpers that every reader of that data shares.
//
// Every reader of the older data reports failures as std::runtime_error with a
// fixed English text (ThrowAssetError). Files come from the player's data
// folder and from downloaded maps, so sizes are checked before anything is
// allocated and names are checked before they become paths.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client::assets {

using Bytes = std::vector<std::uint8_t>;

// The largest asset file read into memory: 512 MiB, exactly that many allowed.
inline constexpr std::uint64_t kMaxAssetFileBytes = 0x20000000;

[[noreturn]] void ThrowAssetError(const std::string& message);

// The path as UTF-8 text, for messages.
std::string PathToUtf8(const std::filesystem::path& path);
// A path from UTF-8 text (never through the Windows ANSI code page).
std::filesystem::path PathFromUtf8(std::string_view text);

// The whole file, read while other processes may still read and write it.
// Throws "Cannot open asset: ", "Invalid asset length: " (over maxBytes, at
// most 512 MiB, or a size that cannot be known) or "Cannot read asset: "
// followed by the path.
Bytes ReadAssetFile(const std::filesystem::path& path, std::uint64_t maxBytes = kMaxAssetFileBytes);

// Reads folder/name (name: a plain name or a relative path, UTF-8) after
// appending its absolute, lexically normal form to openedFiles; a file that
// then fails to open stays listed.
Bytes ReadTrackedFile(const std::filesystem::path& folder, std::string_view name,
                      std::vector<std::filesystem::path>& openedFiles, std::uint64_t maxBytes = kMaxAssetFileBytes);

// The same bytes as text, for the text parsers.
std::string BytesToString(const Bytes& bytes);

// Returns normally when name denotes one asset inside a folder or archive:
// not empty, not "." or "..", and without '/', '\\' or ':'. Otherwise throws
// "Expected a single asset name: " + name.
void ValidateAssetName(std::string_view name);

}  // namespace quarrix::client::assets
