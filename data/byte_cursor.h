#pragma once
// A bounds-checked little-endian reader over a byte vector. Every binary reader
// of the older data reads through it, so a short file always fails with the one
// message "Truncated binary asset at byte N", N being the position of the byte
// that was wanted.

#include <cstdint>
#include <string>

#include "data/asset_file.h"

namespace quarrix::client::assets {

class ByteCursor {
public:
    explicit ByteCursor(const Bytes& bytes, std::uint64_t position = 0) : bytes_(bytes), position_(position) {}

    std::uint8_t ReadU8();
    // Multi-byte values are assembled byte by byte, least significant first, so
    // a value cut off by the end of the data reports the first missing byte.
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

    // Checks that count bytes remain from the position, without moving it;
    // reports the position itself when they do not.
    void Require(std::uint64_t count) const;
    // Require, then move past count bytes.
    void Skip(std::uint64_t count);
    // count bytes as text (Require first).
    std::string ReadString(std::uint64_t count);
    // The bytes up to the next zero byte; the position ends after the zero. A
    // missing terminator reports the size of the data.
    std::string ReadCString();

    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
    const Bytes& Data() const { return bytes_; }

private:
    const Bytes& bytes_;
    std::uint64_t position_;
};

std::uint16_t ReadU16At(const Bytes& bytes, std::uint64_t offset);
std::uint32_t ReadU32At(const Bytes& bytes, std::uint64_t offset);

// "Truncated binary asset at byte " + position.
[[noreturn]] void ThrowTruncatedAsset(std::uint64_t position);

}  // namespace quarrix::client::assets
