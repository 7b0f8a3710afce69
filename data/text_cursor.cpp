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
    token = text_.substr(start, position_ - start);
    return !token.empty();
}

bool TextCursor::ReadChar(char& c) {
    SkipBlanks();
    if (position_ == text_.size()) return false;
    c = text_[position_++];
    return true;
}

bool TextCursor::ReadQuotedText(std::string& text) {
    SkipBlanks();
    if (position_ == text_.size()) return false;
    if (text_[position_] != '"') {
        std::string_view token;
        ReadToken(token);
        text.assign(token);
        return true;
    }
    std::string value;
    for (std::size_t at = position_ + 1; at < text_.size(); ++at) {
        char c = text_[at];
        if (c == '\\') {
            if (++at == text_.size()) break;
            c = text_[at];
        } else if (c == '"') {
            text = std::move(value);
            position_ = at + 1;
            return true;
        }
        value.push_back(c);
    }
    position_ = text_.size();
    return false;
}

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

template <typename T>
bool TextCursor::ReadFloating(T& value) {
    SkipBlanks();
    std::size_t start = position_;
    bool negative = false;
    if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) {
        negative = text_[start] == '-';
        ++start;
    }
    // Only decimal forms: a digit, or a point followed by a digit.
    const auto isDigit = [&](std::size_t at) { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; };
    if (!isDigit(start) && !(start < text_.size() && text_[start] == '.' && isDigit(start + 1))) return false;
    T parsed{};
    const std::from_chars_result result =
        std::from_chars(text_.data() + start, text_.data() + text_.size(), parsed, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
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
