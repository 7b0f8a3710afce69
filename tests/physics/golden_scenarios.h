#pragma once
// The golden scenarios of the physics: fixed inputs driven through the
// library, each reduced to one hash of every result bit. The determinism test
// compares them with stored values on every build (the Windows build under
// Wine); the build differential compares an unoptimised build of the library
// with the optimised one, which catches a fault that every optimised build
// shares.

#include <cstdint>
#include <string>
#include <vector>

namespace quarrix::physics {

struct GoldenScenario {
    std::string name;
    std::uint64_t hash = 0;
};

// Scalar functions, rotations and integrators, terrain sampling, shapes,
// the vehicle tables and weapon launches.
std::uint64_t ArithmeticScenarioHash();
// Terrain and pair contacts, overlap tests and push-out, fast-move tests.
std::uint64_t ContactScenarioHash();

// Every scenario by name, in a fixed order.
std::vector<GoldenScenario> GoldenScenarioHashes();

}  // namespace quarrix::physics
