// One whole frame of a game run in the game view: the real client objects on
// the demo map against the test game server, drawing into the recording
// backend. Each iteration the server sends an update of every unit (64 or
// 256 tanks and scouts hovering around the own tank), and the client runs one
// frame: the network pump and apply, prediction, replicas, the session's
// steps, the control state and tick, the scene and its submission. The run's
// clock moves on by exactly one 60 Hz frame per frame, so every run
// simulates the same match however loaded the machine is (on the real clock
// a late frame simulates more and can fall into catch-up). The limit in the
// same run is the frame: "frame_share" is one frame's time as a share of
// 16.7 ms (60 Hz); the aim is below 0.1. The same frame with the frame
// profiler recording (its GPU queries always ready) against the frame without
// it gives the profiler's share of a game frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/game_run_rig.h"
#include "base/frame_profiler.h"
#include "bench/frame_budget.h"
#include "data/world_assets.h"
#include "net/protocol/state_messages.h"
#include "support/ready_profile_gpu.h"
#include "support/recording_backend.h"

namespace {

namespace protocol = quarrix::server::protocol;
using quarrix::test::GameRunRig;

using quarrix::client::bench::kFrameBudgetMs;

// The server sends the units in updates of at most 64 (one datagram each).
constexpr std::uint32_t kUnitsPerUpdate = 64;

// One 60 Hz frame on the run's clock.
constexpr std::int64_t kFrameNs = 16'666'667;

// The height of the body above the ground at which the physics holds a
// resting vehicle at the controls' default jet level (0.3) on the demo map:
// World::Step with the demo shapes and support jets, settled for 20 s. The
// units' tanks are of team 1 (tank_2), their scouts of team 2 (scout_1).
constexpr float kTankHoverHeight = 2.85f;
constexpr float kScoutHoverHeight = 2.44f;

// Where the grid of units lies: 16 to a row, 48 apart, from (100, 700). The
// units drive east by up to 20 in 20 s and then start over.
constexpr float kGridX = 100.0f;
constexpr float kGridY = 700.0f;
constexpr float kGridStep = 48.0f;
constexpr std::uint32_t kGridRow = 16;
constexpr float kDriftRange = 20.0f;
// Half the side of a square that holds a tank or a scout of the demo data
// seen from above, and the room kept between a unit and a building.
constexpr float kFootprintHalf = 6.0f;
constexpr float kBuildingClearance = 8.0f;

// A unit's place in the grid and the ground its hull hovers over.
struct UnitPlace {
    float x = 0;
    float y = 0;
    float ground = 0;
};

// The places of `count` units: the grid's slots in order, passing over a slot
// whose track comes near a building (a server never puts a unit inside one;
// one put there every update makes the client's physics push it out every
// step), each unit hovering over the highest ground of its track.
std::vector<UnitPlace> PlaceUnits(const quarrix::client::assets::WorldAssets& world, std::uint32_t count) {
    const auto& land = world.land;
    const auto& instances = world.static_geometry.instances;
    const auto& shapes = *world.collision_shapes;
    std::vector<UnitPlace> places;
    for (std::uint32_t slot = 0; places.size() < count; ++slot) {
        const float x = kGridX + kGridStep * static_cast<float>(slot % kGridRow);
        const float y = kGridY + kGridStep * static_cast<float>(slot / kGridRow);
        if (x + kDriftRange + kFootprintHalf >= land.extent_x || y + kFootprintHalf >= land.extent_z) {
            throw std::runtime_error("the map has no room for " + std::to_string(count) + " units");
        }
        bool blocked = false;
        for (std::size_t i = 0; i < instances.size() && !blocked; ++i) {
            const float ix = static_cast<float>(instances[i].position_x);
            const float iy = static_cast<float>(instances[i].position_y);
            const float dx = std::clamp(ix, x, x + kDriftRange) - ix;
            const float dy = y - iy;
            const float reach = shapes[i].BoundingRadius() + kFootprintHalf + kBuildingClearance;
            blocked = dx * dx + dy * dy < reach * reach;
        }
        if (blocked) continue;
        const std::optional<float> ground = land.HeightBoundOver(x - kFootprintHalf, y - kFootprintHalf,
                                                                 x + kDriftRange + kFootprintHalf, y + kFootprintHalf);
        if (!ground) throw std::runtime_error("no ground under a unit");
        places.push_back({x, y, *ground});
    }
    return places;
}

// Units first..first+count of the match at the server's time: tanks and
// scouts of both teams hovering around the own tank, driving slowly east.
protocol::Update UnitsUpdate(const std::vector<UnitPlace>& places, std::uint32_t first, std::uint32_t count,
                             std::uint64_t nowMs, bool define) {
    protocol::Update update;
    update.sequence = static_cast<std::uint32_t>(100000 + nowMs + first / kUnitsPerUpdate);
    const float drift = static_cast<float>(nowMs % 20000) * 0.001f;
    for (std::uint32_t i = first; i < first + count; ++i) {
        protocol::EntityRecord& record = update.entities.emplace_back();
        record.id = 1000 + i;
        record.field_mask = 0xBE | (define ? std::uint32_t{protocol::kEntityDefinition} : 0u);
        record.unit_kind = static_cast<std::int32_t>(i % 2);
        record.definition_team = 1 + static_cast<std::int32_t>(i % 2);
        record.team = record.definition_team;
        const UnitPlace& place = places[i];
        const float hover = record.unit_kind == 1 ? kScoutHoverHeight : kTankHoverHeight;
        record.position =
            protocol::QuantizedVector{{place.x + drift, place.y, place.ground + hover}, {0.25f, 0.25f, 0.25f}};
        record.velocity = protocol::QuantizedVector{{1.0f, 0.0f, 0.0f}, {0.03f, 0.03f, 0.03f}};
        record.orientation = protocol::QuantizedVector{{0.0f, 0.0f, 0.5f}, {0.001f, 0.001f, 0.001f}};
        record.spin = protocol::QuantizedVector{{0.0f, 0.0f, 0.0f}, {0.01f, 0.01f, 0.01f}};
        record.health = 0.75f;
        record.energy = 0.5f;
    }
    return update;
}

void SendUnits(GameRunRig& rig, const std::vector<UnitPlace>& places, bool define) {
    const auto units = static_cast<std::uint32_t>(places.size());
    for (std::uint32_t first = 0; first < units; first += kUnitsPerUpdate) {
        rig.server.SendUpdate(
            UnitsUpdate(places, first, std::min(kUnitsPerUpdate, units - first), rig.Screen().now, define));
    }
}

// The client in the game with its tank among `units` others.
std::vector<UnitPlace> EnterCrowdedMatch(GameRunRig& rig, std::uint32_t units) {
    rig.UseFixedClock(kFrameNs);
    rig.Start();
    if (!rig.StepUntilInGameWithTank()) throw std::runtime_error("no match: " + rig.Describe());
    std::vector<UnitPlace> places = PlaceUnits(*rig.Screen().session->Assets(), units);
    SendUnits(rig, places, true);
    for (int frame = 0; frame < 10; ++frame) rig.Step();
    const std::size_t known = rig.Screen().session->World().Entities().size();
    if (known < units) throw std::runtime_error("units missing: " + std::to_string(known));
    return places;
}

void RunGameViewFrames(benchmark::State& state, bool profiled) {
    const auto units = static_cast<std::uint32_t>(state.range(0));
    GameRunRig rig;
    const std::vector<UnitPlace> places = EnterCrowdedMatch(rig, units);

    double seconds = 0.0;
    std::map<std::string, double> phaseMs;
    // The recording backend's journal is test machinery: emptied between frames.
    auto& recording = dynamic_cast<quarrix::test::RecordingBackend&>(*rig.Screen().backend);
    quarrix::test::DiscardingProfilePlatform platform;
    std::unique_ptr<quarrix::client::FrameProfiler> profiler;
    const auto openProfiler = [&] {
        profiler = std::make_unique<quarrix::client::FrameProfiler>(platform);
        profiler->Open("bench.jsonl", std::make_unique<quarrix::test::ReadyProfileGpu>(), nullptr, {true, 300, 0, 30},
                       640, 480, "{}");
        quarrix::client::FrameProfiler::SetActive(profiler.get());
    };
    if (profiled) openProfiler();
    for (auto _ : state) {
        if (profiled && profiler->Ended()) openProfiler();  // after 300 s of frames
        recording.ClearCalls();
        SendUnits(rig, places, false);
        rig.AdvanceClock();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rig.run->Frame());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const quarrix::client::FramePhaseMark& mark : rig.Screen().last_phases.Marks()) {
            phaseMs[mark.name] += mark.ms;
        }
        const std::uint64_t now = rig.Screen().now;
        rig.server.Pump(now);
        rig.match->Pump(now);
    }
    profiler.reset();
    const double frameMs = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = frameMs;
    state.counters["frame_share"] = frameMs / kFrameBudgetMs;
    for (const auto& [name, ms] : phaseMs) state.counters[name] = ms / static_cast<double>(state.iterations());
    state.counters["entities"] = static_cast<double>(rig.Screen().session->World().Entities().size());
    state.counters["triangles"] = static_cast<double>(rig.Screen().draw_stats.triangles);
}
void BM_GameViewFrame(benchmark::State& state) {
    RunGameViewFrames(state, false);
}
void BM_GameViewFrameProfiled(benchmark::State& state) {
    RunGameViewFrames(state, true);
}
// The render phase's drawing alone (world, effects, interface, overlays),
// repeated on one state of the match: the render half of the frame without
// the session's work, whose cost follows the clock (a frame that comes late
// has more to simulate).
void BM_GameViewDraw(benchmark::State& state) {
    GameRunRig rig;
    EnterCrowdedMatch(rig, static_cast<std::uint32_t>(state.range(0)));
    auto& recording = dynamic_cast<quarrix::test::RecordingBackend&>(*rig.Screen().backend);
    double seconds = 0.0;
    for (auto _ : state) {
        recording.ClearCalls();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(quarrix::client::DrawFrame(rig.Screen()));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double drawMs = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["draw_ms"] = drawMs;
    state.counters["frame_share"] = drawMs / kFrameBudgetMs;
}

BENCHMARK(BM_GameViewFrame)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameViewDraw)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameViewFrameProfiled)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
