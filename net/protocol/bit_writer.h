#pragma once
// Writes the bit fields of a game message: most significant bit first, no
// alignment between fields.
//
//   Write(0b10110, 5); Write(0b001, 3)  ->  1011 0001  = 0xB1
//   Write(0b101, 3); Finish()           ->  1010 0000  = 0xA0 (zero-filled)

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarrix::server::protocol {

class BitWriter {
public:
    // Appends the low bitCount bits of value, most significant first; negative
    // numbers go in as their two's-complement bits. More than 32 bits throws
    // std::invalid_argument.
    void Write(std::uint32_t value, std::uint32_t bitCount);

    // A 16.16 fixed-point field: x × 65536 rounded to nearest (ties to even).
    // Outside the signed 32-bit range (or NaN) throws std::overflow_error.
    void WriteFixed(double x);

    // A 16-bit count (length + 1), the bytes, then a terminating zero byte.
    // Bytes of 0x80 and above go out as '?': the server reads ASCII only.
    // More than 4095 bytes throws std::length_error.
    void WriteString(std::string_view text);

    // Makes room for this many bytes in all, so that writing up to them never
    // moves the bytes (and leaves no stray copy of a secret behind).
    void Reserve(std::size_t byteCount) { bytes_.reserve(byteCount); }

    // Appends the partial byte, if any, and hands the bytes over; the writer is
    // empty afterwards.
    std::vector<std::uint8_t> Finish();

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t partial_ = 0;      // pending bits, right-aligned
    std::uint32_t pendingBits_ = 0;  // 0..7
};

// A game packet: the opcode byte followed by the writer's finished bytes.
std::vector<std::uint8_t> MakePacket(std::uint8_t opcode, BitWriter& writer);

}  // namespace quarrix::server::protocol
