// The audio engine's work for one second of a busy game, and the sample
// decoder against stb_vorbis's own whole-file decode.
//
// One second is 60 frames: each moves the listener and 96 attached engine
// sounds and starts four shots, which steal from each other at their
// instance limit. The counter "x_realtime" is seconds of game handled per
// second of wall time (above 1 keeps up; the mixing itself is XAudio2's, on
// its own thread). The decode pair decodes the same demo explosion; both give
// the same values.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "audio/audio.h"
#include "audio/decoded_sample.h"
#include "tools/demo_data/demo_data_set.h"
#include "tools/demo_data/demo_sounds.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

namespace {

using quarrix::client::Audio;
using quarrix::client::AudioPosition;

// An output whose voices accept everything and play for ever.
class NullVoice final : public quarrix::client::AudioVoice {
public:
    bool Submit(std::span<const std::int16_t>, bool) override { return true; }
    void Stop() override {}
    void Flush() override {}
    bool Start() override { return true; }
    bool IsPlaying() override { return true; }
    void SetVolumeAndPan(float volume, float left, float right) override {
        benchmark::DoNotOptimize(volume + left + right);
    }
    float FrequencyRatio() override { return 1.0f; }
    void SetFrequencyRatio(float) override {}
    float Volume() override { return 1.0f; }
};

class NullOutput final : public quarrix::client::AudioOutput {
public:
    bool IsAvailable() override { return true; }
    std::unique_ptr<quarrix::client::AudioVoice> CreateVoice(std::uint32_t, std::uint32_t) override {
        return std::make_unique<NullVoice>();
    }
};

// The demo sounds in a folder of their own, written once.
const std::filesystem::path& DemoSoundFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("quarrix-audio-bench-" + std::to_string(::getpid()));
        quarrix::demo_data::FileSet files;
        quarrix::demo_data::AddDemoSounds(files);
        quarrix::demo_data::WriteFileSet(files, path.string());
        std::atexit([] { std::filesystem::remove_all(DemoSoundFolder()); });
        return path;
    }();
    return folder;
}

void EngineSecondOf96Voices(benchmark::State& state) {
    Audio audio(DemoSoundFolder(), std::make_unique<NullOutput>());
    audio.PreloadAll();
    for (std::int32_t unit = 1; unit <= 96; ++unit) {
        audio.PlayAttached("TANK", unit, {}, {static_cast<float>(unit), 0.0f, 0.0f}, 1.0f);
    }
    float time = 0.0f;
    const Audio::UnitLocator locate = [&](std::int32_t unit, const Audio::Vector&) -> std::optional<Audio::Vector> {
        const float angle = time + static_cast<float>(unit);
        return Audio::Vector{100.0f * std::cos(angle), 100.0f * std::sin(angle), 5.0f};
    };
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            time += 1.0f / 60.0f;
            audio.SetListener({std::cos(time), std::sin(time), 2.0f}, {-std::sin(time), std::cos(time), 0.0f}, locate);
            for (int shot = 0; shot < 4; ++shot) {
                audio.PlayWorld("GUN_FIRE", AudioPosition{static_cast<float>(shot * 40), 20.0f, 0.0f, true}, 1.0f,
                                1.0f);
            }
        }
    }
    if (audio.Statistics().active != 96) state.SkipWithError("the voice list is not full");
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(EngineSecondOf96Voices)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> ExplosionFile() {
    quarrix::demo_data::FileSet files;
    quarrix::demo_data::AddDemoSounds(files);
    return files.at("base_sound/explosion.ogg");
}

std::vector<std::int16_t> StbDecodeMemory(const std::vector<std::uint8_t>& file) {
    int channels = 0;
    int rate = 0;
    short* output = nullptr;
    const int frames = stb_vorbis_decode_memory(file.data(), static_cast<int>(file.size()), &channels, &rate, &output);
    if (frames <= 0) throw std::runtime_error("stb_vorbis_decode_memory failed");
    std::vector<std::int16_t> values(output, output + static_cast<std::size_t>(frames) * channels);
    std::free(output);
    return values;
}

void DecodeSoundSample(benchmark::State& state) {
    const std::vector<std::uint8_t> file = ExplosionFile();
    if (quarrix::client::DecodeSoundSample(file, "explosion").values != StbDecodeMemory(file)) {
        state.SkipWithError("the decoders disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::client::DecodeSoundSample(file, "explosion"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(DecodeSoundSample)->Unit(benchmark::kMicrosecond);

void PeerStbDecodeMemory(benchmark::State& state) {
    const std::vector<std::uint8_t> file = ExplosionFile();
    for (auto _ : state) benchmark::DoNotOptimize(StbDecodeMemory(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(PeerStbDecodeMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
