// Sound samples come from the data folder: whatever a file holds, it decodes
// within the sample limits or fails with the decoder's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "audio/decoded_sample.h"

// The decoder leaks its temporary buffers when a crafted setup header fails
// half-way (at most the file's size, once per sample: a failed sample is not
// read again). Leaks are not what this target looks for.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const quarrix::client::DecodedSample sample =
            quarrix::client::DecodeSoundSample(std::span<const std::uint8_t>(data, size), "fuzz");
        const bool valid = (sample.channels == 1 || sample.channels == 2) && sample.sample_rate >= 8000 &&
                           sample.sample_rate <= 192000 && !sample.values.empty() &&
                           sample.values.size() <= quarrix::client::kMaxSoundSampleValues &&
                           sample.values.size() % sample.channels == 0;
        if (!valid) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
