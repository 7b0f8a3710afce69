#pragma once
// Key names: keys travel as lower-case texts ("a", "f1", "num_plus",
// "page_up", " " for the space bar), compared as texts by every key handler,
// the keymap files and the session script.

#include <cstdint>
#include <string>

namespace quarrix::client {

// The name of a Windows virtual-key code; empty for a key that has none (left
// and right variants arrive as the generic code and share its name).
std::string KeyName(std::uint32_t virtual_key);

}  // namespace quarrix::client
