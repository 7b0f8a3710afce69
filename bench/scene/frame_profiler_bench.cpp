// The frame profiler's cost while it records: one draw of the demo map's
// frame with the profiler recording (the frame boundary, the frame's phase
// zones, the scene layer's zones and draw kinds, and what the Direct3D 11
// backend reports for each of its draws: its zone, the frame's GPU zone, the
// draw with its classified state, the vertex bytes) against the same frame
// with no profiler. The difference, against the 16.7 ms of a 60 Hz frame, is
// the profiler's share of a frame; the aim is below 2 %.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/frame_profiler.h"
#include "bench/frame_budget.h"
#include "bench/scene/demo_frame.h"
#include "renderer/draw_state_profile.h"
#include "support/ready_profile_gpu.h"

namespace {

using namespace quarrix::client;
using quarrix::client::bench::DemoFrame;

using quarrix::client::bench::kFrameBudgetMs;

struct BackendDraw {
    std::uint32_t count = 0;
    std::uint64_t texture = 0;
    ge::renderer::DrawState state;
    std::uint32_t kind = 0;
    bool mesh = false;
};

// The draws the Direct3D 11 backend would make for this frame.
std::vector<BackendDraw> RecordDraws(DemoFrame& frame, const SceneDrawOptions& options) {
    frame.backend.ClearCalls();
    frame.renderer.Draw(frame.world, frame.scene, frame.camera, true, options);
    std::vector<BackendDraw> draws;
    for (const auto& call : frame.backend.CallsOf<quarrix::test::DrawPrimitivesCall>()) {
        draws.push_back({call->count, call->texture_key, call->state, call->kind, false});
    }
    for (const auto& call : frame.backend.CallsOf<quarrix::test::DrawStaticMeshCall>()) {
        draws.push_back({call->count, call->texture_key, call->state, ge::renderer::kPrimitiveTriangles, true});
    }
    return draws;
}

std::unique_ptr<FrameProfiler> OpenProfiler(ProfilePlatform& platform) {
    auto profiler = std::make_unique<FrameProfiler>(platform);
    profiler->Open("bench.jsonl", std::make_unique<quarrix::test::ReadyProfileGpu>(), nullptr, {true, 300, 0, 30}, 640,
                   480, "{}");
    FrameProfiler::SetActive(profiler.get());
    return profiler;
}

void BM_DemoFrameWithoutProfiler(benchmark::State& state) {
    DemoFrame frame;
    const SceneDrawOptions options;
    const std::vector<BackendDraw> draws = RecordDraws(frame, options);
    for (auto _ : state) {
        frame.backend.ClearCalls();
        const SceneDrawStats stats = frame.renderer.Draw(frame.world, frame.scene, frame.camera, true, options);
        benchmark::DoNotOptimize(stats.triangles);
    }
    state.counters["draws"] = static_cast<double>(draws.size());
}

// What a frame costs the recording profiler: the boundary, the phase zones,
// the world's zones and the backend's report of each draw. drawScene adds
// the demo frame's draw itself.
void RunProfiledFrames(benchmark::State& state, bool drawScene) {
    DemoFrame frame;
    const SceneDrawOptions options;
    const std::vector<BackendDraw> draws = RecordDraws(frame, options);
    quarrix::test::DiscardingProfilePlatform platform;
    std::unique_ptr<FrameProfiler> profiler = OpenProfiler(platform);
    for (auto _ : state) {
        if (profiler->Ended()) {
            state.PauseTiming();
            profiler = OpenProfiler(platform);
            state.ResumeTiming();
        }
        profiler->EndFrame(true);
        ProfileScope phases(CpuZone::kInput);
        phases.Switch(CpuZone::kNetwork);
        phases.Switch(CpuZone::kOverlays);
        phases.Switch(CpuZone::kInput);
        phases.Switch(CpuZone::kSimulation);
        phases.Switch(CpuZone::kOverlays);
        {
            const ProfileScope world(CpuZone::kWorld);
            const GpuProfileScope worldGpu(GpuZone::kWorld);
            if (drawScene) {
                frame.backend.ClearCalls();
                const SceneDrawStats stats = frame.renderer.Draw(frame.world, frame.scene, frame.camera, true, options);
                benchmark::DoNotOptimize(stats.triangles);
            }
            for (const BackendDraw& draw : draws) {
                const ProfileScope zone(CpuZone::kDrawBackend, true);
                profiler->BeginGpuZone(GpuZone::kFrame);
                profiler->CountDraw(draw.count, draw.texture, draw.kind,
                                    [&] { return ge::renderer::ProfileDrawStateOf(draw.state); });
                if (!draw.mesh) profiler->CountVertexUpload(std::uint64_t{draw.count} * sizeof(ge::renderer::Vertex));
            }
        }
        phases.Switch(CpuZone::kPace);
        profiler->EndGpuFrame();
        profiler->SetFrameStats(0, 10, 0, true, true, true);
    }
    profiler.reset();
    state.counters["draws"] = static_cast<double>(draws.size());
    state.counters["budget_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetMs / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DemoFrameWithProfiler(benchmark::State& state) {
    RunProfiledFrames(state, true);
}
void BM_ProfilerWorkOfAFrame(benchmark::State& state) {
    RunProfiledFrames(state, false);
}

BENCHMARK(BM_DemoFrameWithoutProfiler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrameWithProfiler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilerWorkOfAFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
