// One effects pass of a busy match on the recording backend: 2048 sprites in
// flight, 64 flying vehicles with thrusters and engine hums, 16 of them firing
// their guns every frame, against the 16.7 ms of a 60 Hz frame (the aim is
// under 1 ms). The counters give the draw calls and sprites of a pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "audio/audio.h"
#include "scene/effects.h"
#include "session/game_session.h"
#include "support/recording_audio_output.h"
#include "support/recording_backend.h"
#include "support/scripted_session.h"
#include "support/scripted_transport.h"
#include "support/test_game_server.h"

namespace quarrix::client::bench {
namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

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

}  // namespace
}  // namespace quarrix::client::bench
