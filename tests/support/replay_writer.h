#pragma once
// Test-side writer of recorded matches: replay streams, their blocks and
// match containers, built byte by byte from the file layout on its own (its
// run-length coder and checksum are separate from the reader's), so that
// tests and fuzz seeds can make good files and damage them on purpose.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarrix::test {

using ReplayData = std::vector<std::uint8_t>;

struct RecordedFrame {
    std::uint64_t time = 0;
    bool checkpoint = false;
    std::vector<ReplayData> packets;
};

void AppendLittleEndian(ReplayData& out, std::uint64_t value, int bytes);
// count, then length and bytes of each packet.
ReplayData PacketList(const std::vector<ReplayData>& packets);
// time, checkpoint byte, packet list.
ReplayData RawFrame(const RecordedFrame& frame);
// Runs of three or more equal bytes become run items, the rest literals.
ReplayData RunLengthEncode(std::span<const std::uint8_t> raw);
// Block header (compressed size, raw size, FNV-1a of raw) and the compressed
// bytes; `compressed` replaces the encoded form when given.
ReplayData Block(std::span<const std::uint8_t> raw, const ReplayData* compressed = nullptr);
// "QXREPLAY", version, terrain id, header packet list.
ReplayData StreamHead(std::uint32_t terrainId, const std::vector<ReplayData>& header, std::uint32_t version = 3);
ReplayData ReplayStream(std::uint32_t terrainId, const std::vector<ReplayData>& header,
                        const std::vector<RecordedFrame>& frames);
// "QXMATCH\0", version 1, the index of (duration, stream size), the streams.
ReplayData MatchFile(const std::vector<std::pair<std::uint64_t, ReplayData>>& parts);
// A gauge record for the entity.
ReplayData GaugeRecord(std::uint32_t entityId, std::uint16_t first, std::uint16_t second);

}  // namespace quarrix::test
