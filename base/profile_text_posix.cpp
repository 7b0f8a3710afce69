// The native twin of the Windows profile reader, reading files by the same
// rules: a UTF-16 file (little- or big-endian, by its byte-order mark), a UTF-8
// file with or without its mark (the twin's stand-in for the ANSI code page),
// lines ended by CR, LF or both, and only the first section of a name
// consulted.
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/profile_text.h"
#include "base/utf.h"

namespace quarrix {
namespace {

std::u16string DecodeProfileFile(const std::string& bytes) {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool littleEndian = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool bigEndian = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    if (littleEndian || bigEndian) {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned high = littleEndian ? byte(i + 1) : byte(i);
            const unsigned low = littleEndian ? byte(i) : byte(i + 1);
            text += static_cast<char16_t>(high << 8 | low);
        }
        return text;
    }
    std::string_view utf8(bytes);
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    return Utf8ToUtf16Lossy(utf8);
}

bool IsProfileSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x1A;
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Names are ASCII; letters match in either case.
bool EqualNoCase(std::u16string_view text, std::string_view name) {
    if (text.size() != name.size()) return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

}  // namespace

std::u16string ReadProfileText(const std::filesystem::path& path, const char* section, const char* key,
                               std::size_t bufferUnits) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::u16string text = DecodeProfileFile(bytes);
    const std::u16string_view all(text);

    if (bufferUnits == 0) return {};
    bool inSection = false;
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = all.find_first_of(u"\r\n", begin);
        if (end == std::u16string_view::npos) end = all.size();
        const std::u16string_view line = Trim(all.substr(begin, end - begin));
        begin = end + 1;
        if (line.empty()) continue;
        if (line.front() == u'[') {
            const std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos) {
                // Only the first section of the name counts: a later one is never read.
                if (inSection) break;
                inSection = EqualNoCase(Trim(line.substr(1, close - 1)), section);
                continue;
            }
        }
        if (!inSection) continue;
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos || !EqualNoCase(Trim(line.substr(0, equals)), key)) continue;
        std::u16string_view value = Trim(line.substr(equals + 1));
        // A pair of matching quotes around the value is dropped.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (value.size() > bufferUnits - 1) value = value.substr(0, bufferUnits - 1);
        return std::u16string(value);
    }
    return {};
}

}  // namespace quarrix
