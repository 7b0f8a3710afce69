#include "ui/text_wrap.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quarrix::client::ui {

namespace {

// The index of the last space among the first `count` characters, or npos.
std::size_t LastSpaceWithin(std::string_view text, std::size_t count) {
    return text.substr(0, count).rfind(' ');
}

// A line feed within the first `width` characters (or right after them) ends
// the line there: the text before it becomes a line and both are dropped.
bool TakeLineBeforeFeed(std::string_view& text, std::size_t width, std::vector<std::string>& lines) {
    const std::size_t lineFeed = text.find('\n');
    if (lineFeed == std::string_view::npos || lineFeed > std::min(text.size(), width)) return false;
    lines.emplace_back(text.substr(0, lineFeed));
    text.remove_prefix(lineFeed + 1);
    return true;
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, int columns, int maxLines) {
    if (columns <= 0) throw std::invalid_argument("Text column count must be positive");
    const auto width = static_cast<std::size_t>(columns);
    std::vector<std::string> lines;
    // 0 is the only "no limit": a negative limit allows no line at all.
    const auto limitReached = [&] {
        return maxLines != 0 && static_cast<std::int64_t>(lines.size()) >= static_cast<std::int64_t>(maxLines);
    };
    while (!text.empty() && !limitReached()) {
        if (TakeLineBeforeFeed(text, width, lines)) continue;
        if (text.size() <= width) {
            lines.emplace_back(text);
            text = {};
        } else {
            const std::size_t space = LastSpaceWithin(text, width);
            const std::size_t length = space == std::string_view::npos ? width : space + 1;
            lines.emplace_back(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return lines;
}

std::vector<std::string> WrapDocumentText(std::string_view text, int columns) {
    if (columns <= 0) throw std::invalid_argument("Document column count must be positive");
    const auto width = static_cast<std::size_t>(columns);
    std::vector<std::string> lines;
    while (!text.empty()) {
        if (TakeLineBeforeFeed(text, width, lines)) continue;
        if (text.size() <= width) {
            lines.emplace_back(text);
            break;
        }
        const std::size_t space = LastSpaceWithin(text, width + 1);
        if (space != std::string_view::npos && space >= 1) {
            lines.emplace_back(text.substr(0, space));
            text.remove_prefix(space + 1);
        } else {
            lines.emplace_back(text.substr(0, width));
            text.remove_prefix(width);
        }
    }
    return lines;
}

}  // namespace quarrix::client::ui
