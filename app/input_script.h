#pragma once
// Input scripts of the offline viewer: the controls of the local vehicle as
// timed rows, queued on the movement sandbox before the first frame.
//
//   # time_ms turn move strafe jet tilt roll jump
//   0     0 1 0 0.4 0 0 0
//   1500  0.5 1 0 0.4 0 0 0
//
// One row per line, values separated by white space; blank lines and lines
// whose first non-blank character is '#' are skipped. Times are milliseconds
// on the simulated clock, at most one hour and never decreasing; controls
// are finite and within [-1, 1], jet and jump not negative.

#include <filesystem>
#include <vector>

#include "physics/control_input.h"

namespace quarrix::client {

inline constexpr std::size_t kMaxInputScriptRows = 100000;
inline constexpr std::uint64_t kMaxInputScriptTimeMs = 3600000;

// The rows as control inputs: sequence numbers 1, 2, ... in file order, tick
// 0. An empty path gives no rows. Throws std::runtime_error: "Cannot read
// input script", "Invalid input script row", "Input script timestamps must
// increase within one hour" (also for anything after a row's seventh value),
// "Input script controls must be finite normalized values", "Jet and jump
// must be nonnegative" or "Input script too large".
std::vector<physics::ControlInput> ReadInputScript(const std::filesystem::path& path);

}  // namespace quarrix::client
