#pragma once
// The game run's own commands of the command line ("toggle_radar_ranges",
// "cycle_map_type", "clear_target", the two message log scrolls, "sky",
// "suicide", "freecam"), and the test that turns the chat line "/bug" into a
// bug report instead of a chat message.

#include <string_view>

namespace quarrix::client {

// True for "/bug" alone, in any capitals, with any spaces and tabs around it.
bool IsBugReportCommand(std::string_view text);

}  // namespace quarrix::client
