#pragma once
// Lower-case hexadecimal text: digests, JSON \u escapes, error codes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarrix {

inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

// Appends the byte's two digits, high nibble first.
inline void AppendHexByte(std::string& text, std::uint8_t byte) {
    text += kLowerHexDigits[byte >> 4];
    text += kLowerHexDigits[byte & 0x0F];
}

// Two digits per byte, in order.
std::string HexLower(std::span<const std::uint8_t> bytes);

// Eight digits, most significant first ("0000abcd").
std::string HexLower32(std::uint32_t value);

}  // namespace quarrix
