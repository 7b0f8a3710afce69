#pragma once
// The demo sound set: "base_sound/index.qgn" and a few short Ogg Vorbis
// samples made from integer-only synthesis (clicks, shots, explosions, engine
// and zoom loops, a stereo alarm), so that every run writes the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

struct DemoSample {
    std::string stem;  // the file is "base_sound/<stem>.ogg"
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::vector<std::int16_t> pcm;  // interleaved, what the file encodes
};

// The samples in the order they are written.
std::vector<DemoSample> DemoSoundSamples();

// The text of the demo sound index.
std::string DemoSoundIndex();

// Adds "base_sound/index.qgn" and "base_sound/<stem>.ogg" for every sample.
void AddDemoSounds(FileSet& files);

}  // namespace quarrix::demo_data
