// The demo sound set: the index reads, and every sample decodes to the audio
// it was made from.
#include "tools/demo_data/demo_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string_view>

#include "audio/audio.h"
#include "audio/decoded_sample.h"
#include "audio/sound_index.h"
#include "data/asset_file.h"
#include "demo_data_folder.h"
#include "support/recording_audio_output.h"

namespace quarrix::client {
namespace {

TEST(DemoSounds, EverySampleDecodesToWhatItWasMadeFrom) {
    const std::filesystem::path folder = test::DemoDataFolder() / "base_sound";
    for (const demo_data::DemoSample& made : demo_data::DemoSoundSamples()) {
        SCOPED_TRACE(made.stem);
        const DecodedSample decoded =
            DecodeSoundSample(assets::ReadAssetFile(folder / (made.stem + ".ogg")), made.stem);
        EXPECT_EQ(decoded.sample_rate, made.sample_rate);
        EXPECT_EQ(decoded.channels, made.channels);
        ASSERT_EQ(decoded.values.size(), made.pcm.size());
        // Lossy, but close: the error stays 30 dB below the signal.
        double signal = 0.0;
        double error = 0.0;
        for (std::size_t i = 0; i < made.pcm.size(); ++i) {
            signal += double(made.pcm[i]) * made.pcm[i];
            error += (double(made.pcm[i]) - decoded.values[i]) * (double(made.pcm[i]) - decoded.values[i]);
        }
        EXPECT_GT(10.0 * std::log10(signal / error), 30.0);
    }
}

// Every record names a catalogue sound and plays (more instances than a
// sound's limit would be refused, so each plays once here).
TEST(DemoSounds, EveryDefinedSoundPlays) {
    auto output = std::make_unique<quarrix::test::RecordingAudioOutput>();
    quarrix::test::RecordingAudioOutput& recorded = *output;
    Audio audio(test::DemoDataFolder(), std::move(output));
    audio.PreloadAll();
    const SoundDefinitions definitions =
        ParseSoundIndex(assets::BytesToString(assets::ReadAssetFile(test::DemoDataFolder() / "base_sound/index.qgn")));
    EXPECT_GE(definitions.size(), 20u);
    std::set<std::string_view> catalogue;
    for (SoundId id = 0; id < kSoundCatalogueSize; ++id) catalogue.insert(Audio::SoundName(id));
    for (const auto& [name, definition] : definitions) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(catalogue.contains(name));
        const std::size_t before = recorded.Voices().size();
        audio.Play(name, AudioPosition{}, 1.0f);
        EXPECT_EQ(recorded.Voices().size(), before + 1);
    }
    EXPECT_EQ(audio.Statistics().samples, demo_data::DemoSoundSamples().size());
}

}  // namespace
}  // namespace quarrix::client
