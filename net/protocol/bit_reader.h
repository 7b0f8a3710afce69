#pragma once
// Reads the bit fields of a game message, most significant bit first with no
// alignment between fields. Bits are numbered from bit 7 of the first byte:
//
//   byte 0            byte 1
//   7 6 5 4 3 2 1 0   7 6 5 4 3 2 1 0
//   a a a a a b b b   b b c c c c c c    Read(5) = a, Read(5) = b, Read(6) = c
//
// Every malformed field throws DecodeError; the reader's position is then
// meaningless and the message is abandoned. The reader never owns the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quarrix::server::protocol {

struct Quantizer;

class BitReader {
public:
    // Starts at byteOffset; an offset past the end throws (equal to the size
    // gives an empty reader).
    explicit BitReader(std::span<const std::uint8_t> bytes, std::size_t byteOffset = 0);

    // Up to 32 bits as an unsigned number; Read(0) is 0. A width above 32 or
    // beyond the end throws.
    std::uint32_t Read(std::uint64_t bitCount);
    std::uint64_t RemainingBits() const { return bytes_.size() * 8 - position_; }

    std::uint8_t ReadU8() { return static_cast<std::uint8_t>(Read(8)); }
    std::uint16_t ReadU16() { return static_cast<std::uint16_t>(Read(16)); }
    std::uint32_t ReadU32() { return Read(32); }
    std::int16_t ReadS16() { return static_cast<std::int16_t>(Read(16)); }
    std::int32_t ReadS32() { return static_cast<std::int32_t>(Read(32)); }
    // An 8-bit field taken as a boolean (not 0 = true).
    bool ReadFlag() { return Read(8) != 0; }

    // A 32-bit count taken as signed that must lie in 0..limit.
    std::uint32_t ReadBounded(std::uint32_t limit);

    // 16.16 fixed point: a signed 32-bit field times 2^-16.
    float ReadFixed();
    std::array<float, 3> ReadFixedVector();

    // A 16-bit count c (at most 4096), then c bytes kept as they are; one
    // trailing zero byte, if present, is dropped.
    std::string ReadString();
    // A string holding a whole finite number in C-locale notation.
    double ReadDecimal();

    float ReadQuantized(const Quantizer& q);
    // One prefix (read even when q has no max_bits), then three codes x, y, z of
    // prefix + code_bits bits. When step is given it receives each component's
    // resolution (0 where the code is 0 or the code is a single bit).
    std::array<float, 3> ReadQuantizedVector(const Quantizer& q, std::array<float, 3>* step = nullptr);

    // After a message: fewer than 8 bits may remain, and they must be zero.
    void ExpectEnd();

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;  // in bits from the first byte
};

}  // namespace quarrix::server::protocol
