#include "app/session_script.h"

#include <cctype>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "base/protected_text.h"

namespace quarrix::client {
namespace {

// White space as the stream reads it (the C locale's).
bool IsRowBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The row's time as the stream reads an unsigned number: optional blanks, an
// optional "+", then decimal digits that fit 64 bits. A "-", which the stream
// would wrap round to a time that never comes, is refused.
bool ReadTime(const std::string& line, std::size_t& position, std::uint64_t& time) {
    while (position < line.size() && IsRowBlank(line[position])) ++position;
    if (position < line.size() && line[position] == '+') ++position;
    const std::size_t first = position;
    time = 0;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9') {
        const auto digit = static_cast<std::uint64_t>(line[position] - '0');
        if (time > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        time = time * 10 + digit;
        ++position;
    }
    return position > first;
}

}  // namespace

std::vector<SessionScriptEntry> LoadSessionScript(const std::filesystem::path& path) {
    std::vector<SessionScriptEntry> entries;
    if (path.empty()) return entries;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(ProtectedTextString(227));

    std::string line;
    std::uint64_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        std::size_t position = 0;
        std::uint64_t time = 0;
        if (!ReadTime(line, position, time)) {
            throw std::runtime_error(ProtectedTextString(228) + std::to_string(number));
        }
        while (position < line.size() && IsRowBlank(line[position])) ++position;
        std::string command = line.substr(position);
        if (command.empty() || (!entries.empty() && time < entries.back().time)) {
            throw std::runtime_error(ProtectedTextString(229));
        }
        entries.push_back({time, std::move(command)});
    }
    return entries;
}

}  // namespace quarrix::client
