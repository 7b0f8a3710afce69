#pragma once
// The older game's sound index, "base_sound/index.qgn": one record per line,
//
//   NAME SAMPLE VOLUME MAX_INSTANCES PITCH_VARIANCE MIN_DISTANCE MAX_DISTANCE PRIORITY FLAG
//
// fields separated by blank space, '#' starting a comment line, text after the
// flag ignored. SAMPLE is the stem of "SAMPLE.ogg" beside the index.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quarrix::client {

struct SoundDefinition {
    std::string sample;              // never holds '/', '\' or ':'
    float volume = 1.0f;             // the sound's own gain, >= 0
    std::int32_t max_instances = 0;  // -1..256; below 1: no limit per sound
    float pitch_variance = 0.0f;     // width of the random pitch spread, >= 0
    float min_distance = 0.0f;       // world units, 0 <= min <= max
    float max_distance = 0.0f;
    float priority = 0.0f;  // weighs the sound when voices are scarce; >= 0
    bool flag = false;      // read and kept, not used
};

// By name, in ascending byte order.
using SoundDefinitions = std::map<std::string, SoundDefinition, std::less<>>;

// Reads the index text. A later record of the same name replaces an earlier
// one. Throws std::runtime_error "Invalid original sound index record: " + name
// for a record with a missing or unreadable field, and "Invalid sound sample
// path or limits" for a sample stem with a path character or a value out of
// its range.
SoundDefinitions ParseSoundIndex(std::string_view text);

}  // namespace quarrix::client
