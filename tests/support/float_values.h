#pragma once
// Float values that checks and codecs must refuse or carry through.

#include <limits>

namespace quarrix::test {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace quarrix::test
