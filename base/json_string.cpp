/*
 * Both JSON quoting functions run one shared loop and differ only in whether line feed, carriage
 * return and tab get letter escapes.
 */
#include "base/json_string.h"

#include "base/hex_text.h"

namespace quarrix::client {
namespace {

std::string QuoteJsonText(std::string_view text, bool letterEscapes) {
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (letterEscapes && (c == '\n' || c == '\r' || c == '\t')) {
            literal += '\\';
            literal += c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (byte < 32) {
            literal += "\\u00";
            AppendHexByte(literal, byte);
        } else {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
    }
    literal += '"';
    return literal;
}

}  // namespace

std::string JsonString(std::string_view text) {
    return QuoteJsonText(text, false);
}

std::string JsonQuote(std::string_view text) {
    return QuoteJsonText(text, true);
}

}  // namespace quarrix::client
