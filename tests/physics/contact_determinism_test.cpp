// The golden test of the contact queries: the contact scenario's hash of every
// result bit must equal the stored value on every build (the Windows build
// runs this under Wine).

#include <gtest/gtest.h>

#include <cstdint>

#include "golden_scenarios.h"

namespace quarrix::physics {
namespace {

TEST(ContactDeterminism, GoldenHashOfAContactScenario) {
    const std::uint64_t value = ContactScenarioHash();
    EXPECT_EQ(value, 0xd2340baab8f5e23dULL) << std::hex << value;
}

}  // namespace
}  // namespace quarrix::physics
