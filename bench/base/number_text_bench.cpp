// The locale-independent number reader against the C library's strtod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace {

// Built once; it covers integers, fractions, a sign, an exponent and a hexadecimal float, so both
// readers see the same mix.
const std::vector<std::string>& Inputs() {
    static const std::vector<std::string> inputs = {"960", "0.25", "-38.5", "1e39", "0x1.8p3", "12345.678901"};
    return inputs;
}

void BM_ParseDoubleC(benchmark::State& state) {
    for (auto _ : state) {
        // One iteration parses all six texts, so each reported time covers six parses.
        for (const std::string& text : Inputs()) benchmark::DoNotOptimize(quarrix::ParseDoubleC(text));
    }
}
BENCHMARK(BM_ParseDoubleC);

void BM_Strtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : Inputs()) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    }
}
BENCHMARK(BM_Strtod);

}  // namespace
