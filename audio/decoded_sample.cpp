#include "audio/decoded_sample.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>

namespace quarrix::client {
namespace {

struct CloseDecoder {
    void operator()(stb_vorbis* decoder) const { stb_vorbis_close(decoder); }
};

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The second packet of the stream (the comment header), reassembled from the
// Ogg pages; empty when the file ends or a page is malformed before it does.
std::vector<std::uint8_t> CommentPacket(std::span<const std::uint8_t> file) {
    //  page: "OggS" version flags granule(8) serial(4) sequence(4) crc(4) segments(1) lacing[segments] body
    constexpr std::size_t kPageHeader = 27;
    std::vector<std::uint8_t> packet;
    int packetsEnded = 0;
    std::size_t offset = 0;
    while (offset + kPageHeader <= file.size()) {
        if (file[offset] != 'O' || file[offset + 1] != 'g' || file[offset + 2] != 'g' || file[offset + 3] != 'S') break;
        const std::size_t segments = file[offset + 26];
        std::size_t body = offset + kPageHeader + segments;
        if (body > file.size()) break;
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t length = file[offset + kPageHeader + i];
            if (body + length > file.size()) return {};
            if (packetsEnded == 1) packet.insert(packet.end(), file.begin() + body, file.begin() + body + length);
            body += length;
            if (length < 255 && ++packetsEnded == 2) return packet;
        }
        offset = body;
    }
    return {};
}

// True when every length in the comment header fits in the packet. The
// decoder sizes allocations from these lengths before it reads the data, and
// cleans up after a header that runs past its packet by freeing entries it
// never set: such a header must not reach it.
bool CommentHeaderFits(std::span<const std::uint8_t> file) {
    const std::vector<std::uint8_t> packet = CommentPacket(file);
    const std::span<const std::uint8_t> bytes(packet);
    std::size_t at = 7;  // packet type 3 and "vorbis"
    auto take = [&](std::uint64_t count) {
        if (count > bytes.size() - std::min(at, bytes.size())) return false;
        at += static_cast<std::size_t>(count);
        return true;
    };
    auto takeLength = [&](std::uint64_t& length) {
        if (!take(4)) return false;
        length = ReadLe32(bytes, at - 4);
        return true;
    };
    if (bytes.size() < at) return false;
    std::uint64_t vendor = 0;
    std::uint64_t comments = 0;
    if (!takeLength(vendor) || !take(vendor) || !takeLength(comments) || comments > bytes.size() / 4) return false;
    for (std::uint64_t i = 0; i < comments; ++i) {
        std::uint64_t length = 0;
        if (!takeLength(length) || !take(length)) return false;
    }
    return take(1);  // the framing byte
}

}  // namespace

DecodedSample DecodeSoundSample(std::span<const std::uint8_t> file, std::string_view stem) {
    if (file.size() > kMaxSoundSampleFileBytes) throw std::runtime_error("Sound sample is too large");
    const std::string failure = "Cannot decode original sound: " + std::string(stem);

    if (!CommentHeaderFits(file)) throw std::runtime_error(failure);
    int error = 0;
    const std::unique_ptr<stb_vorbis, CloseDecoder> decoder(
        stb_vorbis_open_memory(file.data(), static_cast<int>(file.size()), &error, nullptr));
    if (!decoder) throw std::runtime_error(failure);
    const stb_vorbis_info info = stb_vorbis_get_info(decoder.get());
    if (info.channels < 1 || info.channels > 2 || info.sample_rate < kMinSoundSampleRate ||
        info.sample_rate > kMaxSoundSampleRate) {
        throw std::runtime_error(failure);
    }
    const auto channels = static_cast<std::uint32_t>(info.channels);
    // The length the last page announces (0 when unknown); the decode below
    // holds the limit whatever the stream claims.
    const std::uint64_t announcedFrames = stb_vorbis_stream_length_in_samples(decoder.get());
    if (announcedFrames * channels > kMaxSoundSampleValues) throw std::runtime_error(failure);

    DecodedSample sample;
    sample.sample_rate = info.sample_rate;
    sample.channels = channels;
    sample.values.reserve(static_cast<std::size_t>(announcedFrames * channels));
    // One frame of output is at most half the longest block, 4096 frames.
    std::vector<short> frame(static_cast<std::size_t>(4096 * channels));
    for (;;) {
        const int frames = stb_vorbis_get_frame_short_interleaved(decoder.get(), info.channels, frame.data(),
                                                                  static_cast<int>(frame.size()));
        if (frames <= 0) break;
        const std::size_t count = static_cast<std::size_t>(frames) * channels;
        if (sample.values.size() + count > kMaxSoundSampleValues) throw std::runtime_error(failure);
        sample.values.insert(sample.values.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (sample.values.empty()) throw std::runtime_error(failure);
    sample.values.shrink_to_fit();
    return sample;
}

}  // namespace quarrix::client
