#pragma once
// The game run's own commands of the command line ("toggle_radar_ranges",
// "cycle_map_type", "clear_target", the two message log scrolls, "sky",
// "suicide", "freecam"), and the test that turns the chat line "/bug" into a
// bug report instead of a chat message.

#include <string_view>

namespace quarrix::client {

struct GameScreen;

// Registers the eight commands in the command dialogue, in this order:
// "toggle_radar_ranges", "cycle_map_type", "clear_target",
// "scroll_text_upward", "scroll_text_downward", "sky", "suicide", "freecam".
void RegisterGameCommands(GameScreen& screen);

// True for "/bug" alone, in any capitals, with any spaces and tabs around it.
bool IsBugReportCommand(std::string_view text);

}  // namespace quarrix::client
