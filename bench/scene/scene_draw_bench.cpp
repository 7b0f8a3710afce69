// One SceneRenderer::Draw of the demo map for the game's overview camera on
// the recording backend: the scene layer's CPU cost per frame against the
// 16.7 ms of a 60 Hz frame. Two configurations: the game's defaults
// (terrain meshes, model meshes), and the one the Direct3D 9Ex backend takes
// with the dynamic sky (no atmosphere, no shadows: a CPU gradient sky).
#include <benchmark/benchmark.h>

#include "bench/frame_budget.h"
#include "bench/scene/demo_frame.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::DemoFrame;

using quarrix::client::bench::kFrameBudgetMs;

void RunDraw(benchmark::State& state, bool direct3d9) {
    DemoFrame frame(direct3d9);
    SceneDrawOptions options;
    options.dynamic_sky = direct3d9;
    options.shadows = true;
    frame.renderer.shadows = 2;
    SceneDrawStats stats;
    for (auto _ : state) {
        frame.backend.ClearCalls();
        stats = frame.renderer.Draw(frame.world, frame.scene, frame.camera, true, options);
        benchmark::DoNotOptimize(stats.triangles);
    }
    state.counters["triangles"] = stats.triangles;
    state.counters["budget_share"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrameBudgetMs / 1000.0, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

void BM_DrawDemoScene(benchmark::State& state) {
    RunDraw(state, false);
}
void BM_DrawDemoSceneDirect3d9Path(benchmark::State& state) {
    RunDraw(state, true);
}

BENCHMARK(BM_DrawDemoScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDemoSceneDirect3d9Path)->Unit(benchmark::kMillisecond);

}  // namespace
