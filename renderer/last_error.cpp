#include "renderer/last_error.h"

#include "base/hex_text.h"

namespace ge::renderer {

std::string FormatFailure(std::string_view step, std::uint32_t code) {
    std::string text(step);
    text += " (0x";
    text += quarrix::HexLower32(code);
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
