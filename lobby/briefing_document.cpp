#include "lobby/briefing_document.h"

namespace quarrix::client::ui {

std::string TrimWhitespace(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

}  // namespace quarrix::client::ui
