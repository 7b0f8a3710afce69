#include "data/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace quarrix::client::assets {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // zlib counts in uInt (32 bits); a larger buffer goes through in pieces.
    constexpr std::size_t kMaxPiece = 1u << 30;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const std::size_t piece = std::min(size, kMaxPiece);
        crc = crc32(crc, data, static_cast<uInt>(piece));
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string Crc32Text(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(crc));
    return text;
}

}  // namespace quarrix::client::assets
