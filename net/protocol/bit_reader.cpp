/*
 * Implements the BitReader. Every typed read goes through Read, which walks the span one byte at a
 * time. From each byte it takes the unread bits below the cursor and shifts them into the result.
 * The range checks run before any byte is indexed, so a bad field throws DecodeError without
 * reading past the span. Strings, decimals and quantised values are built on the fixed-width
 * reads, and ExpectEnd closes a message by checking its padding.
 */
#include "net/protocol/bit_reader.h"

#include <cmath>

#include "base/number_text.h"
#include "net/protocol/codec_error.h"
#include "net/protocol/quantizer.h"

namespace quarrix::server::protocol {

namespace {
// Bounds the reserve in ReadString to 4096 bytes, whatever the count field holds.
constexpr std::uint32_t kMaxStringCount = 4096;
}

BitReader::BitReader(std::span<const std::uint8_t> bytes, std::size_t byteOffset) : bytes_(bytes) {
    // Checked before the position is set: RemainingBits subtracts the position from size × 8
    // unsigned, so a start past the end would wrap it to a huge count.
    if (byteOffset > bytes.size()) ThrowDecodeError(CodecText::ReaderOffset);
    position_ = std::uint64_t{byteOffset} * 8;
}

std::uint32_t BitReader::Read(std::uint64_t bitCount) {
    // Both limits are tested before the loop, and the width is 64-bit, so a large request cannot
    // wrap into a small one.
    if (bitCount > 32 || bitCount > RemainingBits()) ThrowDecodeError(CodecText::FieldPastEnd);
    std::uint64_t result = 0;
    while (bitCount > 0) {
        const std::uint32_t byte = bytes_[static_cast<std::size_t>(position_ >> 3)];
        const std::uint32_t available = 8 - static_cast<std::uint32_t>(position_ & 7);
        const std::uint32_t take = bitCount < available ? static_cast<std::uint32_t>(bitCount) : available;
        // Example: at position 5 in byte 0xB1, Read(5) first has available = 3, take = 3, and
        // keeps 0xB1 & 7 = 001. The next pass takes the top two bits of the following byte,
        // shifted in below those three.
        result = (result << take) | ((byte >> (available - take)) & ((1u << take) - 1));
        position_ += take;
        bitCount -= take;
    }
    return static_cast<std::uint32_t>(result);
}

std::uint32_t BitReader::ReadBounded(std::uint32_t limit) {
    // Read as signed so a set top bit comes out negative and is refused: 0xFFFFFFFF reads as -1.
    const std::int32_t value = ReadS32();
    if (value < 0 || static_cast<std::uint32_t>(value) > limit) ThrowDecodeError(CodecText::BoundedCount);
    return static_cast<std::uint32_t>(value);
}

// Example: the field 0x00018000 (98304) gives 1.5, and 0xFFFF0000 (-65536) gives -1.0.
float BitReader::ReadFixed() {
    // Exact in double; one rounding to single precision.
    return static_cast<float>(static_cast<double>(ReadS32()) * (1.0 / 65536.0));
}

std::array<float, 3> BitReader::ReadFixedVector() {
    std::array<float, 3> v{};
    for (float& component : v) component = ReadFixed();
    return v;
}

std::string BitReader::ReadString() {
    const std::uint32_t count = ReadU16();
    // The second test refuses a count longer than the bytes left, so the loop below never throws
    // partway.
    if (count > kMaxStringCount || std::uint64_t{count} * 8 > RemainingBits()) {
        ThrowDecodeError(CodecText::StringLength);
    }
    std::string text;
    text.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char>(ReadU8()));
    // WriteString counts its single terminating zero in the length, and only that last zero is
    // dropped; earlier zero bytes stay in the text.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

double BitReader::ReadDecimal() {
    const std::string text = ReadString();
    const DoubleParse parsed = ParseDoubleC(text);
    // Requiring the whole text to be consumed refuses trailing characters after a valid number,
    // and infinities and NaN are refused even when they parse.
    if (parsed.status != DoubleParse::Status::Ok || parsed.consumed != text.size() || !std::isfinite(parsed.value)) {
        ThrowDecodeError(CodecText::DecimalValue);
    }
    return parsed.value;
}

float BitReader::ReadQuantized(const Quantizer& q) {
    const std::uint64_t prefix = q.max_bits > 0 ? Read(q.prefix_bits) : 0;
    // Widths are summed in 64 bits: a table from the server may hold any
    // prefix, and a wrapped sum would silently read the wrong field.
    const std::uint32_t code = Read(prefix + q.code_bits);
    return Quantizer::Decode(q, prefix, code);
}

std::array<float, 3> BitReader::ReadQuantizedVector(const Quantizer& q, std::array<float, 3>* step) {
    // Unlike ReadQuantized, the prefix is always read, and one prefix sets the width of all three
    // codes.
    const std::uint64_t prefix = Read(q.prefix_bits);
    const std::uint64_t width = prefix + q.code_bits;
    std::array<float, 3> value{};
    std::array<std::uint32_t, 3> codes{};
    for (std::size_t i = 0; i < 3; ++i) {
        codes[i] = Read(width);
        value[i] = Quantizer::Decode(q, prefix, codes[i]);
    }
    if (step != nullptr) {
        // A one-bit code has no steps between its values; its resolution is
        // given as 0 rather than range / 0.
        const double divisor = std::ldexp(1.0, static_cast<int>(width)) - 2.0;
        // Example: a width of 4 gives the divisor 2^4 - 2 = 14, so a range of 28 yields a step of
        // 2 for every non-zero code.
        for (std::size_t i = 0; i < 3; ++i) {
            (*step)[i] = codes[i] == 0 || width <= 1 ? 0.0f : static_cast<float>(q.range / divisor);
        }
    }
    return value;
}

void BitReader::ExpectEnd() {
    const std::uint64_t remaining = RemainingBits();
    // Short-circuit order matters: a tail of 8 or more bits is refused before anything is read.
    // Otherwise Read(remaining) reads under 8 bits, or returns 0 when none are left.
    if (remaining >= 8 || Read(remaining) != 0) ThrowDecodeError(CodecText::PacketTail);
}

}  // namespace quarrix::server::protocol
