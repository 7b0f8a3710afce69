// Linux builds have no sound device: the output exists and reports that it
// cannot play, which is the path the engine takes without XAudio2.
#include "audio/audio_output.h"

namespace quarrix::client {
namespace {

class UnavailableOutput final : public AudioOutput {
public:
    bool IsAvailable() override { return false; }
    std::unique_ptr<AudioVoice> CreateVoice(std::uint32_t, std::uint32_t) override { return nullptr; }
};

}  // namespace

std::unique_ptr<AudioOutput> CreateAudioOutput() {
    return std::make_unique<UnavailableOutput>();
}

}  // namespace quarrix::client
