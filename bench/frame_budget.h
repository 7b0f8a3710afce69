#pragma once

namespace quarrix::client::bench {

// One frame at 60 frames per second, the budget the frame benchmarks report against.
inline constexpr double kFrameBudgetMs = 1000.0 / 60.0;

}  // namespace quarrix::client::bench
