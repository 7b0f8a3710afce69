// The native twin of the Windows profile reader, for UTF-8 files.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "base/profile_text.h"
#include "base/utf.h"

namespace quarrix {
namespace {

std::string Trim(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

bool EqualNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

std::u16string ReadProfileText(const std::filesystem::path& path, const char* section, const char* key,
                               std::size_t bufferUnits) {
    std::ifstream file(path);
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            inSection = close != std::string::npos && EqualNoCase(Trim(trimmed.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (!EqualNoCase(Trim(trimmed.substr(0, equals)), key)) continue;
        std::string value = Trim(trimmed.substr(equals + 1));
        // Quoted values lose their quotes, as the Windows reader does.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        std::u16string text = Utf8ToUtf16Lossy(value);
        if (bufferUnits > 0 && text.size() > bufferUnits - 1) text.resize(bufferUnits - 1);
        return text;
    }
    return {};
}

}  // namespace quarrix
