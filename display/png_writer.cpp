/*
 * Writes a PNG through a partial file beside the target, moved into place only after encoding
 * succeeds, and makes read-back frames opaque.
 */
#include "display/png_writer.h"

#include <stdexcept>
#include <system_error>

namespace quarrix::client {

void WritePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint32_t>& pixels) {
    // The product is taken in 64 bits so large dimensions cannot wrap into a match.
    if (pixels.size() != std::uint64_t{width} * height) {
        throw std::runtime_error("PNG dimensions do not match pixels");
    }
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());

    std::filesystem::path partial = path;
    partial += ".partial";
    try {
        png_io::EncodePngFile(partial, width, height, pixels);
        png_io::MoveIntoPlace(partial, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

void MakeOpaque(std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t& pixel : pixels) pixel |= 0xFF000000u;
}

}  // namespace quarrix::client
