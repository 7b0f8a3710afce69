// One effects pass of a busy match on the recording backend: 2048 sprites in
// flight, 64 flying vehicles with thrusters and engine hums, 16 of them firing
// their guns every frame, against the 16.7 ms of a 60 Hz frame (the aim is
// under 1 ms). The counters give the draw calls and sprites of a pass.
//
// The reactions, which run inside the network pump for every message: an
// entity-state message of 256 updates (hits and new projectiles) and a
// removal of 64 units (wrecks and bursts); and the hitbox overlay of 256
// units, each against the same frame budget.
#include <benchmark/benchmark.h>

#include <memory>

#include "audio/audio.h"
#include "bench/frame_budget.h"
#include "scene/effects.h"
#include "session/game_session.h"
#include "support/recording_audio_output.h"
#include "support/recording_backend.h"
#include "support/scripted_session.h"
#include "support/scripted_transport.h"
#include "support/test_game_server.h"

namespace quarrix::client::bench {
namespace {

server::protocol::SessionSettings GunSettings() {
    server::protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    auto& gun = settings.weapon_slots[0];
    gun.bytes[server::protocol::kSlotAvailable] = 1;
    gun.bytes[server::protocol::kSlotInRawMask] = 1;
    gun.integers[0] = 10;  // a shot every frame
    gun.real = 0.5f;
    gun.launch_values = {0, 300, 0, 0.01f};
    return settings;
}

struct BusyMatch {
    std::shared_ptr<quarrix::test::TransportScript> transport = std::make_shared<quarrix::test::TransportScript>();
    GameSession session{QUARRIX_DEMO_DATA_DIR, quarrix::test::MakeScriptedTransportFactory(transport)};
    quarrix::test::TestGameServer server{quarrix::test::MakeScriptedLink(transport), [] {
                                             quarrix::test::GameServerScript script;
                                             script.settings = GunSettings();
                                             return script;
                                         }()};
    quarrix::test::RecordingBackend backend{640, 480};
    Audio audio{QUARRIX_DEMO_DATA_DIR, std::make_unique<quarrix::test::RecordingAudioOutput>()};
    std::unique_ptr<Effects> effects;
    Camera camera;
    std::uint64_t now = 100000;

    BusyMatch() {
        if (!quarrix::test::ConnectScripted(session, server, now)) throw std::runtime_error("no connection");
        const float ground = session.Assets()->land.HeightAt(1280.0f, 1280.0f);
        camera = Camera::LookAt({1280.0f, 1000.0f, ground + 120.0f}, {1280.0f, 1280.0f, ground + 20.0f}, 640, 480);
        for (std::int32_t i = 0; i < 64; ++i) {
            Entity& tank = session.World().Entities()[100 + i];
            tank.id = 100 + i;
            tank.unit_kind = i % 2 == 0 ? 0 : 1;
            tank.team = tank.definition_team = 1 + i % 2;
            tank.position = {1180.0f + 25.0f * static_cast<float>(i % 8), 1180.0f + 25.0f * static_cast<float>(i / 8),
                             ground + 30.0f};
            tank.velocity = {20.0f, 0.0f, 0.0f};
            tank.written_mask |= kPositionGroupBit;
            tank.status_value_1 = 0;
            tank.status_value_3 = i < 16 ? 1 : 0;  // the first sixteen fire
        }
        effects = std::make_unique<Effects>(&backend, &audio, QUARRIX_DEMO_DATA_DIR);
        effects->SetActive(true);
        effects->SetImprovedModels(true);
        TopUpSprites();
        effects->Draw(session, camera, now, false, false);  // textures and emitters made once
    }

    void TopUpSprites() {
        for (std::size_t i = effects->Sprites().size(); i < Effects::kMaxSprites - 32; ++i) {
            const auto f = static_cast<float>(i);
            effects->AddSprite(
                {1200.0f + static_cast<float>(i % 64) * 2.5f, 1250.0f + static_cast<float>(i / 64) * 2.0f,
                 session.Assets()->land.HeightAt(1280.0f, 1280.0f) + 10.0f + f * 0.01f},
                "fire/1", 1.5f, now, 1000000000, 0xFFFFC297u, true, {0.0f, 0.0f, 1.0f});
        }
    }
};

void BM_EffectsDrawBusyMatch(benchmark::State& state) {
    BusyMatch match;
    std::uint64_t draws = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        match.backend.ClearCalls();
        match.TopUpSprites();  // the guns' impacts and tracers keep the list at its cap
        const std::uint64_t before = match.effects->Statistics().effect_quads;
        match.now += 16;
        state.ResumeTiming();
        match.effects->Draw(match.session, match.camera, match.now, false, false);
        draws += match.effects->Statistics().effect_quads - before;
        ++frames;
    }
    state.counters["draw_calls"] = static_cast<double>(draws) / static_cast<double>(frames);
    state.counters["sprites"] = match.effects->Statistics().sprite_count;
    state.counters["frame_budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_EffectsDrawBusyMatch)->Unit(benchmark::kMillisecond);

// 256 units in the table: tanks, scouts and structures, every kind the
// reactions and the overlay look at.
void Populate(BusyMatch& match, std::int32_t firstId, std::int32_t count) {
    const float ground = match.session.Assets()->land.HeightAt(1280.0f, 1280.0f);
    for (std::int32_t i = 0; i < count; ++i) {
        Entity& unit = match.session.World().Entities()[firstId + i];
        unit.id = firstId + i;
        unit.unit_kind = i % 3 == 2 ? 25 : i % 2;
        unit.team = unit.definition_team = 1 + i % 2;
        unit.health = 1.0f;
        unit.position = {1100.0f + 20.0f * static_cast<float>(i % 16), 1100.0f + 20.0f * static_cast<float>(i / 16),
                         ground + 20.0f};
        unit.velocity = {5.0f, 0.0f, 0.0f};
        unit.written_mask |= kPositionGroupBit;
    }
}

// The message once per iteration, each time on freshly reset effects.
void React(benchmark::State& state, BusyMatch& match, const net::Packet& packet) {
    for (auto _ : state) {
        state.PauseTiming();
        match.audio.StopAll();
        match.effects->Reset();
        match.effects->SetActive(true);
        state.ResumeTiming();
        match.effects->OnPacket(packet, match.session, match.now);
    }
    state.counters["frame_budget_ms"] = kFrameBudgetMs;
}

void BM_EffectsOnPacketEntityStates(benchmark::State& state) {
    BusyMatch match;
    Populate(match, 1000, 192);
    server::protocol::Update update;
    update.sequence = 500000;
    for (std::int32_t i = 0; i < 256; ++i) {
        server::protocol::EntityRecord record;
        // 192 hits on known units, 64 new hunters.
        record.id = static_cast<std::uint32_t>(i < 192 ? 1000 + i : 5000 + i);
        record.unit_kind = i < 192 ? -1 : 8;
        if (i < 192) record.health = 0.5f;
        record.position = server::protocol::QuantizedVector{{1200.0f + static_cast<float>(i), 1200.0f, 50.0f}, {}};
        update.entities.push_back(record);
    }
    const net::Packet packet{14, update};
    React(state, match, packet);
    state.counters["updates"] = 256;
}
BENCHMARK(BM_EffectsOnPacketEntityStates)->Unit(benchmark::kMillisecond);

void BM_EffectsOnPacketRemovals(benchmark::State& state) {
    BusyMatch match;
    Populate(match, 1000, 64);
    server::protocol::EntitiesRemoved removals{600000, {}};
    for (std::uint32_t i = 0; i < 64; ++i) removals.entities.push_back({1000 + i, 1});
    const net::Packet packet{21, removals};
    React(state, match, packet);
    state.counters["debris"] = static_cast<double>(match.effects->Debris().size());
}
BENCHMARK(BM_EffectsOnPacketRemovals)->Unit(benchmark::kMillisecond);

void BM_EffectsDrawHitboxes(benchmark::State& state) {
    BusyMatch match;
    match.session.World().Entities().clear();
    Populate(match, 1000, 256);
    match.effects->DrawHitboxes(match.session, match.camera, match.now, true);  // the edge lists made once
    for (auto _ : state) {
        state.PauseTiming();
        match.backend.ClearCalls();
        state.ResumeTiming();
        match.effects->DrawHitboxes(match.session, match.camera, match.now, true);
    }
    state.counters["edges"] = match.effects->Statistics().hitbox_edges;
    state.counters["draw_calls"] =
        static_cast<double>(match.backend.CallsOf<quarrix::test::DrawPrimitivesCall>().size());
    state.counters["frame_budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_EffectsDrawHitboxes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarrix::client::bench
