// The native twin of the WIC encoder: a plain PNG (8-bit RGBA, no filtering,
// one zlib stream) written with zlib.
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "display/png_writer.h"

namespace quarrix::client::png_io {
namespace {

// PNG stores chunk lengths and sizes most significant byte first.
void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFFu);
}

// Each chunk is length, type, data and a CRC; the CRC covers type and data but not the length.
void PutChunk(std::string& out, const char type[4], const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

void EncodePngFile(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   const std::vector<std::uint32_t>& pixels) {
    std::string raw;
    // Each row is one filter byte plus four bytes per pixel: width 2 and height 3 give 27 bytes.
    raw.reserve((std::size_t{width} * 4 + 1) * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        raw += '\0';  // filter: none
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::uint32_t pixel = pixels[std::size_t{row} * width + column];
            // Low byte first writes red, green, blue, alpha, the RGBA order the header declares.
            for (int shift = 0; shift < 32; shift += 8) raw += static_cast<char>((pixel >> shift) & 0xFFu);
        }
    }
    // compressBound leaves room for the worst case, and compress2 writes the actual length back
    // into packed_size for the resize.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
        throw std::runtime_error("PNG pixels failed");
    }
    packed.resize(packed_size);

    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    // Brace initialisation keeps the zero bytes, where a string literal would end at the first.
    header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter method, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    // Both open and close are checked; close flushes, so a failed write shows at the second check.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) throw std::runtime_error("PNG file failed");
    stream.write(file.data(), static_cast<std::streamsize>(file.size()));
    stream.close();
    if (!stream) throw std::runtime_error("PNG file failed");
}

void MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // On POSIX systems rename replaces an existing target in one step.
    std::filesystem::rename(from, to, error);
    if (error) throw std::runtime_error("PNG replace failed (" + error.message() + ")");
}

}  // namespace quarrix::client::png_io
