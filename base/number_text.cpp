/*
 * Locale-free reading and writing of doubles. ParseDoubleC imitates the C conversion's scanning by
 * handling white space, the sign, infinity and NaN itself, and it hands only the digits to
 * std::from_chars. The formatting functions wrap std::to_chars around fixed stack buffers. When
 * the text does not fit, they return an empty string or append nothing.
 */
#include "base/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quarrix {
namespace {

// These are the six characters isspace accepts in the "C" locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is folded to lower case, so every prefix passed here must already be lower
        // case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

DoubleParse ParseDoubleC(std::string_view text) {
    DoubleParse result;
    std::size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::string_view rest = text.substr(pos);
    double magnitude = 0.0;
    std::size_t used = 0;

    if (StartsWithNoCase(rest, "inf")) {
        magnitude = std::numeric_limits<double>::infinity();
        // The longer word is tried first, so "infinity" consumes 8 and "infinite" consumes only
        // its first three letters.
        used = StartsWithNoCase(rest, "infinity") ? 8 : 3;
    } else if (StartsWithNoCase(rest, "nan")) {
        magnitude = std::numeric_limits<double>::quiet_NaN();
        used = 3;
        // "nan(chars)" is one token.
        if (used < rest.size() && rest[used] == '(') {
            std::size_t close = used + 1;
            while (close < rest.size() &&
                   (std::isalnum(static_cast<unsigned char>(rest[close])) || rest[close] == '_')) {
                ++close;
            }
            // Without a closing parenthesis only "nan" is used: "nan(ab" consumes 3.
            if (close < rest.size() && rest[close] == ')') used = close + 1;
        }
    } else {
        const bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
        // The "0x" is stripped because from_chars in hex format takes no prefix.
        std::string_view digits = hex ? rest.substr(2) : rest;
        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        // The sign was taken above and the C conversion allows only that one;
        // std::from_chars would take a '-' of its own ("--5", "0x-1p3").
        const bool secondSign = !digits.empty() && (digits[0] == '-' || digits[0] == '+');
        const auto [end, error] =
            secondSign
                ? std::from_chars_result{first, std::errc::invalid_argument}
                : std::from_chars(first, last, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
        // No digits were read. For "0x", "0xg" or "0x-1" the leading '0' alone is the number, so
        // pos + 1 is consumed. Otherwise the status stays NoConversion with nothing consumed.
        if (end == first) {
            // Bare "0x" with no hexadecimal digits reads as the number 0 followed by "x".
            if (hex) {
                result.status = DoubleParse::Status::Ok;
                result.value = negative ? -0.0 : 0.0;
                result.consumed = pos + 1;
            }
            return result;
        }
        // This is measured from rest rather than digits, so the two prefix characters of a hex
        // number are counted.
        used = static_cast<std::size_t>(end - rest.data());
        if (error == std::errc::result_out_of_range) {
            // On overflow or underflow the value stays 0.0, but consumed still covers the digits
            // read.
            result.status = DoubleParse::Status::OutOfRange;
            result.consumed = pos + used;
            return result;
        }
    }
    result.status = DoubleParse::Status::Ok;
    result.value = negative ? -magnitude : magnitude;
    result.consumed = pos + used;
    return result;
}

std::string FormatDoubleShortest(double value) {
    char buffer[64];
    // Any error from to_chars gives an empty string.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

std::string FormatDoubleGeneral(double value, int significantDigits) {
    // A precision whose text would not fit in 512 bytes gives an empty string.
    char buffer[512];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    return error == std::errc{} ? std::string(buffer, end) : std::string();
}

void AppendDoubleFixed(std::string& out, double value, int decimals) {
    // 308 digits before the point at most, then the decimals.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Nothing is appended when the text does not fit, for example with decimals beyond the
    // documented range.
    if (error == std::errc{}) out.append(buffer, end);
}

}  // namespace quarrix
