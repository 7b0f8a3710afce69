/*
 * Text checks and conversions for the update feed: strict lower-case hex, bounded decimals, name
 * and path validation, line and field splitting, and ASCII case and width conversion. The
 * validators reject rather than repair, so callers only branch on true or false.
 */
#include "update/feed_text.h"

#include <array>
#include <set>

namespace ge::update {
namespace {

// Upper-case hex digits are rejected, so every accepted digest or key is written in lower case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Built once on first use: con, prn, aux, nul, com1 to com9 and lpt1 to lpt9, 22 names in all.
const std::set<std::string>& ReservedDeviceNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> set = {"con", "prn", "aux", "nul"};
        for (char digit = '1'; digit <= '9'; ++digit) {
            set.insert(std::string("com") + digit);
            set.insert(std::string("lpt") + digit);
        }
        return set;
    }();
    return names;
}

}  // namespace

std::wstring TrimWide(std::wstring_view text) {
    constexpr std::wstring_view kSpace = L" \t\r\n";
    const std::size_t begin = text.find_first_not_of(kSpace);
    if (begin == std::wstring_view::npos) return {};
    const std::size_t end = text.find_last_not_of(kSpace);
    return std::wstring(text.substr(begin, end - begin + 1));
}

bool DecodeHex(std::string_view text, std::size_t byteCount, std::vector<std::uint8_t>* out) {
    // The length must be exactly two digits per byte; out is written only on success, and a null
    // out just validates.
    if (text.size() != byteCount * 2) return false;
    std::vector<std::uint8_t> bytes(byteCount);
    for (std::size_t i = 0; i < byteCount; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (out != nullptr) *out = std::move(bytes);
    return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t& value) {
    // At most 19 digits keeps the value below 10^19, under the uint64 maximum, so it cannot
    // overflow; leading zeros are allowed and value is left untouched on failure.
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = result;
    return true;
}

bool IsSimpleName(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool IsPlainText(std::string_view text, std::size_t limit) {
    if (text.size() > limit) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL fail; bytes from 128 up pass, and an empty text is valid.
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

bool IsSafeNameSegment(std::string_view segment) {
    if (segment.empty() || segment.size() > 128) return false;
    if (segment.back() == '.' || segment.back() == ' ') return false;
    // Requiring a letter or digit first rules out "." and ".." segments and leading spaces or
    // dots.
    if (!IsAsciiLetterOrDigit(segment.front())) return false;
    for (const char c : segment) {
        if (!IsAsciiLetterOrDigit(c) && c != ' ' && c != '-' && c != '.' && c != '_') return false;
    }
    // The stem before the first dot is compared in lower case, so "Con.txt" and "LPT1" fail while
    // "console" passes.
    const std::string stem = LowerAscii(segment.substr(0, segment.find('.')));
    return ReservedDeviceNames().count(stem) == 0;
}

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.size() > 400) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty segment fails, so leading, trailing or doubled slashes reject the path;
        // backslashes and colons fail the character check.
        if (!IsSafeNameSegment(segment)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A final line feed adds no empty line: "a\n\nb\n" gives "a", "", "b", and empty text
        // gives no lines.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = next;
    }
    return lines;
}

bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string>& fields, std::string& rest) {
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t space = line.find(' ', start);
        // Each field must be non-empty, so a doubled space between fields fails, while spaces
        // after the last field stay in the rest: "product  x" yields rest " x".
        if (space == std::string_view::npos || space == start) return false;
        found.emplace_back(line.substr(start, space - start));
        start = space + 1;
    }
    fields = std::move(found);
    rest = std::string(line.substr(start));
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::wstring WidenAscii(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Each byte maps to the code unit of equal value, so bytes 128 to 255 become U+0080 to U+00FF.
    for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

}  // namespace ge::update
