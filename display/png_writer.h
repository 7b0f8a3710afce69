#pragma once
// WritePng: a frame read back from a backend written as a PNG file (the
// screenshot option, the offline viewer's picture, the bug report's picture).

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quarrix::client {

// Writes width x height pixels, rows top first, each word holding red in its
// low byte, then green, blue and alpha (as Backend::ReadFrame delivers them).
// Missing parent folders are made. The picture is written to a temporary file
// beside the target, which replaces the target only once complete, so a
// failed write leaves an earlier file at the path as it was.
// Throws std::runtime_error: "PNG dimensions do not match pixels" before
// touching any file, the failed step's text ("PNG file failed (HRESULT ...)"),
// or std::filesystem::filesystem_error for a folder that cannot be made.
// On Windows the calling thread must have COM initialised.
void WritePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint32_t>& pixels);

// Sets every pixel's alpha to 255. A frame read back keeps the alpha its draws
// left in the target, which is no transparency of the picture: screenshots are
// made opaque before they are written or summed.
void MakeOpaque(std::vector<std::uint32_t>& pixels);

// The platform halves of WritePng.
namespace png_io {
// Encodes the pixels into a new file at path (replacing what is there).
void EncodePngFile(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint32_t>& pixels);
// Puts from in place of to in one step; throws std::runtime_error.
void MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace png_io

}  // namespace quarrix::client
