#pragma once
// The effects on the recording backend and the recording audio output, over a
// game session on the demo data: either a recording being played (in game
// without a connection) or a connection to the test game server, whose
// settings record the test writes.
//
// Every sound of the catalogue plays a sample of its own length (64 frames
// plus its id), so that a recorded voice tells which sound it plays.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sound_catalogue.h"
#include "scene/effects.h"
#include "session/game_session.h"
#include "support/process.h"
#include "support/recording_audio_output.h"
#include "support/recording_backend.h"
#include "support/scripted_session.h"
#include "support/scripted_transport.h"
#include "support/temp_dir.h"
#include "support/test_game_server.h"
#include "tools/demo_data/ogg_vorbis_writer.h"

namespace quarrix::client::test {

inline std::filesystem::path EffectsDemoDataFolder() {
    return (quarrix::test::HelperProgram("scene_tests").parent_path() / QUARRIX_DEMO_DATA_RELATIVE).lexically_normal();
}

// The sound folder of the labelled catalogue, written once per program.
inline const std::filesystem::path& LabelledSoundFolder() {
    static const quarrix::test::TempDir folder;
    static const bool written = [] {
        std::filesystem::create_directories(folder / "base_sound");
        std::string index;
        for (SoundId id = 0; id < kSoundCatalogueSize; ++id) {
            const std::string stem = "s" + std::to_string(id);
            // Loud, unlimited, heard to 100000 units, equally important.
            index += std::string(SoundCatalogueName(id)) + " " + stem + " 1 0 0 10 100000 1 0\n";
            const std::vector<std::int16_t> pcm(static_cast<std::size_t>(64 + id), 1000);
            const std::vector<std::uint8_t> ogg = demo_data::EncodeOggVorbis(pcm, 1, 22050);
            quarrix::test::WriteFile(folder / "base_sound" / (stem + ".ogg"),
                                     std::string_view(reinterpret_cast<const char*>(ogg.data()), ogg.size()));
        }
        quarrix::test::WriteFile(folder / "base_sound" / "index.qgn", index);
        return true;
    }();
    (void)written;
    return folder.Path();
}

// The catalogue name a recorded voice plays.
inline std::string SoundOf(const quarrix::test::RecordedVoice& voice) {
    return std::string(SoundCatalogueName(static_cast<SoundId>(voice.samples.size()) - 64));
}

class EffectsFixture : public testing::Test {
protected:
    EffectsFixture()
        : transport_(std::make_shared<quarrix::test::TransportScript>()),
          session_(EffectsDemoDataFolder(), quarrix::test::MakeScriptedTransportFactory(transport_)) {
        auto output = std::make_unique<quarrix::test::RecordingAudioOutput>();
        output_ = output.get();
        audio_ = std::make_unique<Audio>(LabelledSoundFolder(), std::move(output));
        effects_ = std::make_unique<Effects>(&backend_, audio_.get(), EffectsDemoDataFolder());
    }

    // The demo map, as a recording plays it.
    void LoadReplayWorld() {
        session_.BeginReplayPlayback();
        session_.HandleMessage({22, server::protocol::NewWorld{"melee", 6, 6, 1.0f}}, now_);
    }

    // Connects to the test game server, which sends these settings and the
    // demo map; true once the connection is Ready.
    bool Connect(const server::protocol::SessionSettings& settings) {
        quarrix::test::GameServerScript script;
        script.settings = settings;
        server_ = std::make_unique<quarrix::test::TestGameServer>(quarrix::test::MakeScriptedLink(transport_),
                                                                  std::move(script));
        return quarrix::test::ConnectScripted(session_, *server_, now_);
    }
    void Pump(std::uint64_t advanceMs = 10) {
        session_.Pump(now_);
        if (server_) server_->Pump(now_);
        now_ += advanceMs;
    }

    // Names the own vehicle (without a prediction, the spawn stops after that).
    void SetOwnVehicle(std::int32_t id, std::int32_t kind, std::int32_t team) {
        server::protocol::OwnSpawn spawn;
        spawn.sequence = ++spawn_sequence_;
        spawn.unit_kind = static_cast<std::uint32_t>(kind);
        spawn.vehicle_id = static_cast<std::uint32_t>(id);
        spawn.team = static_cast<std::uint32_t>(team);
        try {
            session_.HandleMessage({24, spawn}, now_);
        } catch (const std::runtime_error&) {
        }
    }

    // A live entity placed in the world, written straight into the table.
    Entity& Put(std::int32_t id, std::int32_t kind, std::int32_t team, const EffectVector& position,
                float health = 1.0f) {
        Entity& entity = session_.World().Entities()[id];
        entity.id = id;
        entity.unit_kind = kind;
        entity.team = team;
        entity.definition_team = team;
        entity.health = health;
        entity.energy = 1.0f;
        entity.position = {position.x, position.y, position.z};
        entity.written_mask |= kPositionGroupBit;
        return entity;
    }

    // Every sound started so far, in order.
    std::vector<std::string> Played() const {
        std::vector<std::string> names;
        for (const auto& voice : output_->Voices()) names.push_back(SoundOf(*voice));
        return names;
    }
    // The sounds playing now.
    std::vector<std::string> Playing() const {
        std::vector<std::string> names;
        for (const auto& voice : output_->LiveVoices()) {
            if (voice->queued) names.push_back(SoundOf(*voice));
        }
        return names;
    }
    std::shared_ptr<quarrix::test::RecordedVoice> LastVoice() const { return output_->Voices().back(); }

    // The effect draws since the calls were last cleared, with their texture names.
    std::vector<std::pair<std::string, const quarrix::test::DrawPrimitivesCall*>> Draws() const {
        std::vector<std::pair<std::string, const quarrix::test::DrawPrimitivesCall*>> draws;
        for (const auto* call : backend_.CallsOf<quarrix::test::DrawPrimitivesCall>()) {
            std::string name;
            for (const auto& [texture, key] : effects_->Textures()) {
                if (key == call->texture_key) name = texture;
            }
            draws.emplace_back(name, call);
        }
        return draws;
    }
    std::size_t DrawsOf(const std::string& texture) const {
        std::size_t count = 0;
        for (const auto& [name, call] : Draws()) count += name == texture ? 1 : 0;
        return count;
    }

    quarrix::test::RecordingBackend backend_{640, 480};
    quarrix::test::RecordingAudioOutput* output_ = nullptr;
    std::unique_ptr<Audio> audio_;
    std::shared_ptr<quarrix::test::TransportScript> transport_;
    std::unique_ptr<quarrix::test::TestGameServer> server_;
    GameSession session_;
    std::unique_ptr<Effects> effects_;
    std::uint64_t now_ = 100000;
    std::uint32_t spawn_sequence_ = 0;
};

}  // namespace quarrix::client::test
