#pragma once
// CRC-32 as ZIP and zlib use it (ISO-HDLC: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final complement). It checks archive entries and
// identifies the source file of a bitmap.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quarrix::client::assets {

// zlib's crc32 (statically linked into the Windows executable): its tables are
// built at compile time, so it is safe from any thread at any time, static
// initialisation included.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return Crc32(bytes.data(), bytes.size());
}

// Lower-case hexadecimal without leading zeros, as the names of the movement
// tables' parameter set and of collision shapes carry a CRC.
std::string Crc32Text(std::uint32_t crc);

}  // namespace quarrix::client::assets
