// The map editor's heavy steps on a 2048 x 2048 land, the largest a map
// has: one Smooth brush step (the editor runs at most ten a second, so one
// must fit in 100 ms), and one undo snapshot of the map against a plain copy
// of its heights, the copy every snapshot makes at least.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/editor/large_land.h"
#include "editor/map_editor.h"
#include "support/recording_backend.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::LargeLand;

constexpr double kBrushIntervalMs = 100.0;

void BM_SmoothStep2048(benchmark::State& state) {
    assets::LandGrid land = LargeLand();
    TerrainBrush brush;
    brush.tool = kToolSmooth;
    brush.radius = 500.0f;
    brush.strength = 50.0f;
    for (auto _ : state) {
        ApplyTerrainBrush(land, 16384.0f, 16384.0f, brush, 0.1f);
        benchmark::DoNotOptimize(land.heights.data());
    }
    state.counters["interval_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBrushIntervalMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PushUndo2048(benchmark::State& state) {
    quarrix::test::RecordingBackend backend(640, 480);
    MapEditor editor(backend, {}, {});
    editor.map.land = LargeLand();
    // A history that is full by its 64 MiB (two entries of this map), as in
    // use: each new entry then takes the storage of the one it pushes out.
    editor.PushUndo();
    editor.PushUndo();
    for (auto _ : state) {
        editor.PushUndo();
        benchmark::DoNotOptimize(editor.undo_stack.back().heights.data());
    }
}

// The peer: copying the heights alone.
void BM_CopyHeights2048(benchmark::State& state) {
    const assets::LandGrid land = LargeLand();
    for (auto _ : state) {
        std::vector<float> copy = land.heights;
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_SmoothStep2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushUndo2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHeights2048)->Unit(benchmark::kMillisecond);

}  // namespace
