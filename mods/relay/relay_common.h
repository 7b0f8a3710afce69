#pragma once
// Small things the relay provider's sources share.

#include <array>
#include <cstdint>

namespace quarrix::client::relay {

// ModSessionInfo.connectionState values the provider acts on.
inline constexpr std::uint32_t kConnectionLoadingWorld = 7;
inline constexpr std::uint32_t kConnectionReady = 8;

inline void CopyVector(float (&out)[3], const float (&in)[3]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

inline void CopyVector(float (&out)[3], const std::array<float, 3>& in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

}  // namespace quarrix::client::relay
