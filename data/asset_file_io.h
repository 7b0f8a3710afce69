#pragma once
// The operating-system half of ReadAssetFile: one implementation per platform
// (asset_file_io_posix.cpp, asset_file_io_win32.cpp).

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quarrix::client::assets::detail {

enum class FileReadResult { Ok, CannotOpen, InvalidLength, CannotRead };

// Opens path for shared reading (others may read and write it meanwhile), takes
// its size, refuses sizes above maxBytes or sizes that cannot be known, and
// reads it whole into out (resized to the file size).
FileReadResult ReadWholeFileShared(const std::filesystem::path& path, std::uint64_t maxBytes,
                                   std::vector<std::uint8_t>& out);

}  // namespace quarrix::client::assets::detail
