/*
 * Tests the decoder that turns Ogg Vorbis bytes into a flat list of frames x channels values with
 * their rate and channel count. The checks are round trips of generated tones, refusal of bad
 * rates, channel counts, empty or non-stream input, and the bounds on decoded value count and file
 * size. Streams are built in memory with the demo-data encoder.
 */
#include "audio/decoded_sample.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sound_folder.h"
#include "tools/demo_data/ogg_vorbis_writer.h"

namespace quarrix::client {
namespace {

using demo_data::EncodeOggVorbis;
using Bytes = std::vector<std::uint8_t>;

// Returns the runtime_error message, or an empty string when decoding succeeds.
std::string DecodeError(const Bytes& file, std::string_view stem = "s") {
    try {
        DecodeSoundSample(file, stem);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(DecodedSample, DecodesEveryFrameAtItsRateAndChannels) {
    struct Case {
        std::uint32_t frames, channels, rate;
    };
    // The cases cover one frame, the lowest and highest accepted rates (8000 and 192000 Hz), and
    // mono and stereo.
    for (const Case& c : {Case{1, 1, 8000}, Case{700, 1, 22050}, Case{5001, 2, 44100}, Case{300, 2, 192000}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels, " << c.rate << " Hz");
        const DecodedSample sample = DecodeSoundSample(test::ToneFile(c.frames, c.channels, c.rate), "s");
        EXPECT_EQ(sample.values.size(), std::size_t{c.frames} * c.channels);
        EXPECT_EQ(sample.channels, c.channels);
        EXPECT_EQ(sample.sample_rate, c.rate);
    }
}

TEST(DecodedSample, RefusesStreamsOutsideTheLimits) {
    const std::string kFailure = "Cannot decode original sound: gun";
    struct Case {
        const char* name;
        Bytes file;
    };
    // Every case fails with the same message naming the stem: rates one step outside 8000..192000,
    // three channels, zero frames, a bare page header, and empty input.
    const Case cases[] = {
        {"rate below 8000 Hz", test::ToneFile(100, 1, 7999)},
        {"rate above 192000 Hz", test::ToneFile(100, 1, 192001)},
        {"three channels", test::ToneFile(100, 3, 22050)},
        {"no frames", test::ToneFile(0, 1, 22050)},
        {"not a stream", Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeError(c.file, "gun"), kFailure);
    }
}

TEST(DecodedSample, ValueLimitAtAndPastTheBound) {
    // Silent long blocks keep these streams small; the first is exactly 2^25
    // values, the second two more.
    demo_data::OggVorbisOptions options;
    options.block_size_log2 = 13;
    // As stereo, kMaxSoundSampleValues values are half that many frames; two more values make
    // exactly one frame past the limit.
    const std::vector<std::int16_t> atLimit(kMaxSoundSampleValues, 0);
    EXPECT_EQ(DecodeSoundSample(EncodeOggVorbis(atLimit, 2, 8000, options), "s").values.size(), kMaxSoundSampleValues);
    const std::vector<std::int16_t> pastLimit(kMaxSoundSampleValues + 2, 0);
    EXPECT_EQ(DecodeError(EncodeOggVorbis(pastLimit, 2, 8000, options)), "Cannot decode original sound: s");
}

TEST(DecodedSample, FileSizeLimitAtAndPastTheBound) {
    // A stream padded to a megabyte decodes as it is; a file of exactly 16 MiB
    // gets past the size check to the decoder, one byte more does not.
    demo_data::OggVorbisOptions padded;
    padded.vendor_padding = 1 << 20;
    const Bytes big = EncodeOggVorbis(test::Tone(256, 1), 1, 22050, padded);
    ASSERT_GT(big.size(), 1u << 20);
    EXPECT_EQ(DecodeSoundSample(big, "s").values.size(), 256u);

    // A file of exactly the size limit passes the size check and fails only in decoding. One byte
    // more is refused before decoding, with a different message.
    Bytes file(kMaxSoundSampleFileBytes, 'x');
    EXPECT_EQ(DecodeError(file), "Cannot decode original sound: s");
    file.push_back('x');
    EXPECT_EQ(DecodeError(file), "Sound sample is too large");
}

}  // namespace
}  // namespace quarrix::client
