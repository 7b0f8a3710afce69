/*
 * Reads whole asset files under a size cap, turning each failed read into a runtime_error that
 * names the path, and converts paths to and from UTF-8 text. ReadTrackedFile builds and records a
 * normalized path, then hands it to ReadAssetFile; ValidateAssetName checks names before they join
 * a folder.
 */
#include "data/asset_file.h"

#include <algorithm>
#include <stdexcept>

#include "base/regular_file.h"

namespace quarrix::client::assets {

void ThrowAssetError(const std::string& message) {
    throw std::runtime_error(message);
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

Bytes ReadAssetFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    Bytes bytes;
    // std::min lets a caller only lower the 512 MiB cap. Each failing case throws because
    // ThrowAssetError never returns; CannotRead and any unlisted result reach the throw after the
    // switch.
    switch (ReadRegularFile(path, std::min(maxBytes, kMaxAssetFileBytes), bytes)) {
        case FileReadResult::Ok:
            return bytes;
        case FileReadResult::CannotOpen:
        case FileReadResult::NotAFile:
            ThrowAssetError("Cannot open asset: " + PathToUtf8(path));
        case FileReadResult::InvalidLength:
            ThrowAssetError("Invalid asset length: " + PathToUtf8(path));
        case FileReadResult::CannotRead:
            break;
    }
    ThrowAssetError("Cannot read asset: " + PathToUtf8(path));
}

Bytes ReadTrackedFile(const std::filesystem::path& folder, std::string_view name,
                      std::vector<std::filesystem::path>& openedFiles, std::uint64_t maxBytes) {
    // Normalizing first means names such as "maps/../x.pal" and "x.pal" are listed as the same
    // absolute path.
    std::filesystem::path path = std::filesystem::absolute(folder / PathFromUtf8(name)).lexically_normal();
    openedFiles.push_back(path);
    return ReadAssetFile(path, maxBytes);
}

std::string BytesToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void ValidateAssetName(std::string_view name) {
    // Only the exact names "." and ".." are refused, so "..x" passes while "a/b" or "c:x" throw.
    const bool valid = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == name.npos;
    if (!valid) ThrowAssetError("Expected a single asset name: " + std::string(name));
}

}  // namespace quarrix::client::assets
