/*
 * Turns a window key name into an interface key code by a linear search of a fixed table, giving
 * kUiKeyNone when nothing matches exactly; comparison is case-sensitive, so "Enter" finds nothing.
 */
#include "ui/ui_input.h"

#include <array>
#include <utility>

namespace quarrix::client::ui {

UiKey UiKeyCode(std::string_view keyName) {
    // Codes 1 to 16 each appear once, so the order of entries never changes a result.
    static constexpr std::array<std::pair<std::string_view, UiKey>, 16> kKeys{{
        {"enter", kUiKeyEnter},
        {"escape", kUiKeyEscape},
        {"backspace", kUiKeyBackspace},
        {"delete", kUiKeyDelete},
        {"tab", kUiKeyTab},
        {"up", kUiKeyUp},
        {"down", kUiKeyDown},
        {"page_up", kUiKeyPageUp},
        {"page_down", kUiKeyPageDown},
        {"home", kUiKeyHome},
        {"end", kUiKeyEnd},
        {"mouse1", kUiKeyMouse1},
        {"=", kUiKeyEquals},
        {"left", kUiKeyLeft},
        {"right", kUiKeyRight},
        {"m", kUiKeyM},
    }};
    for (const auto& [name, code] : kKeys) {
        if (name == keyName) return code;
    }
    return kUiKeyNone;
}

}  // namespace quarrix::client::ui
