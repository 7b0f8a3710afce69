/*
 * Each line of the index text becomes one stream, read with the classic locale so that a decimal
 * point is always '.'. A line that yields no first word, or whose first word starts with '#', is
 * skipped. Every other line must give all nine fields and pass ValidDefinition. It is then stored
 * under its name, so a later line of the same name replaces the earlier one.
 */
#include "audio/sound_index.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace quarrix::client {
namespace {

// The sample stem may hold no path separator or colon, and every number must be finite and
// non-negative. max_distance gets only a finiteness test, because min_distance <= max_distance
// with min_distance >= 0 already keeps it non-negative.
bool ValidDefinition(const SoundDefinition& d) {
    auto finiteNonNegative = [](float value) { return std::isfinite(value) && value >= 0.0f; };
    // -1..256: the value plus one, wrapped to 32 bits, is at most 257.
    const bool instancesValid = static_cast<std::uint32_t>(d.max_instances) + 1u <= 257u;
    return d.sample.find_first_of("/\\:") == std::string::npos && finiteNonNegative(d.volume) && instancesValid &&
           finiteNonNegative(d.min_distance) && std::isfinite(d.max_distance) && d.min_distance <= d.max_distance &&
           finiteNonNegative(d.priority) && finiteNonNegative(d.pitch_variance);
}

}  // namespace

SoundDefinitions ParseSoundIndex(std::string_view text) {
    SoundDefinitions definitions;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::istringstream line{std::string(text.substr(start, end - start))};
        line.imbue(std::locale::classic());
        // Advanced before parsing so that a skipped line still moves on; a last line without '\n'
        // ends at text.size(), which ends the loop.
        start = end + 1;

        std::string name;
        if (!(line >> name) || name.starts_with('#')) continue;
        SoundDefinition d;
        std::int32_t flag = 0;
        // Only the first nine words are read, so anything after the flag is never looked at.
        if (!(line >> d.sample >> d.volume >> d.max_instances >> d.pitch_variance >> d.min_distance >> d.max_distance >>
              d.priority >> flag)) {
            throw std::runtime_error("Invalid original sound index record: " + name);
        }
        // Any non-zero integer counts as set.
        d.flag = flag != 0;
        if (!ValidDefinition(d)) throw std::runtime_error("Invalid sound sample path or limits");
        definitions.insert_or_assign(std::move(name), std::move(d));
    }
    return definitions;
}

}  // namespace quarrix::client
