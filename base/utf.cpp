/*
 * Converts between UTF-8 and UTF-16 one code point at a time. A decoder reads one UTF-8 sequence
 * and rejects anything malformed, and two encoders append one code point in either form. The
 * strict entry points stop at the first bad input, and the lossy ones put U+FFFD in its place and
 * go on. UTF-16 input is paired into code points before encoding, so a surrogate pair becomes one
 * four-byte UTF-8 sequence.
 */
#include "base/utf.h"

namespace quarrix {
namespace {

// Picks the byte count by range; e.g. U+00E9 (0xE9) gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Above U+FFFF it subtracts 0x10000 and splits the remaining 20 bits; e.g. U+1F600 becomes 0xD83D,
// 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point at text[i]; returns its length, or 0 when malformed.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    // Checks that the whole sequence fits before reading its continuation bytes, so a lead byte
    // near the end is rejected rather than read past.
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, under its minimum 0x80), values past U+10FFFF
    // and encoded surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Converts into `out`; an unpaired surrogate fails the whole text (strict) or
// becomes U+FFFD.
// The whole length is reserved first, so the text never moves while it grows
// and leaves no copy behind in freed memory (it may be a password).
bool ConvertUtf16ToUtf8(std::u16string_view text, bool strict, std::string& out) {
    out.clear();
    size_t length = 0;
    for (const char16_t unit : text) {
        // At most: a surrogate pair's 4 bytes are under its two halves' 6.
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    out.reserve(length);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses the pairing: 0xD83D, 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // On a strict failure, out keeps the text converted up to this point.
            if (strict) return false;
            unit = 0xFFFD;
        }
        AppendUtf8(out, unit);
    }
    return true;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    if (!ConvertUtf16ToUtf8(text, true, out)) return std::nullopt;
    return out;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) { return ConvertUtf16ToUtf8(text, true, out); }

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    ConvertUtf16ToUtf8(text, false, out);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so the input size is
    // always enough room.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) return std::nullopt;
        AppendUtf16(out, cp);
        i += length;
    }
    return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            out.push_back(u'\uFFFD');
            // Skips one byte, not a whole sequence, so E2 82 followed by 'A' gives two U+FFFD and
            // then 'A'.
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += length;
        }
    }
    return out;
}

}  // namespace quarrix
