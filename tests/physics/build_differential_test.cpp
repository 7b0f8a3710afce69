// This test program links a second build of the physics library compiled
// without optimisation. It compares the golden scenarios' hashes it computes
// with those of the optimised build (the physics_golden program): an
// optimiser fault that every optimised build shares (a dropped float
// rounding in a vectorised loop, say) would pass the stored golden values of
// the optimised builds but not this comparison.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "golden_scenarios.h"
#include "support/process.h"

namespace quarrix::physics {
namespace {

TEST(PhysicsBuildDifferential, UnoptimisedBuildComputesTheSameBits) {
    const test::ProcessResult optimised = test::RunProgram(test::HelperProgram("physics_golden"), {});
    ASSERT_EQ(optimised.exit_code, 0) << optimised.err;
    std::string lines;  // without the carriage returns of a Windows text stream
    for (char c : optimised.out) {
        if (c != '\r') lines += c;
    }
    std::string unoptimised;
    for (const GoldenScenario& scenario : GoldenScenarioHashes()) {
        char line[128];
        std::snprintf(line, sizeof line, "%s %016llx\n", scenario.name.c_str(),
                      static_cast<unsigned long long>(scenario.hash));
        unoptimised += line;
    }
    EXPECT_EQ(lines, unoptimised);
}

}  // namespace
}  // namespace quarrix::physics
