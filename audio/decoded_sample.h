#pragma once
// One sound sample decoded from Ogg Vorbis into memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarrix::client {

struct DecodedSample {
    std::vector<std::int16_t> values;  // interleaved, frames x channels
    std::uint32_t sample_rate = 0;     // Hz, 8000..192000
    std::uint32_t channels = 0;        // 1 or 2
};

// Limits of a sample file and of what it may decode to.
inline constexpr std::size_t kMaxSoundSampleFileBytes = 16u << 20;  // 16 MiB, exactly that allowed
inline constexpr std::uint64_t kMaxSoundSampleValues = 1u << 25;    // 16-bit values over all channels
inline constexpr std::uint32_t kMinSoundSampleRate = 8000;
inline constexpr std::uint32_t kMaxSoundSampleRate = 192000;

// Decodes a whole Ogg Vorbis file. The file size, the channel count, the rate
// and the length the stream announces are checked before any audio is
// decoded, and decoding stops as soon as it passes the value limit.
// Throws std::runtime_error "Sound sample is too large" for a file over 16 MiB
// and "Cannot decode original sound: " + stem for a stream that does not
// decode, decodes to no frames, or is outside the limits.
DecodedSample DecodeSoundSample(std::span<const std::uint8_t> file, std::string_view stem);

}  // namespace quarrix::client
