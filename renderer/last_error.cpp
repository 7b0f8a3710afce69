#include "renderer/last_error.h"

namespace ge::renderer {

std::string FormatFailure(std::string_view step, std::uint32_t code) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(step);
    text += " (0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 0xFu];
    text += ')';
    return text;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    std::size_t length = max_bytes;
    // Step back over continuation bytes so that the cut lands before the lead
    // byte of a sequence that would not fit whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
    return length;
}

}  // namespace ge::renderer
