/*
 * Maps Windows virtual-key codes to the names key handlers compare: letters and digits by
 * arithmetic on their contiguous ranges, keypad digits and function keys by offset, the rest by a
 * fixed switch, and any other code to an empty string.
 */
#include "display/key_names.h"

namespace quarrix::client {

std::string KeyName(std::uint32_t virtual_key) {
    // Names are lower case even though these codes are the capital letters: 0x43 gives "c".
    if (virtual_key >= 0x41 && virtual_key <= 0x5A)
        return std::string(1, static_cast<char>('a' + (virtual_key - 0x41)));
    if (virtual_key >= 0x30 && virtual_key <= 0x39)
        return std::string(1, static_cast<char>('0' + (virtual_key - 0x30)));
    // Offsets give numbered names: 0x65 gives "num_5", and 0x70 is f1, so 0x7B gives "f12".
    if (virtual_key >= 0x60 && virtual_key <= 0x69) return "num_" + std::to_string(virtual_key - 0x60);
    if (virtual_key >= 0x70 && virtual_key <= 0x7B) return "f" + std::to_string(virtual_key - 0x70 + 1);
    switch (virtual_key) {
        case 8:
            return "backspace";
        case 9:
            return "tab";
        case 13:
            return "enter";
        case 16:
            return "shift";
        case 17:
            return "ctrl";
        case 18:
            return "alt";
        case 19:
            return "pause";
        case 27:
            return "escape";
        // The space bar is named by a single space.
        case 32:
            return " ";
        case 33:
            return "page_up";
        case 34:
            return "page_down";
        case 35:
            return "end";
        case 36:
            return "home";
        case 37:
            return "left";
        case 38:
            return "up";
        case 39:
            return "right";
        case 40:
            return "down";
        case 45:
            return "insert";
        case 46:
            return "delete";
        case 107:
            return "num_plus";
        case 109:
            return "num_minus";
        case 187:
            return "=";
        case 188:
            return ",";
        case 189:
            return "-";
        case 190:
            return ".";
        case 192:
            return "`";
        case 219:
            return "[";
        case 221:
            return "]";
        default:
            return {};
    }
}

}  // namespace quarrix::client
