#pragma once
// A small Ogg Vorbis encoder for the demo sounds and the audio fixtures.
//
// It writes valid Vorbis I streams in the plainest form the format allows, so
// the bytes depend on nothing but the code:
//   - one block size and one mode (no long/short window switching);
//   - floor 1 with only its two end points, both at one level per block and
//     channel: a flat floor that sets the quantiser step;
//   - residue 1 over the whole spectrum in partitions of 16 values, each either
//     silent (class 0, one bit) or 16 values of 8 bits (class 1);
//   - no channel coupling.
// Quality is about 7 bits below each block's loudest coefficient, plenty for
// clicks, tones and noise bursts; the files are a few kilobytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/demo_data/zip_writer.h"

namespace quarrix::demo_data {

struct OggVorbisOptions {
    std::uint32_t block_size_log2 = 8;  // 8..13: 256..8192 samples per block
    std::uint32_t serial = 0x51580001;  // the Ogg logical stream number
    // Bytes of filler in the comment header's vendor text: a bigger file with
    // the same audio.
    std::size_t vendor_padding = 0;
};

// Encodes interleaved signed 16-bit PCM (frames x channels values) of 1 to 255
// channels at any rate above 0; the stream decodes to exactly that many
// frames. Throws std::invalid_argument for bad arguments.
Bytes EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, std::uint32_t channels, std::uint32_t sampleRate,
                      const OggVorbisOptions& options = {});

}  // namespace quarrix::demo_data
