/*
 * Builds recorded-match files byte by byte in little-endian order: PacketList and RawFrame lay out
 * one frame, Block wraps that frame with its sizes and an FNV-1a hash of the raw bytes,
 * ReplayStream puts one block per frame after StreamHead, and MatchFile indexes finished streams.
 * Each function returns a new vector, so a test can alter one part before joining the parts.
 */
#include "replay_writer.h"

#include <algorithm>

namespace quarrix::test {

// Writes the low `bytes` bytes of value, least significant first, and drops higher bits, so 0x1234
// with bytes 1 gives only 0x34.
void AppendLittleEndian(ReplayData& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// For packets {1,2} and {3} the result is 02 00 00 00, then 02 00 00 00 01 02, then 01 00 00 00
// 03, 15 bytes in all.
ReplayData PacketList(const std::vector<ReplayData>& packets) {
    ReplayData out;
    AppendLittleEndian(out, packets.size(), 4);
    for (const ReplayData& packet : packets) {
        AppendLittleEndian(out, packet.size(), 4);
        out.insert(out.end(), packet.begin(), packet.end());
    }
    return out;
}

ReplayData RawFrame(const RecordedFrame& frame) {
    ReplayData out;
    AppendLittleEndian(out, frame.time, 8);
    out.push_back(frame.checkpoint ? 1 : 0);
    const ReplayData list = PacketList(frame.packets);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

// A literal group is written as n−1 with the high bit clear and then n bytes, and a run as
// 0x80|(run−1) and then the byte, so both counts stop at 128. For {5,5,5,5,7,8} the output is 83
// 05 01 07 08.
ReplayData RunLengthEncode(std::span<const std::uint8_t> raw) {
    ReplayData out;
    std::size_t i = 0;
    std::size_t literalStart = 0;
    const auto flushLiterals = [&](std::size_t end) {
        while (literalStart < end) {
            const std::size_t n = std::min<std::size_t>(128, end - literalStart);
            out.push_back(static_cast<std::uint8_t>(n - 1));
            out.insert(out.end(), raw.begin() + literalStart, raw.begin() + literalStart + n);
            literalStart += n;
        }
    };
    while (i < raw.size()) {
        std::size_t run = 1;
        while (i + run < raw.size() && raw[i + run] == raw[i] && run < 128) ++run;
        // A pair of equal bytes is stepped over as a whole and stays among the literals.
        if (run >= 3) {
            // Pending literals go out before the run item so that the output keeps the input
            // order.
            flushLiterals(i);
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.push_back(raw[i]);
            i += run;
            literalStart = i;
        } else {
            i += run;
        }
    }
    flushLiterals(raw.size());
    return out;
}

// The hash and the raw size describe `raw` even when `compressed` is given, so a supplied encoding
// can disagree with them.
ReplayData Block(std::span<const std::uint8_t> raw, const ReplayData* compressed) {
    const ReplayData encoded = compressed ? *compressed : RunLengthEncode(raw);
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : raw) {
        hash ^= byte;
        hash *= 16777619u;
    }
    ReplayData out;
    AppendLittleEndian(out, encoded.size(), 4);
    AppendLittleEndian(out, raw.size(), 4);
    AppendLittleEndian(out, hash, 4);
    out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
}

ReplayData StreamHead(std::uint32_t terrainId, const std::vector<ReplayData>& header, std::uint32_t version) {
    ReplayData out{'Q', 'X', 'R', 'E', 'P', 'L', 'A', 'Y'};
    AppendLittleEndian(out, version, 4);
    AppendLittleEndian(out, terrainId, 4);
    const ReplayData list = PacketList(header);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

ReplayData ReplayStream(std::uint32_t terrainId, const std::vector<ReplayData>& header,
                        const std::vector<RecordedFrame>& frames) {
    ReplayData out = StreamHead(terrainId, header);
    for (const RecordedFrame& frame : frames) {
        const ReplayData block = Block(RawFrame(frame));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The 16-byte head and 16 bytes of index for each part come before any stream, so with two parts
// the first stream starts at byte 48.
ReplayData MatchFile(const std::vector<std::pair<std::uint64_t, ReplayData>>& parts) {
    ReplayData out{'Q', 'X', 'M', 'A', 'T', 'C', 'H', 0};
    AppendLittleEndian(out, 1, 4);
    AppendLittleEndian(out, parts.size(), 4);
    for (const auto& [duration, stream] : parts) {
        AppendLittleEndian(out, duration, 8);
        AppendLittleEndian(out, stream.size(), 8);
    }
    for (const auto& part : parts) out.insert(out.end(), part.second.begin(), part.second.end());
    return out;
}

// Always 9 bytes: the 0xFE byte, 4 bytes of entity id, then 2 bytes for each value.
ReplayData GaugeRecord(std::uint32_t entityId, std::uint16_t first, std::uint16_t second) {
    ReplayData out{0xFE};
    AppendLittleEndian(out, entityId, 4);
    AppendLittleEndian(out, first, 2);
    AppendLittleEndian(out, second, 2);
    return out;
}

}  // namespace quarrix::test
