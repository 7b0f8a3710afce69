#pragma once
// Small data folders for the audio tests: a sound index written as text and
// short Ogg Vorbis samples made with the demo data's encoder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "tools/demo_data/ogg_vorbis_writer.h"

namespace quarrix::client::test {

// A two-tone signal: frames x channels interleaved values, each channel its own pitch.
inline std::vector<std::int16_t> Tone(std::uint32_t frames, std::uint32_t channels) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            // A triangle wave: integer-only, period 64 frames x (channel + 1).
            const std::uint32_t period = 64 * (c + 1);
            const auto phase = static_cast<std::int32_t>(i % period);
            const std::int32_t half = static_cast<std::int32_t>(period / 2);
            const std::int32_t level = phase < half ? phase : static_cast<std::int32_t>(period) - phase;
            pcm.push_back(static_cast<std::int16_t>((level * 2 - half) * 16000 / half));
        }
    }
    return pcm;
}

inline std::vector<std::uint8_t> ToneFile(std::uint32_t frames, std::uint32_t channels, std::uint32_t rate) {
    return demo_data::EncodeOggVorbis(Tone(frames, channels), channels, rate);
}

class SoundFolder {
public:
    // The data folder; the index goes to "base_sound/index.qgn".
    explicit SoundFolder(std::string_view index) {
        std::filesystem::create_directories(SoundPath());
        quarrix::test::WriteFile(SoundPath() / "index.qgn", index);
    }

    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::filesystem::path SoundPath() const { return dir_.Path() / "base_sound"; }

    void WriteSample(std::string_view stem, const std::vector<std::uint8_t>& bytes) const {
        quarrix::test::WriteFile(SoundPath() / (std::string(stem) + ".ogg"),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    void WriteTone(std::string_view stem, std::uint32_t frames = 512, std::uint32_t channels = 1,
                   std::uint32_t rate = 22050) const {
        WriteSample(stem, ToneFile(frames, channels, rate));
    }

private:
    quarrix::test::TempDir dir_;
};

}  // namespace quarrix::client::test
