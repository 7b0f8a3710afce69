#pragma once
// The fixed input sequence of the physics benchmarks: a linear congruential
// generator, so every run measures the same inputs.

#include <cstdint>

namespace quarrix::physics::bench {

class Sequence {
public:
    explicit Sequence(std::uint64_t seed = 7) : state_(seed) {}

    // A float in [lo, hi).
    float Next(float lo, float hi) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<float>(state_ >> 40) * 0x1p-24f;
    }

private:
    std::uint64_t state_;
};

}  // namespace quarrix::physics::bench
