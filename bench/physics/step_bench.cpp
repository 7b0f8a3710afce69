// World::Step on the demo map: one demo tank hovering and driving, 64
// vehicles (tanks and scouts, a few parked nose to tail so they touch) and
// 256 (the same kinds, four times as many in the same area),
// reported as simulated time per wall-clock time ("realtime": 1 means as
// fast as the game runs). There is no outside implementation of this step
// to compare with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/physics/bench_sequence.h"
#include "data/land_grid.h"
#include "data/terrain_heightfield.h"
#include "data/zip_archive.h"
#include "physics/shape_file.h"
#include "physics/support_jets.h"
#include "physics/world.h"
#include "tools/demo_data/demo_map.h"
#include "tools/demo_data/demo_shapes.h"

namespace {

using namespace quarrix::physics;

using quarrix::physics::bench::Sequence;

constexpr std::uint32_t kTickMs = 40;

Terrain DemoTerrain() {
    quarrix::demo_data::FileSet files;
    quarrix::demo_data::AddDemoMaps(files);
    const auto& bytes = files.at("maps/melee/land");
    Terrain terrain = quarrix::client::assets::BuildTerrainHeightfield(
        quarrix::client::assets::ParseLand(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
        "melee");
    terrain.GenerateBorderTiles();
    return terrain;
}

CollisionShape ReadDemoShape(const char* name) {
    quarrix::demo_data::FileSet files;
    quarrix::demo_data::AddShapes(files);
    const quarrix::client::assets::ZipArchive shapes(files.at("shapes.zip"));
    const auto bytes = shapes.Read(name);
    CollisionShape shape;
    ReadShapeCollision(bytes.data(), bytes.size(), shape, name);
    return shape;
}

// The demo data is made once for each of the two shapes.
const CollisionShape& DemoShape(bool scout) {
    static const CollisionShape tank = ReadDemoShape("tank_1");
    static const CollisionShape scout_shape = ReadDemoShape("scout_1");
    return scout ? scout_shape : tank;
}

void AddVehicle(World& world, std::uint64_t id, bool scout, float x, float y, float heading) {
    BodyDescription d;
    d.id = id;
    d.state.position = {x, y, world.GetTerrain().Sample(x, y).height + 4.0f};
    d.state.euler = {0.0f, 0.0f, heading};
    d.state.orientation = EulerToMatrix(d.state.euler);
    d.shape = DemoShape(scout);
    d.support_jets = scout ? SupportJetsScout1() : SupportJetsTank1();
    d.vehicle_kind = scout ? kScoutBody : kTankBody;
    world.AddBody(std::move(d));
    world.LiftAboveGround(id);
    // Hover and drive on, turning gently one way or the other.
    ControlInput in;
    in.sequence = 1;
    in.tick = 1;
    in.jet = 1.0f;
    in.move = 1.0f;
    in.turn = (id % 3 == 0) ? 0.3f : (id % 3 == 1 ? -0.2f : 0.0f);
    world.QueueInput(id, in);
}

void RunSteps(benchmark::State& state, World& world) {
    for (std::uint64_t tick = 1; tick <= 25; ++tick) world.Step(tick, kTickMs);  // into hover first
    world.TakeEvents();
    // Every 10 s of driving the world goes back to where it started, so that
    // a long run measures the same stretch of driving again and again.
    const WorldRuntimeState start = world.SaveRuntimeState();
    std::uint64_t steps = 0;
    for (auto _ : state) {
        if (++steps % 250 == 0) {
            state.PauseTiming();
            world.RestoreRuntimeState(start);
            state.ResumeTiming();
        }
        world.Step(world.Tick() + 1, kTickMs);
        benchmark::DoNotOptimize(world.TakeEvents());
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTickMs / 1000.0,
                                                    benchmark::Counter::kIsRate);
}

void BM_StepOneTank(benchmark::State& state) {
    World world(BuiltInVehicleDefaults(), DemoTerrain());
    AddVehicle(world, 1, false, 1280.0f, 1100.0f, 1.5707964f);
    RunSteps(state, world);
}
BENCHMARK(BM_StepOneTank)->Unit(benchmark::kMicrosecond);

// `count` vehicles on the middle of the map, eight in every 64 parked nose
// to tail in pairs.
void StepVehicles(benchmark::State& state, std::uint64_t count) {
    World world(BuiltInVehicleDefaults(), DemoTerrain());
    Sequence s(64);
    for (std::uint64_t id = 1; id <= count; ++id) {
        const std::uint64_t k = (id - 1) % 64;
        if (k < 56) {
            AddVehicle(world, id, id % 4 == 0, s.Next(400.0f, 2100.0f), s.Next(400.0f, 2100.0f), s.Next(0.0f, 6.28f));
            continue;
        }
        // Four pairs parked nose to tail, so that they touch.
        const float x = 1000.0f + 60.0f * static_cast<float>((k - 56) / 2);
        const float y = 1500.0f - 40.0f * static_cast<float>((id - 1) / 64);
        AddVehicle(world, id, false, x + ((id % 2) ? 7.0f : 0.0f), y, 0.0f);
    }
    RunSteps(state, world);
}

void BM_Step64Vehicles(benchmark::State& state) {
    StepVehicles(state, 64);
}
BENCHMARK(BM_Step64Vehicles)->Unit(benchmark::kMicrosecond);

void BM_Step256Vehicles(benchmark::State& state) {
    StepVehicles(state, 256);
}
BENCHMARK(BM_Step256Vehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
