// Applying one server update of 256 entities (position, velocity,
// orientation, spin, health and energy each) to the session's entity table,
// as a busy match delivers every frame. The limit in the same run is the
// frame: the counter "frame_share" is the time of one update as a share of
// 16.7 ms (one frame at 60 Hz).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "net/protocol/state_messages.h"
#include "session/world_state.h"

namespace {

namespace protocol = quarrix::server::protocol;

constexpr std::uint32_t kEntities = 256;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

protocol::Update MakeUpdate(std::uint32_t sequence, bool define) {
    protocol::Update update;
    update.sequence = sequence;
    for (std::uint32_t i = 0; i < kEntities; ++i) {
        protocol::EntityRecord& record = update.entities.emplace_back();
        record.id = 100 + i;
        record.field_mask = 0xBE | (define ? protocol::kEntityDefinition : 0);
        record.unit_kind = static_cast<std::int32_t>(i % 38);
        record.definition_team = 1 + static_cast<std::int32_t>(i % 2);
        record.team = record.definition_team;
        const float t = static_cast<float>(sequence) * 0.001f + static_cast<float>(i);
        record.position = protocol::QuantizedVector{{t, 2.0f * t, 30.0f}, {0.25f, 0.25f, 0.25f}};
        record.velocity = protocol::QuantizedVector{{1.0f, 0.5f, 0.0f}, {0.03f, 0.03f, 0.03f}};
        record.orientation = protocol::QuantizedVector{{0.0f, 0.1f, t}, {0.001f, 0.001f, 0.001f}};
        record.spin = protocol::QuantizedVector{{0.0f, 0.0f, 0.2f}, {0.01f, 0.01f, 0.01f}};
        record.health = 0.75f;
        record.energy = 0.5f;
        record.report = i % 16 == 0;
    }
    return update;
}

void BM_ApplyUpdateOf256Entities(benchmark::State& state) {
    quarrix::client::WorldState world;
    world.ApplyUpdate(MakeUpdate(1, true), 0);
    // Updates 50 ms apart on both clocks, as the server sends them.
    std::vector<protocol::Update> updates;
    for (std::uint32_t i = 0; i < 64; ++i) updates.push_back(MakeUpdate(100 + 50 * i, false));
    std::uint64_t now = 0;
    std::uint32_t base = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        protocol::Update& update = updates[next];
        update.sequence = base + 100 + 50 * static_cast<std::uint32_t>(next);
        now += 50;
        benchmark::DoNotOptimize(world.ApplyUpdate(update, now));
        if (++next == updates.size()) {
            next = 0;
            base += 50 * static_cast<std::uint32_t>(updates.size());
            // The replica tracks are drained by the session tick each frame;
            // here a fresh table keeps them from growing without bound.
            state.PauseTiming();
            world = quarrix::client::WorldState();
            world.ApplyUpdate(MakeUpdate(base + 1, true), now);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    // elapsed / (iterations x frame): one update's time over the frame's.
    state.counters["frame_share"] = benchmark::Counter(
        kFrameBudgetMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyUpdateOf256Entities)->Unit(benchmark::kMicrosecond);

}  // namespace
