// Makes the audio engine over the system's output for a data folder, plays one
// sound and prints the engine's last error text and the number of sounds
// playing: the test of the engine without its output device runs it with the
// device's library made unavailable.
//
//   audio_probe DATA_FOLDER SOUND_NAME
#include <cstdio>
#include <exception>

#include "audio/audio.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    try {
        quarrix::client::Audio audio(argv[1]);
        audio.Play(argv[2], quarrix::client::AudioPosition{}, 1.0f);
        std::printf("%s\n%u\n", audio.LastError().c_str(), audio.Statistics().active);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
