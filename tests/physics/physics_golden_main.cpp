// Prints the hash of each golden scenario, one "name hash" line each, as this
// build of the physics library computes them. The build differential test
// runs it and compares its lines with an unoptimised build's.

#include <cstdio>

#include "golden_scenarios.h"

int main() {
    for (const quarrix::physics::GoldenScenario& scenario : quarrix::physics::GoldenScenarioHashes()) {
        std::printf("%s %016llx\n", scenario.name.c_str(), static_cast<unsigned long long>(scenario.hash));
    }
    return 0;
}
