// The client's CRC-32 against zlib's called directly, on one 64 MiB buffer: the
// cost of checking pack entries beside the common reference (the client's goes
// through zlib in pieces, so the two should run at the same speed).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "data/crc32.h"

namespace {

const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(64u << 20);
        std::uint32_t state = 1;
        for (std::uint8_t& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

void BM_Crc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    if (quarrix::client::assets::Crc32(buffer.data(), buffer.size()) !=
        crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()))) {
        state.SkipWithError("the two CRCs differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::client::assets::Crc32(buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0L, buffer.data(), static_cast<uInt>(buffer.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

}  // namespace
