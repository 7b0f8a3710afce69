/*
 * Lower-case hexadecimal text for byte spans and for 32-bit values, each byte written as two
 * digits by AppendHexByte.
 */
#include "base/hex_text.h"

namespace quarrix {

std::string HexLower(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Two characters per byte, reserved up front so the loop never reallocates.
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) AppendHexByte(text, byte);
    return text;
}

std::string HexLower32(std::uint32_t value) {
    // The bytes are laid out most significant first, so 0xABCD becomes "0000abcd".
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return HexLower(bytes);
}

}  // namespace quarrix
