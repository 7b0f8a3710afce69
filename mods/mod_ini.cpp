/*
 * Turns the mod host's INI text into byte-ordered maps of sections to keys to values, and reads
 * that text from a file under a 64 KiB cap. ReadModIni settles whether an optional file exists,
 * reads the bytes with ReadRegularFile and passes them as a view to ParseModIni. ParseModIni cuts
 * the text into lines, trims each with TrimIniText and fills the current section. Every failure is
 * a std::runtime_error; FailAtLine builds the ones that carry a line number.
 */
#include "mods/mod_ini.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/regular_file.h"
#include "data/asset_file.h"

namespace quarrix::client {
namespace {

[[noreturn]] void FailAtLine(const char* text, std::size_t line) {
    throw std::runtime_error(text + std::to_string(line));
}

}  // namespace

std::string_view TrimIniText(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    // A text made only of blanks, such as " \r", has no first non-blank byte and gives an empty
    // view.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

IniSections ParseModIni(std::string_view text) {
    if (text.size() > kModIniLimitBytes) throw std::runtime_error("Mod INI exceeds 64 KiB");
    IniSections sections;
    IniSection* current = nullptr;  // none before the first named section
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text. A trailing newline moves
        // start to text.size(), so no extra empty line is counted.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimIniText(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string name(line.substr(1, line.size() - 2));
            // operator[] creates the section or returns the existing one, which is how a repeated
            // section merges its keys. "[]" clears current, so key lines after it fail until a
            // named section follows.
            current = name.empty() ? nullptr : &sections[name];
            continue;
        }
        const std::size_t equals = line.find('=');
        // A line such as "=x" has its equals sign at position 0 and passes here with an empty key.
        if (equals == std::string_view::npos || current == nullptr) FailAtLine("Invalid INI line ", lineNumber);
        const std::string key(TrimIniText(line.substr(0, equals)));
        // emplace leaves an existing key alone and returns false, which is treated as a duplicate.
        if (!current->emplace(key, std::string(TrimIniText(line.substr(equals + 1)))).second) {
            FailAtLine("Duplicate INI key at line ", lineNumber);
        }
    }
    return sections;
}

IniSections ReadModIni(const std::filesystem::path& path, bool optional) {
    // Only an optional file is checked for existence. A missing required file goes on to
    // ReadRegularFile and fails as "Cannot read <path>".
    if (optional) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (error) throw std::filesystem::filesystem_error("exists", path, error);
        if (!exists) return {};
    }
    std::vector<std::uint8_t> bytes;
    switch (ReadRegularFile(path, kModIniLimitBytes, bytes)) {
        case FileReadResult::Ok:
            break;
        // ReadRegularFile's InvalidLength result gets the same size message that ParseModIni uses.
        case FileReadResult::InvalidLength:
            throw std::runtime_error("Mod INI exceeds 64 KiB");
        default:
            throw std::runtime_error("Cannot read " + assets::PathToUtf8(path));
    }
    // The view aliases bytes without copying. It stays valid because ParseModIni copies every
    // name, key and value into std::string before bytes goes out of scope.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ParseModIni(text);
}

}  // namespace quarrix::client
