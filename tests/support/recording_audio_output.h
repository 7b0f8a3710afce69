#pragma once
// RecordingAudioOutput: an AudioOutput that plays nothing and keeps the state
// of every voice it made, so that tests of the audio engine and of the code
// that plays sounds check natively what would be heard.
//
//   auto output = std::make_unique<quarrix::test::RecordingAudioOutput>();
//   quarrix::test::RecordingAudioOutput& recorded = *output;
//   quarrix::client::Audio audio(dataFolder, std::move(output));
//   audio.Play("CLICK_MINOR", {}, 1.0f);
//   EXPECT_EQ(recorded.Voices().size(), 1u);
//   recorded.Voices()[0]->PlayOut();   // the buffer ran out
//
// A voice "plays" while a buffer is queued, as XAudio2 reports it: from Submit
// until Flush, or until the test plays a non-looping buffer out. Voice records
// outlive their voices (destroyed is then set). Failures are scripted with the
// public switches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_output.h"

namespace quarrix::test {

struct RecordedVoice {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::span<const std::int16_t> samples;  // the last submitted buffer
    bool loop = false;
    int submits = 0;
    bool queued = false;   // a buffer is queued
    bool started = false;  // Start was called and no Stop after it
    int starts = 0;
    float volume = 1.0f;
    float left = 1.0f;  // gains into the outputs, as last set
    float right = 1.0f;
    float frequency_ratio = 1.0f;
    bool destroyed = false;

    // The buffer has played out: a non-looping one leaves the queue.
    void PlayOut() {
        if (!loop) queued = false;
    }
};

class RecordingAudioOutput final : public quarrix::client::AudioOutput {
public:
    bool available = true;
    bool fail_create = false;
    bool fail_submit = false;
    bool fail_start = false;

    bool IsAvailable() override { return available; }
    std::unique_ptr<quarrix::client::AudioVoice> CreateVoice(std::uint32_t sampleRate, std::uint32_t channels) override;

    // Every voice made, in order of creation.
    const std::vector<std::shared_ptr<RecordedVoice>>& Voices() const { return voices_; }
    // The voices not destroyed yet.
    std::vector<std::shared_ptr<RecordedVoice>> LiveVoices() const;
    // Plays out every live non-looping buffer.
    void PlayOutAll();

private:
    std::vector<std::shared_ptr<RecordedVoice>> voices_;
};

}  // namespace quarrix::test
