#pragma once
// The display choice of the game window, stored with the player's preferences.

#include <string>

namespace quarrix::client {

struct DisplaySetting {
    int mode = 0;              // 0 windowed, 1 borderless on the chosen display, 2 exclusive fullscreen
    std::string display_name;  // empty: the default display
    int width = 0;             // fullscreen size in pixels; 0 when not chosen
    int height = 0;

    friend bool operator==(const DisplaySetting&, const DisplaySetting&) = default;
};

}  // namespace quarrix::client
