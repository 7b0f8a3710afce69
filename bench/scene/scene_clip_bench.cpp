// Clipping and batching the demo map's scene for the game's overview camera:
// the per-frame CPU cost of the clipped-triangle path that the Direct3D 9Ex
// backend takes, in triangles per second, beside projecting the same corners
// with Camera::Project alone (the least any per-triangle path must do).
#include <benchmark/benchmark.h>

#include "bench/scene/demo_frame.h"
#include "scene/scene_clip.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::DemoFrame;

DemoFrame& Frame() {
    static DemoFrame frame;
    return frame;
}

void BM_ClipAndBatchDemoScene(benchmark::State& state) {
    DemoFrame& frame = Frame();
    std::uint64_t triangles = 0;
    std::uint64_t submitted = 0;
    for (auto _ : state) {
        SceneDrawStats stats;
        BatchContext context{frame.camera, frame.scene, frame.world, frame.renderer, stats, 1, {}, {}, {}};
        for (std::size_t i = 0; i < frame.scene.terrain_triangle_count; ++i) {
            ClipAndBatchTriangle(context, frame.scene.triangles[i], 1);
        }
        triangles += frame.scene.terrain_triangle_count;
        submitted = stats.triangles;
        benchmark::DoNotOptimize(context.batches.size());
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["submitted"] = static_cast<double>(submitted);
}

void BM_ProjectDemoCorners(benchmark::State& state) {
    DemoFrame& frame = Frame();
    std::uint64_t triangles = 0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < frame.scene.terrain_triangle_count; ++i) {
            for (const Vec3f& p : frame.scene.triangles[i].positions) sum += Camera::Project(p, frame.camera).screen_x;
        }
        triangles += frame.scene.terrain_triangle_count;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ClipAndBatchDemoScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectDemoCorners)->Unit(benchmark::kMillisecond);

}  // namespace
