// The editor's text files at their largest: the "land" text of a 2048 x 2048
// land against std::to_chars of its floats alone (the writer's peer: the
// standard library's shortest-exact float conversion at 9 digits), and
// reading a Live snapshot of 500,000 terrain records.
#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>

#include "bench/editor/large_land.h"
#include "editor/editable_map.h"
#include "editor/live_messages.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::LargeLand;

constexpr std::uint32_t kRecords = 500000;

void BM_WriteLand2048(benchmark::State& state) {
    EditableMap map;
    map.land = LargeLand();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = map.WriteLand();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The peer: the same floats through std::to_chars (9 digits) into a new
// buffer of the same reserve, as the writer's result is new memory each time
// (its first touch of fresh pages is part of both).
void BM_ToCharsFloats2048(benchmark::State& state) {
    const assets::LandGrid land = LargeLand();
    for (auto _ : state) {
        const std::size_t size = land.heights.size() * 16 + 64;
        const std::unique_ptr<char[]> out(new char[size]);  // left uninitialised, as a reserve is
        char* at = out.get();
        char* end = out.get() + size;
        for (float h : land.heights) {
            at = std::to_chars(at, end, static_cast<double>(h), std::chars_format::general, 9).ptr;
            *at++ = '\n';
        }
        benchmark::DoNotOptimize(at);
    }
}

void BM_ReadSnapshot500k(benchmark::State& state) {
    const assets::LandGrid land = LargeLand();
    std::string payload = "S7 3 melee 2048 2048 32768 32768 " + std::to_string(kRecords) + " 0 1\n";
    for (std::uint32_t i = 0; i < kRecords; ++i) {
        const std::uint32_t index = i * 8;  // spread over the map, every one a cell
        payload += std::to_string(index) + ' ' + std::to_string(static_cast<float>(i % 4000) * 0.5f) + " 2\n";
    }
    LiveSnapshotContext context;
    context.map_name = "melee";
    context.land = &land;
    std::size_t changed = 0;
    for (auto _ : state) {
        const LiveSnapshot snapshot = ReadLiveSnapshot(payload, context);
        changed += snapshot.cell_changed ? 1 : 0;
        benchmark::DoNotOptimize(snapshot.land.heights.data());
    }
    state.counters["records"] = kRecords;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

BENCHMARK(BM_WriteLand2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsFloats2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSnapshot500k)->Unit(benchmark::kMillisecond);

}  // namespace
