// "base_sound/index.qgn" comes from the data folder: whatever it holds, the
// definitions come out within their limits or the read fails cleanly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "audio/sound_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto definitions =
            quarrix::client::ParseSoundIndex(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& [name, definition] : definitions) {
            const bool valid = definition.sample.find_first_of("/\\:") == std::string::npos &&
                               definition.max_instances >= -1 && definition.max_instances <= 256 &&
                               std::isfinite(definition.max_distance) &&
                               definition.min_distance <= definition.max_distance && definition.volume >= 0.0f;
            if (!valid) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
