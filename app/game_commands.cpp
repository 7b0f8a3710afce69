#include "app/game_commands.h"

namespace quarrix::client {

bool IsBugReportCommand(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return false;
    const std::string_view word = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    constexpr std::string_view kBug = "/bug";
    if (word.size() != kBug.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (c != kBug[i]) return false;
    }
    return true;
}

}  // namespace quarrix::client
