/*
 * Gives the audio engine voices that play nothing and only record. Each RecordingVoice writes its
 * calls into a RecordedVoice that it shares with the output's list, so a test can still read the
 * record after the engine destroys the voice. Voices read the output's public fail switches at
 * call time, so a test can flip a switch after a voice exists. Each voice holds a reference to its
 * output, so the output must outlive all its voices.
 */
#include "recording_audio_output.h"

namespace quarrix::test {
namespace {

class RecordingVoice final : public quarrix::client::AudioVoice {
public:
    RecordingVoice(std::shared_ptr<RecordedVoice> record, const RecordingAudioOutput& output)
        : record_(std::move(record)), output_(output) {}
    // A destroyed voice reads as neither queued nor started, so later checks see it silent.
    ~RecordingVoice() override {
        record_->destroyed = true;
        record_->queued = false;
        record_->started = false;
    }

    // A scripted failure returns before anything is recorded, so submits stays unchanged. Only the
    // span is kept; the caller still owns the samples.
    bool Submit(std::span<const std::int16_t> samples, bool loop) override {
        if (output_.fail_submit) return false;
        record_->samples = samples;
        record_->loop = loop;
        record_->queued = true;
        ++record_->submits;
        return true;
    }
    // Stop leaves the buffer queued, so IsPlaying stays true until Flush or PlayOut.
    void Stop() override { record_->started = false; }
    void Flush() override { record_->queued = false; }
    bool Start() override {
        if (output_.fail_start) return false;
        record_->started = true;
        ++record_->starts;
        return true;
    }
    // Playing means a buffer is queued, whether or not Start was called.
    bool IsPlaying() override { return record_->queued; }
    void SetVolumeAndPan(float volume, float left, float right) override {
        record_->volume = volume;
        record_->left = left;
        record_->right = right;
    }
    float FrequencyRatio() override { return record_->frequency_ratio; }
    void SetFrequencyRatio(float ratio) override { record_->frequency_ratio = ratio; }
    float Volume() override { return record_->volume; }

private:
    std::shared_ptr<RecordedVoice> record_;
    const RecordingAudioOutput& output_;
};

}  // namespace

std::unique_ptr<quarrix::client::AudioVoice> RecordingAudioOutput::CreateVoice(std::uint32_t sampleRate,
                                                                               std::uint32_t channels) {
    // When output is unavailable or creation is scripted to fail, nothing is recorded and null is
    // returned.
    if (!available || fail_create) return nullptr;
    auto record = std::make_shared<RecordedVoice>();
    record->sample_rate = sampleRate;
    record->channels = channels;
    // The output keeps its own reference, so the record outlives the voice.
    voices_.push_back(record);
    return std::make_unique<RecordingVoice>(std::move(record), *this);
}

std::vector<std::shared_ptr<RecordedVoice>> RecordingAudioOutput::LiveVoices() const {
    std::vector<std::shared_ptr<RecordedVoice>> live;
    for (const auto& voice : voices_) {
        // Records of destroyed voices stay in voices_ but are left out here.
        if (!voice->destroyed) live.push_back(voice);
    }
    return live;
}

void RecordingAudioOutput::PlayOutAll() {
    for (const auto& voice : voices_) {
        // PlayOut leaves looping buffers queued.
        if (!voice->destroyed) voice->PlayOut();
    }
}

}  // namespace quarrix::test
