#include "base/json_string.h"

namespace quarrix::client {

std::string JsonString(std::string_view text) {
    static const char kHexDigits[] = "0123456789abcdef";
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            literal += "\\u00";
            literal += kHexDigits[byte >> 4];
            literal += kHexDigits[byte & 15];
        } else {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
    }
    literal += '"';
    return literal;
}

}  // namespace quarrix::client
