#pragma once
// One tick's control values, shared by the input mapper, the session, the mods'
// action filter, the prediction and the control encoders. It lives this low
// because the protocol layer quantises it exactly as the server will read it.

#include <array>
#include <cstddef>

namespace quarrix::client {

inline constexpr std::size_t kControlValueCount = 22;

// Index 0 is the zoom switch and never goes on the wire; 1..21 are sent:
// 4 and 8..21 as one-bit switches, 1, 2, 3, 5, 6 and 7 as quantised axes.
using ControlState = std::array<float, kControlValueCount>;

}  // namespace quarrix::client
