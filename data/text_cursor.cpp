/*
 * Implements TextCursor's stream-like reads and LineReader's line splitting over a string_view
 * that is never copied or changed. Every TextCursor read first skips blanks and then advances
 * position_ only past what it consumed. A failed number read leaves position_ just after the
 * blanks, where the next read starts. Numbers go through std::from_chars, which uses no locale,
 * and the sign handling around it matches what stream extraction accepts.
 */
#include "data/text_cursor.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace quarrix::client::assets {

bool IsTextBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void TextCursor::SkipBlanks() {
    while (position_ < text_.size() && IsTextBlank(text_[position_])) ++position_;
}

bool TextCursor::ReadToken(std::string_view& token) {
    SkipBlanks();
    const std::size_t start = position_;
    while (position_ < text_.size() && !IsTextBlank(text_[position_])) ++position_;
    // When only blanks remained, position_ - start is 0, so the token is empty and the read
    // returns false with position_ at the end.
    token = text_.substr(start, position_ - start);
    return !token.empty();
}

bool TextCursor::ReadChar(char& c) {
    SkipBlanks();
    if (position_ == text_.size()) return false;
    // Exactly one byte is consumed, whatever it is, including a quote or a digit.
    c = text_[position_++];
    return true;
}

bool TextCursor::ReadQuotedText(std::string& text) {
    SkipBlanks();
    if (position_ == text_.size()) return false;
    // A text not starting with a quote is read as a bare token, so a quote inside it, as in ab"c,
    // stays part of the text.
    if (text_[position_] != '"') {
        std::string_view token;
        ReadToken(token);
        text.assign(token);
        return true;
    }
    std::string value;
    // Scanning starts after the opening quote and leaves position_ alone until the closing quote
    // is found; for example, "a\"b" reads as a"b.
    for (std::size_t at = position_ + 1; at < text_.size(); ++at) {
        char c = text_[at];
        if (c == '\\') {
            // A backslash as the last character leaves the quote unclosed, so the loop ends and
            // the read fails below.
            if (++at == text_.size()) break;
            c = text_[at];
        } else if (c == '"') {
            text = std::move(value);
            position_ = at + 1;
            return true;
        }
        value.push_back(c);
    }
    // On an unclosed quote the rest of the text is consumed and text is left as it was.
    position_ = text_.size();
    return false;
}

// Not const: skipping blanks moves position_, so a later read starts past them.
bool TextCursor::AtEnd() {
    SkipBlanks();
    return position_ == text_.size();
}

template <typename T>
bool TextCursor::ReadInteger(T& value) {
    SkipBlanks();
    std::size_t start = position_;
    // from_chars takes a '-' but not a '+'; a sign must be followed by a digit.
    if (start < text_.size() && text_[start] == '+') ++start;
    if (start < text_.size() && text_[start] == '-' && start != position_) return false;
    const char* first = text_.data() + start;
    const char* last = text_.data() + text_.size();
    T parsed{};
    // from_chars stops at the first non-digit, so "12abc" reads 12 and leaves "abc". A value that
    // does not fit, such as 3000000000 for int32, gives result_out_of_range and so false.
    const std::from_chars_result result = std::from_chars(first, last, parsed, 10);
    if (result.ec != std::errc()) return false;
    value = parsed;
    position_ = static_cast<std::size_t>(result.ptr - text_.data());
    return true;
}

bool TextCursor::ReadInt(std::int32_t& value) {
    return ReadInteger(value);
}

bool TextCursor::ReadInt(std::int64_t& value) {
    return ReadInteger(value);
}

namespace {

// Whether the decimal number in [first, last) (digits, an optional point and
// exponent; no sign) is below 1 in magnitude: its leading significant digit
// stands after the decimal point once the exponent is applied. Used to tell an
// underflow from an overflow; the exponent saturates instead of wrapping.
bool BelowOne(const char* first, const char* last) {
    // For "123.4" this ends at 2 (1.234e2); for "0.005", each zero after the point and then the 5
    // lower it to -3 (5e-3). Zeros before the first significant digit and before the point change
    // nothing.
    std::int64_t leading = 0;  // decimal position of the leading digit, 0 for the units
    bool seen_point = false, seen_digit = false;
    const char* p = first;
    for (; p != last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seen_point = true;
        } else if (!seen_digit && *p == '0') {
            if (seen_point) --leading;
        } else if (!seen_digit) {
            seen_digit = true;
            if (seen_point) --leading;
        } else if (!seen_point) {
            ++leading;
        }
    }
    // Digits that are all zeros have no leading digit, so they count as below one.
    if (!seen_digit) return true;
    std::int64_t exponent = 0;
    if (p != last) {
        ++p;
        bool negative_exponent = false;
        if (p != last && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
        // Accumulation stops once the exponent reaches 100000, so a very long exponent cannot
        // overflow the 64-bit sum; anything that large already decides the sign of the result.
        for (; p != last && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
        if (negative_exponent) exponent = -exponent;
    }
    // "1e-400" gives 0 - 400 < 0 (an underflow), while "5e400" gives 400 (an overflow).
    return leading + exponent < 0;
}

}  // namespace

template <typename T>
bool TextCursor::ReadFloating(T& value) {
    SkipBlanks();
    std::size_t start = position_;
    bool negative = false;
    // The sign is taken off here because from_chars accepts '-' but not '+'. It is applied at the
    // end, so "-1e-400" becomes 0 and then -0.0.
    if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) {
        negative = text_[start] == '-';
        ++start;
    }
    // Only decimal forms: a digit, or a point followed by a digit.
    const auto isDigit = [&](std::size_t at) { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; };
    // This rejects "inf", "nan", ".e5" and a doubled sign like "--1". A hexadecimal form like
    // "0x1p3" reads only as 0, since general format stops at the 'x'.
    if (!isDigit(start) && !(start < text_.size() && text_[start] == '.' && isDigit(start + 1))) return false;
    T parsed{};
    const char* first = text_.data() + start;
    const std::from_chars_result result =
        std::from_chars(first, text_.data() + text_.size(), parsed, std::chars_format::general);
    // An out-of-range error does not say which way the value went, so BelowOne looks at exactly
    // the matched characters [first, result.ptr) to tell an underflow from an overflow.
    if (result.ec == std::errc::result_out_of_range && BelowOne(first, result.ptr)) {
        parsed = 0;  // underflow reads as zero, as a stream extraction gives it
    } else if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return false;
    }
    value = negative ? -parsed : parsed;
    // result.ptr points into text_, so the difference is the index just past the number.
    position_ = static_cast<std::size_t>(result.ptr - text_.data());
    return true;
}

bool TextCursor::ReadFloat(float& value) {
    return ReadFloating(value);
}

bool TextCursor::ReadDouble(double& value) {
    return ReadFloating(value);
}

bool LineReader::Next(std::string_view& line) {
    // An empty text gives no line, and a text ending in a line feed stops here after its last
    // line. "a\n\nb" gives "a", "" and "b".
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) {
        line = text_.substr(position_);
        position_ = text_.size();
    } else {
        line = text_.substr(position_, end - position_);
        position_ = end + 1;
    }
    return true;
}

}  // namespace quarrix::client::assets
