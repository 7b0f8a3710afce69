#pragma once
// A reader over one line of the older game's text files (and of the map
// geometry text), with the extraction rules of a C++ input stream in the
// classic locale: white space (blank, tab, line feed, carriage return,
// vertical tab, form feed) is skipped before each value, a number is the
// longest prefix that reads as one, and whatever follows it is left for the
// next read. Nothing depends on the process locale.
//
// Reads return false instead of throwing; each file's reader turns that into
// its own fixed message.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrix::client::assets {

bool IsTextBlank(char c);

class TextCursor {
public:
    explicit TextCursor(std::string_view text) : text_(text) {}

    // The next run of non-blank characters.
    bool ReadToken(std::string_view& token);
    // The next non-blank character.
    bool ReadChar(char& c);
    // An optional '+' or '-' and decimal digits; false when there are none or
    // the value does not fit.
    bool ReadInt(std::int32_t& value);
    bool ReadInt(std::int64_t& value);
    // An optional sign, then a decimal number with '.' as the decimal point
    // and an optional exponent, correctly rounded. No "inf", "nan" or
    // hexadecimal forms. A value too small for the type reads as 0 of its
    // sign, as a stream extraction gives it; false for one too large.
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    // A double-quoted text in which a backslash takes the next character as it
    // is, or else a bare token (the rules of std::quoted). False when nothing
    // is left or a quote is not closed.
    bool ReadQuotedText(std::string& text);
    // Whether only blanks remain.
    bool AtEnd();
    // The text after the current position.
    std::string_view Rest() const { return text_.substr(position_); }

private:
    void SkipBlanks();
    template <typename T>
    bool ReadInteger(T& value);
    template <typename T>
    bool ReadFloating(T& value);

    std::string_view text_;
    std::size_t position_ = 0;
};

// Splits text at line feeds as a line-by-line stream read does: a final line
// without a line feed still counts, a text ending in a line feed has no empty
// line after it. The carriage return of a CRLF end stays in the line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line);

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace quarrix::client::assets
