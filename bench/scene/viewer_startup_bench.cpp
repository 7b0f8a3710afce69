// The offline viewer's way to its first frame, without the window and the
// device: load the demo map's world, build its scene, upload it to the
// (recording) backend and draw it once, as the Direct3D 9Ex path does. The
// viewer aims to present its first frame within one second of starting;
// "aim_share" is this work's share of that second.
#include <benchmark/benchmark.h>

#include "bench/scene/demo_frame.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::DemoFrame;

constexpr double kFirstFrameAimMs = 1000.0;

void BM_ViewerFirstFrame(benchmark::State& state) {
    std::uint32_t triangles = 0;
    for (auto _ : state) {
        DemoFrame frame(true);
        SceneDrawOptions options;
        options.dynamic_sky = true;
        triangles = frame.renderer.Draw(frame.world, frame.scene, frame.camera, true, options).triangles;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = triangles;
    state.counters["aim_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFirstFrameAimMs / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ViewerFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
