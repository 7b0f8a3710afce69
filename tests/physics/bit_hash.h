#pragma once
// The state hash of the physics' determinism tests: every bit of every
// result is folded in (FNV-1a over the bytes), so one changed bit anywhere
// changes the value. And the fixed input sequence the tests draw from.

#include <cstdint>
#include <cstring>

#include "physics/vector_math.h"

namespace quarrix::physics::testing {

class Hash {
public:
    void Add(std::uint64_t bits) {
        for (int k = 0; k < 8; ++k) {
            value_ ^= (bits >> (8 * k)) & 0xff;
            value_ *= 1099511628211ULL;
        }
    }
    void Add(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Add(bits);
    }
    void Add(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Add(std::uint64_t{bits});
    }
    void Add(const Vec3& v) { Add(v.x), Add(v.y), Add(v.z); }
    void Add(const Mat3& m) {
        for (double e : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22}) Add(e);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ULL;
};

// A small deterministic sequence of inputs in [lo, hi).
class Inputs {
public:
    explicit Inputs(std::uint64_t seed = 0x5eed) : state_(seed) {}
    double Next(double lo, double hi) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(state_ >> 11) * 0x1p-53;
    }
    float NextFloat(float lo, float hi) { return static_cast<float>(Next(lo, hi)); }

private:
    std::uint64_t state_;
};

}  // namespace quarrix::physics::testing
