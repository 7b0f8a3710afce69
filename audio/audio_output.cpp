/*
 * Builds the per-channel gain matrix: mono feeds both outputs, while stereo keeps each side
 * separate.
 */
#include "audio/audio_output.h"

namespace quarrix::client {

std::array<float, 4> StereoOutputMatrix(std::uint32_t sourceChannels, float left, float right) {
    if (sourceChannels == 1) return {left, right, 0.0f, 0.0f};
    return {left, 0.0f, 0.0f, right};
}

}  // namespace quarrix::client
