#include "tools/demo_data/ogg_vorbis_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace quarrix::demo_data {
namespace {

// Vorbis packs fields least significant bit first into each byte.
class VorbisBitWriter {
public:
    void Write(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) WriteBit((value >> i) & 1u);
    }
    // Huffman codewords are read from the root of the tree: most significant bit first.
    void WriteCodeword(std::uint32_t codeword, int length) {
        for (int i = length - 1; i >= 0; --i) WriteBit((codeword >> i) & 1u);
    }
    void WriteBytes(const std::string& text) {
        if (bitInByte_ == 0) {
            bytes_.insert(bytes_.end(), text.begin(), text.end());
            return;
        }
        for (char c : text) Write(static_cast<std::uint8_t>(c), 8);
    }
    Bytes Take() { return std::move(bytes_); }

private:
    void WriteBit(std::uint32_t bit) {
        if (bitInByte_ == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << bitInByte_));
        bitInByte_ = (bitInByte_ + 1) % 8;
    }

    Bytes bytes_;
    int bitInByte_ = 0;
};

// Ogg pages: CRC-32 with the polynomial 0x04C11DB7, not reflected, start 0.
std::uint32_t OggCrc(const Bytes& page) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::uint8_t byte : page) crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

class OggPageWriter {
public:
    explicit OggPageWriter(std::uint32_t serial) : serial_(serial) {}

    // Appends a packet; granuleAfter is the stream position once it is decoded.
    void AddPacket(const Bytes& packet, std::int64_t granuleAfter) {
        std::size_t offset = 0;
        for (;;) {
            if (lacing_.size() == 255) Flush(false);
            const std::size_t segment = std::min<std::size_t>(255, packet.size() - offset);
            lacing_.push_back(static_cast<std::uint8_t>(segment));
            body_.insert(body_.end(), packet.begin() + static_cast<std::ptrdiff_t>(offset),
                         packet.begin() + static_cast<std::ptrdiff_t>(offset + segment));
            offset += segment;
            if (segment < 255) break;  // a segment under 255 bytes ends the packet
        }
        granule_ = granuleAfter;
    }

    std::size_t PendingBodyBytes() const { return body_.size(); }

    void Flush(bool endOfStream) {
        Bytes page = {'O', 'g', 'g', 'S', 0};
        std::uint8_t flags = 0;
        if (continued_) flags |= 1;
        if (sequence_ == 0) flags |= 2;
        if (endOfStream) flags |= 4;
        page.push_back(flags);
        const auto granule = static_cast<std::uint64_t>(granule_);
        for (int i = 0; i < 8; ++i) page.push_back(static_cast<std::uint8_t>(granule >> (8 * i)));
        for (std::uint32_t value : {serial_, sequence_, 0u}) {
            for (int i = 0; i < 4; ++i) page.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        page.push_back(static_cast<std::uint8_t>(lacing_.size()));
        page.insert(page.end(), lacing_.begin(), lacing_.end());
        page.insert(page.end(), body_.begin(), body_.end());
        const std::uint32_t crc = OggCrc(page);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        out_.insert(out_.end(), page.begin(), page.end());

        continued_ = !lacing_.empty() && lacing_.back() == 255;
        ++sequence_;
        granule_ = -1;  // a page on which no packet ends carries no position
        lacing_.clear();
        body_.clear();
    }

    Bytes Take() { return std::move(out_); }

private:
    std::uint32_t serial_;
    std::uint32_t sequence_ = 0;
    std::int64_t granule_ = -1;
    bool continued_ = false;
    std::vector<std::uint8_t> lacing_;
    Bytes body_;
    Bytes out_;
};

void WriteCommonHeader(VorbisBitWriter& bits, std::uint32_t packetType) {
    bits.Write(packetType, 8);
    bits.WriteBytes("vorbis");
}

// The float format of codebook values: 21-bit mantissa, 10-bit exponent biased
// by 788, sign bit.
std::uint32_t PackVorbisFloat(int integer) {
    const std::uint32_t sign = integer < 0 ? 0x80000000u : 0u;
    const auto mantissa = static_cast<std::uint32_t>(integer < 0 ? -integer : integer);
    return sign | (788u << 21) | mantissa;
}

constexpr int kPartitionSize = 16;
constexpr int kResidueBits = 8;  // book 1: 256 entries of 8 bits, values -128..127

Bytes IdentificationHeader(std::uint32_t channels, std::uint32_t rate, std::uint32_t blockLog2) {
    VorbisBitWriter bits;
    WriteCommonHeader(bits, 1);
    bits.Write(0, 32);  // version
    bits.Write(channels, 8);
    bits.Write(rate, 32);
    bits.Write(0, 32);  // bit rate maximum, nominal, minimum: unset
    bits.Write(0, 32);
    bits.Write(0, 32);
    bits.Write(blockLog2, 4);  // both block sizes the same
    bits.Write(blockLog2, 4);
    bits.Write(1, 1);  // framing
    return bits.Take();
}

Bytes CommentHeader(std::size_t vendorPadding) {
    VorbisBitWriter bits;
    WriteCommonHeader(bits, 3);
    std::string vendor = "Quarrix demo data";
    vendor.append(vendorPadding, ' ');
    bits.Write(static_cast<std::uint32_t>(vendor.size()), 32);
    bits.WriteBytes(vendor);
    bits.Write(0, 32);  // no user comments
    bits.Write(1, 1);
    return bits.Take();
}

void WriteCodebookHead(VorbisBitWriter& bits, std::uint32_t dimensions, std::uint32_t entries, int length) {
    bits.Write(0x42, 8);
    bits.Write(0x43, 8);
    bits.Write(0x56, 8);
    bits.Write(dimensions, 16);
    bits.Write(entries, 24);
    bits.Write(0, 1);  // not ordered
    bits.Write(0, 1);  // not sparse
    for (std::uint32_t i = 0; i < entries; ++i) bits.Write(static_cast<std::uint32_t>(length - 1), 5);
}

Bytes SetupHeader(std::uint32_t blockLog2) {
    VorbisBitWriter bits;
    WriteCommonHeader(bits, 5);
    bits.Write(2 - 1, 8);  // two codebooks

    // Book 0, the residue class book: 2 entries of 1 bit, no values.
    WriteCodebookHead(bits, 1, 2, 1);
    bits.Write(0, 4);
    // Book 1, the residue values: 256 entries of 8 bits, entry e = e - 128.
    WriteCodebookHead(bits, 1, 1u << kResidueBits, kResidueBits);
    bits.Write(1, 4);  // lookup type 1
    bits.Write(PackVorbisFloat(-128), 32);
    bits.Write(PackVorbisFloat(1), 32);
    bits.Write(kResidueBits - 1, 4);
    bits.Write(0, 1);  // not cumulative
    for (std::uint32_t i = 0; i < (1u << kResidueBits); ++i) bits.Write(i, kResidueBits);

    bits.Write(1 - 1, 6);  // one time-domain transform, always 0
    bits.Write(0, 16);

    bits.Write(1 - 1, 6);  // one floor: type 1, no partitions, points at 0 and n/2
    bits.Write(1, 16);
    bits.Write(0, 5);
    bits.Write(1 - 1, 2);  // multiplier 1: levels 0..255
    bits.Write(blockLog2 - 1, 4);

    const std::uint32_t half = 1u << (blockLog2 - 1);
    bits.Write(1 - 1, 6);  // one residue: type 1 over the whole half block
    bits.Write(1, 16);
    bits.Write(0, 24);
    bits.Write(half, 24);
    bits.Write(kPartitionSize - 1, 24);
    bits.Write(2 - 1, 6);  // class 0: silent; class 1: book 1 in the first pass
    bits.Write(0, 8);      // class book
    bits.Write(0, 3);
    bits.Write(0, 1);
    bits.Write(1, 3);
    bits.Write(0, 1);
    bits.Write(1, 8);

    bits.Write(1 - 1, 6);  // one mapping: one submap, no coupling
    bits.Write(0, 16);
    bits.Write(0, 1);
    bits.Write(0, 1);
    bits.Write(0, 2);
    bits.Write(0, 8);
    bits.Write(0, 8);  // floor 0
    bits.Write(0, 8);  // residue 0

    bits.Write(1 - 1, 6);  // one mode: the single block size
    bits.Write(0, 1);
    bits.Write(0, 16);
    bits.Write(0, 16);
    bits.Write(0, 8);
    bits.Write(1, 1);
    return bits.Take();
}

// sin(x) from + - x / only (IEEE arithmetic rounds the same everywhere, unlike
// the C libraries' sin), so the encoded bytes do not depend on the platform.
double PortableSin(double x) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    x -= kTwoPi * std::round(x / kTwoPi);  // now within -pi..pi
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int i = 1; i <= 14; ++i) {
        term = -term * x2 / static_cast<double>((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sum;
}

// The decoder's floor levels: 256 steps of about 0.55 dB up to 1.0.
const std::array<double, 256>& FloorLevels() {
    static const std::array<double, 256> levels = [] {
        std::array<double, 256> table{};
        double level = 1.0;
        for (int y = 255; y >= 0; --y) {
            table[static_cast<std::size_t>(y)] = level;
            level /= 1.0649863;
        }
        return table;
    }();
    return levels;
}

double FloorLevel(int y) {
    return FloorLevels()[static_cast<std::size_t>(y)];
}

// Decoding inverts a plain MDCT (no 1/N factor) and windows again, so this
// scale brings the analysed coefficients back to unit gain (and 16-bit values
// to the decoder's -1..1).
double CoefficientScale(std::uint32_t blockSize) {
    return 4.0 / static_cast<double>(blockSize) / 32768.0;
}

// The MDCT basis of one block size: cos(pi / half x (i + 1/2 + half/2) x (k + 1/2))
// is cos(2 pi m / 8 half) with m = (2i + 1 + half)(2k + 1), so one table of
// 8 x half cosines serves every (i, k).
struct MdctBasis {
    std::uint32_t n = 0;
    std::vector<double> window;
    std::vector<double> cosines;  // cos(2 pi j / (8 half)), j < 8 half

    explicit MdctBasis(std::uint32_t blockSize) : n(blockSize), window(blockSize), cosines(4 * blockSize) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const double s = PortableSin((i + 0.5) / n * std::numbers::pi);
            window[i] = PortableSin(std::numbers::pi / 2.0 * s * s);
        }
        const auto period = static_cast<double>(cosines.size());
        for (std::size_t j = 0; j < cosines.size(); ++j) {
            cosines[j] = PortableSin(2.0 * std::numbers::pi * static_cast<double>(j) / period + std::numbers::pi / 2.0);
        }
    }

    double Cos(std::uint32_t i, std::uint32_t k) const {
        const std::uint64_t m = static_cast<std::uint64_t>(2 * i + 1 + n / 2) * (2 * k + 1);
        return cosines[static_cast<std::size_t>(m % cosines.size())];
    }
};

struct ChannelBlock {
    bool silent = true;
    int level = 0;
    std::vector<int> values;  // quantised coefficients, -128..127
};

ChannelBlock AnalyseBlock(const std::vector<std::int16_t>& pcm, std::uint32_t channels, std::uint32_t channel,
                          std::int64_t frames, std::int64_t start, const MdctBasis& basis) {
    const auto n = static_cast<std::int64_t>(basis.n);
    const std::int64_t half = n / 2;
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const std::int64_t end = std::min<std::int64_t>(start + n, frames);
    bool any = false;
    for (std::int64_t frame = first; frame < end && !any; ++frame) {
        any = pcm[static_cast<std::size_t>(frame * channels + channel)] != 0;
    }
    ChannelBlock block;
    if (!any) return block;
    std::vector<double> input(static_cast<std::size_t>(n));
    for (std::int64_t frame = first; frame < end; ++frame) {
        const auto i = static_cast<std::size_t>(frame - start);
        input[i] = pcm[static_cast<std::size_t>(frame * channels + channel)] * basis.window[i];
    }
    const double scale = CoefficientScale(static_cast<std::uint32_t>(n));
    std::vector<double> coefficients(static_cast<std::size_t>(half));
    double loudest = 0.0;
    for (std::int64_t k = 0; k < half; ++k) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            sum += input[static_cast<std::size_t>(i)] *
                   basis.Cos(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k));
        }
        coefficients[static_cast<std::size_t>(k)] = sum * scale;
        loudest = std::max(loudest, std::abs(sum * scale));
    }
    if (loudest < FloorLevel(0) * 0.5) return block;
    int level = 0;
    while (level < 255 && FloorLevel(level) * 127.0 < loudest) ++level;
    block.silent = false;
    block.level = level;
    block.values.resize(static_cast<std::size_t>(half));
    for (std::int64_t k = 0; k < half; ++k) {
        const double q = std::round(coefficients[static_cast<std::size_t>(k)] / FloorLevel(level));
        block.values[static_cast<std::size_t>(k)] = static_cast<int>(std::clamp(q, -128.0, 127.0));
    }
    return block;
}

Bytes AudioPacket(const std::vector<ChannelBlock>& blocks) {
    VorbisBitWriter bits;
    bits.Write(0, 1);  // audio packet; the only mode needs no bits
    for (const ChannelBlock& block : blocks) {
        bits.Write(block.silent ? 0 : 1, 1);
        if (block.silent) continue;
        bits.Write(static_cast<std::uint32_t>(block.level), 8);
        bits.Write(static_cast<std::uint32_t>(block.level), 8);
    }
    // Residue 1, first pass: per partition the class of every coded channel,
    // then the values of every coded channel whose class is 1.
    std::size_t partitions = 0;
    for (const ChannelBlock& block : blocks) {
        if (!block.silent) partitions = block.values.size() / kPartitionSize;
    }
    auto partitionHasValues = [](const ChannelBlock& block, std::size_t p) {
        for (std::size_t i = 0; i < kPartitionSize; ++i) {
            if (block.values[p * kPartitionSize + i] != 0) return true;
        }
        return false;
    };
    for (std::size_t p = 0; p < partitions; ++p) {
        for (const ChannelBlock& block : blocks) {
            if (!block.silent) bits.WriteCodeword(partitionHasValues(block, p) ? 1 : 0, 1);
        }
        for (const ChannelBlock& block : blocks) {
            if (block.silent || !partitionHasValues(block, p)) continue;
            for (std::size_t i = 0; i < kPartitionSize; ++i) {
                bits.WriteCodeword(static_cast<std::uint32_t>(block.values[p * kPartitionSize + i] + 128),
                                   kResidueBits);
            }
        }
    }
    return bits.Take();
}

}  // namespace

Bytes EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, std::uint32_t channels, std::uint32_t sampleRate,
                      const OggVorbisOptions& options) {
    if (channels < 1 || channels > 255 || sampleRate == 0 || interleaved.size() % channels != 0 ||
        options.block_size_log2 < 8 || options.block_size_log2 > 13) {
        throw std::invalid_argument("EncodeOggVorbis: bad arguments");
    }
    const std::uint32_t n = 1u << options.block_size_log2;
    const std::int64_t half = n / 2;
    const auto frames = static_cast<std::int64_t>(interleaved.size() / channels);

    const MdctBasis basis(n);

    OggPageWriter pages(options.serial);
    pages.AddPacket(IdentificationHeader(channels, sampleRate, options.block_size_log2), 0);
    pages.Flush(false);
    pages.AddPacket(CommentHeader(options.vendor_padding), 0);
    pages.AddPacket(SetupHeader(options.block_size_log2), 0);
    pages.Flush(false);

    // Block j covers frames (j - 1) x half .. (j + 1) x half; decoding block j
    // finishes the frames up to j x half, so block 0 yields nothing.
    const std::int64_t blocks = (frames + half - 1) / half + 1;
    for (std::int64_t j = 0; j < blocks; ++j) {
        std::vector<ChannelBlock> channelBlocks;
        for (std::uint32_t c = 0; c < channels; ++c) {
            channelBlocks.push_back(AnalyseBlock(interleaved, channels, c, frames, (j - 1) * half, basis));
        }
        pages.AddPacket(AudioPacket(channelBlocks), std::min(j * half, frames));
        if (j + 1 == blocks) {
            pages.Flush(true);
        } else if (pages.PendingBodyBytes() >= 4096) {
            pages.Flush(false);
        }
    }
    return pages.Take();
}

}  // namespace quarrix::demo_data
