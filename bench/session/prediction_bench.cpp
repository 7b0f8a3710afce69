// One prediction step on the demo map with the own tank and 64 remote
// vehicles (tanks and scouts, a few parked nose to tail so they touch), as
// the session tick runs it up to 12 times in a frame. The limit in the same
// run is the frame: "frame_share" is one step's time as a share of 16.7 ms.
// The peer is the bare world step over the same bodies, without re-posing
// the remotes from the entity table.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "data/world_assets.h"
#include "physics/support_jets.h"
#include "session/prediction.h"

namespace {

using quarrix::client::Entity;
using quarrix::client::Prediction;

constexpr double kDisplayFrameMs = 1000.0 / 60.0;
constexpr std::int32_t kOwner = 1;

quarrix::client::net::PhysicsSessionRecord Record() {
    quarrix::client::net::PhysicsSessionRecord record;
    record.defaults = quarrix::physics::BuiltInVehicleDefaults();
    const quarrix::physics::SupportJetSet rows[4] = {
        quarrix::physics::SupportJetsTank2(), quarrix::physics::SupportJetsTank1(),
        quarrix::physics::SupportJetsScout2(), quarrix::physics::SupportJetsScout1()};
    for (std::size_t i = 0; i < 16; ++i) record.support_jets[i] = rows[i / 4][i % 4];
    return record;
}

Entity Vehicle(const Prediction& p, std::int32_t id, std::int32_t kind, float x, float y, float heading) {
    Entity e;
    e.id = id;
    e.unit_kind = kind;
    e.definition_team = 1 + id % 2;
    e.position = {x, y, p.GetTerrain().Sample(x, y).height + 5.0f};
    e.orientation = {0.0f, 0.0f, heading};
    e.written_mask = quarrix::client::kPositionGroupBit;
    return e;
}

struct Match {
    quarrix::client::assets::WorldAssets world =
        quarrix::client::assets::LoadWorldAssets(QUARRIX_DEMO_DATA_DIR, "melee", "tank_2", 1, {});
    std::unique_ptr<Prediction> prediction = std::make_unique<Prediction>(
        world, QUARRIX_DEMO_DATA_DIR, Record(), false, quarrix::client::BomberTuning{80, 75, 50, 1000, 85, 69.7f, 100, 100},
        quarrix::client::CoastTuning{2.5f, 4.0f});

    Match() {
        Prediction& p = *prediction;
        const float cx = p.GetTerrain().origin_x + p.GetTerrain().dx * 20.0f;
        const float cy = p.GetTerrain().origin_y + p.GetTerrain().dy * 20.0f;
        std::map<std::int32_t, Entity> entities;
        entities[kOwner] = Vehicle(p, kOwner, 0, cx, cy, 0.0f);
        for (std::int32_t i = 0; i < 64; ++i) {
            // An 8 × 8 grid 24 apart; the first row parked nose to tail, 11 apart.
            const float x = cx - 84.0f + static_cast<float>(i % 8) * (i < 8 ? 11.0f : 24.0f);
            const float y = cy + 30.0f + static_cast<float>(i / 8) * 24.0f;
            entities[100 + i] = Vehicle(p, 100 + i, i % 3 == 0 ? 1 : 0, x, y, static_cast<float>(i) * 0.4f);
        }
        p.SetEntities(entities);
        p.CreateOwnerBody(entities[kOwner], 1.0f, 0);
        Prediction::InputRecord hover;
        hover.control_sequence = 1;
        hover.tick = 1;
        hover.axes.jet = 1.0f;
        hover.axes.turn = 0.2f;
        p.RecordInput(hover);
        for (int k = 0; k < 25; ++k) p.Step(false);  // the remotes in, the owner into hover
    }
};

void Report(benchmark::State& state, double seconds) {
    state.counters["frame_share"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / kDisplayFrameMs;
}

void BM_PredictionStep(benchmark::State& state) {
    Match match;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        match.prediction->Step(false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds);
}
BENCHMARK(BM_PredictionStep)->Unit(benchmark::kMicrosecond);

void BM_BareWorldStep(benchmark::State& state) {
    Match match;
    quarrix::physics::World& world = *match.prediction;
    std::uint64_t tick = world.Tick();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.Step(++tick, 40);
        world.TakeEvents();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds);
}
BENCHMARK(BM_BareWorldStep)->Unit(benchmark::kMicrosecond);

}  // namespace
