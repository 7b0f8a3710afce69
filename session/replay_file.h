#pragma once
// Recorded matches on disk. Two forms share the ".qxreplay" extension and are
// told apart by their magic:
//
//   match container                      replay stream (one map)
//   +----------+---------+-------+       +----------+---------+------------+
//   | QXMATCH\0| version | count |       | QXREPLAY | version | terrain id |
//   +----------+---------+-------+       +----------+---------+------------+
//   | count x {duration u64, size u64}   | header packet list              |
//   +------------------------------+     +---------------------------------+
//   | the parts' replay streams    |     | blocks: {compressed u32, raw    |
//   | back to back                 |     |  u32, FNV-1a u32} + RLE bytes   |
//   +------------------------------+     +---------------------------------+
//
// Little-endian throughout; times in milliseconds. A raw block is one frame:
// time u64, checkpoint u8, packet list (count u32, then length u32 + bytes
// each). A bare replay stream reads as a match of one part.
//
// Recordings come from disk and from other players: every size, count and
// offset is checked before memory is taken for what it describes, and every
// packet is decoded once before playback may start. Any failure throws
// std::runtime_error (or the DecodeError of a packet that does not decode);
// nothing is loaded partly.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quarrix::client {

using ReplayBytes = std::vector<std::uint8_t>;

struct ReplayFrame {
    std::uint64_t time = 0;   // ms within the part
    bool checkpoint = false;  // playback may start here: the world is rebuilt from it
    std::vector<ReplayBytes> packets;
};

struct ReplayEvent {
    std::uint64_t time = 0;
    std::string text;
    bool operator==(const ReplayEvent&) const = default;
};

struct ReplayPartEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // 0: to the end of the file
    std::uint64_t start = 0;  // ms on the match's time line
    std::uint64_t duration = 0;
};

// One replay stream, validated.
struct ReplayPart {
    std::string map_name;
    std::uint32_t terrain_id = 0;
    std::vector<ReplayBytes> header_packets;
    std::vector<ReplayFrame> frames;
    std::vector<ReplayEvent> events;

    // The time of the last frame; 0 without frames.
    std::uint64_t LastFrameTime() const { return frames.empty() ? 0 : frames.back().time; }
};

struct ReplayMatch {
    std::vector<ReplayPartEntry> parts;
    std::vector<ReplayEvent> timeline;  // every part's events on the match's time line
    std::uint64_t duration = 0;
    ReplayPart first_part;  // part 0, where playback starts
};

inline constexpr std::uint64_t kMaxReplayTimeMs = 3600000;
// A recorded packet with this opcode holds the gauges of its frame, not a server message.
inline constexpr std::uint8_t kGaugeOpcode = 254;
inline constexpr std::uint64_t kMaxReplayStreamBytes = 0x20000000;

// FNV-1a, 32 bits, one byte at a time.
std::uint32_t Fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t hash = 0x811C9DC5u);

// Validates one replay stream held in memory.
ReplayPart ParseReplayStream(std::span<const std::uint8_t> stream);
// Reads one replay stream at the offset of the file; size 0 reads to the end.
ReplayPart ReadReplayPart(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t size);
// Reads and validates a whole match or bare replay file.
ReplayMatch ReadReplayMatch(const std::filesystem::path& path);

// Whether a recorded packet (opcode byte first) is a gauge record: 0xFE, the
// entity id (signed 32-bit, 1..0x7FFFFFFF), two unsigned 16-bit gauges.
bool IsReplayGaugeRecord(std::span<const std::uint8_t> packet);

}  // namespace quarrix::client
