// The golden test of the physics arithmetic: a fixed table of inputs runs
// through the integrators, rotations, terrain and shape queries and the
// vehicle tables, and a hash of every result bit must equal the stored value
// on every build (the Windows build runs this under Wine). A change of the
// value means the client no longer computes what the server computes.

#include <gtest/gtest.h>

#include <cstdint>

#include "golden_scenarios.h"

namespace quarrix::physics {
namespace {

TEST(PhysicsDeterminism, GoldenHashOfTheArithmetic) {
    const std::uint64_t value = ArithmeticScenarioHash();
    EXPECT_EQ(value, 0xf65ad25270f40b43ULL) << std::hex << value;
}

}  // namespace
}  // namespace quarrix::physics
