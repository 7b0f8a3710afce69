// Building the demo map's scene (terrain with its composite textures and
// lighting grids, border tiles, sky box, vehicle triangles), beside loading
// the same map's world, the step every scene build follows: the scene should
// cost a small share of the load it comes with.
#include <benchmark/benchmark.h>

#include "data/world_assets.h"
#include "scene/scene.h"

namespace {

using quarrix::client::Scene;
using quarrix::client::assets::LoadWorldAssets;
using quarrix::client::assets::WorldAssets;

WorldAssets LoadDemo() {
    return LoadWorldAssets(QUARRIX_DEMO_DATA_DIR, "melee", "tank_2", 1, {});
}

void BM_BuildDemoScene(benchmark::State& state) {
    const WorldAssets world = LoadDemo();
    std::uint64_t triangles = 0;
    for (auto _ : state) {
        Scene scene(world, {1280, 1280, 0, 0, 0, 0});
        triangles += scene.triangles.size();
        benchmark::DoNotOptimize(scene.triangles.data());
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_LoadDemoWorld(benchmark::State& state) {
    for (auto _ : state) {
        WorldAssets world = LoadDemo();
        benchmark::DoNotOptimize(world.land.heights.data());
    }
}

BENCHMARK(BM_BuildDemoScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDemoWorld)->Unit(benchmark::kMillisecond);

}  // namespace
