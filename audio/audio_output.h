#pragma once
// The sound output device and its voices, as the audio engine sees them. The
// product's output is XAudio2 2.9 (audio_output_win32.cpp); tests give the
// engine a recording output instead.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace quarrix::client {

// One playing sound: signed 16-bit PCM at a fixed rate and channel count.
class AudioVoice {
public:
    // Ends the sound at once. After this the submitted buffer is no longer read.
    virtual ~AudioVoice() = default;
    // Queues the whole buffer (interleaved values; the caller keeps it alive
    // until the voice is destroyed or flushed); loop repeats it without end.
    virtual bool Submit(std::span<const std::int16_t> samples, bool loop) = 0;
    // Pauses; queued buffers stay queued.
    virtual void Stop() = 0;
    // Drops the queued buffers.
    virtual void Flush() = 0;
    // Starts or resumes playback.
    virtual bool Start() = 0;
    // True while a buffer is queued, stopped or not; false once it played out.
    virtual bool IsPlaying() = 0;
    // The voice volume and the gains of the source into the left and right outputs.
    virtual void SetVolumeAndPan(float volume, float left, float right) = 0;
    // The playback speed ratio; 1 when the device cannot tell.
    virtual float FrequencyRatio() = 0;
    virtual void SetFrequencyRatio(float ratio) = 0;
    // The voice volume; 0 when the device cannot tell.
    virtual float Volume() = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual bool IsAvailable() = 0;
    // A stopped voice with nothing queued, or null when none can be made.
    virtual std::unique_ptr<AudioVoice> CreateVoice(std::uint32_t sampleRate, std::uint32_t channels) = 0;
};

// The system's output. Always returns an output; IsAvailable tells whether it
// can play (it cannot when XAudio2 is missing or fails to start).
std::unique_ptr<AudioOutput> CreateAudioOutput();

// The gains from the source channels into the two outputs, row by source
// channel: mono (left, right); stereo (left, 0, 0, right): each source channel
// goes only to its own side.
std::array<float, 4> StereoOutputMatrix(std::uint32_t sourceChannels, float left, float right);

}  // namespace quarrix::client
