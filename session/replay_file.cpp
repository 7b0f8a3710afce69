/*
 * Reads recorded matches: either a bare replay stream, or a match file whose index lists several
 * streams back to back. ReadReplayMatch tells the two apart by the 8-byte signature and builds one
 * entry per part. It then reads each part through ReadReplayPart and ParseReplayStream. That parse
 * checks the header packet list, expands run-length blocks verified by FNV-1a, enforces a
 * non-decreasing timeline, and decodes every packet with one decoder to find the map and collect
 * events through EventBuilder. Every count and length is compared with a limit before anything is
 * allocated or read, and any violation throws std::runtime_error with fixed text.
 */
#include "session/replay_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

#include "base/protected_text.h"
#include "base/regular_file.h"
#include "net/protocol/decoder.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

constexpr std::array<std::uint8_t, 8> kReplayMagic{'Q', 'X', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::array<std::uint8_t, 8> kMatchMagic{'Q', 'X', 'M', 'A', 'T', 'C', 'H', 0};
constexpr std::uint32_t kReplayVersion = 3;
constexpr std::uint32_t kMatchVersion = 1;
// The 8-byte signature, version word and terrain id take 16 bytes, so the signature Take in
// ParseReplayStream stays inside the stream.
constexpr std::uint64_t kMinStreamBytes = 16;
constexpr std::uint64_t kMinMatchFileBytes = 16;
constexpr std::uint64_t kMaxMatchFileBytes = 0x400000000;
constexpr std::uint32_t kMaxMatchParts = 4096;
constexpr std::uint64_t kMinPartBytes = 20;
constexpr std::uint64_t kMaxEvents = 1000000;
constexpr std::uint32_t kMaxCompressedBlock = 0x1100000;
constexpr std::uint32_t kMaxRawBlock = 0x1000000;
constexpr std::size_t kMaxFrames = 500000;
constexpr std::uint32_t kMaxPackets = 65536;
constexpr std::uint32_t kMaxPacketBytes = 0x100000;
// Three 32-bit words: compressed size, raw size and checksum.
constexpr std::size_t kBlockHeaderBytes = 12;
constexpr std::size_t kGaugeBytes = 9;
constexpr std::uint8_t kNewWorldOpcode = 22;
constexpr std::uint32_t kObjectTextPrefix = 509;

// Apart from valid gauge records, a packet whose first byte is not listed fails the whole read.
constexpr std::array<std::uint8_t, 24> kAllowedOpcodes{13, 14, 15, 21, 22, 26, 27, 28, 29, 30, 31, 36,
                                                       39, 40, 41, 42, 44, 45, 47, 48, 50, 56, 60, 61};

[[noreturn]] void Fail(const char* text) {
    throw std::runtime_error(text);
}

// A bounded little-endian reader over one span; running out throws the
// caller's text.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Left() const { return bytes_.size() - pos_; }
    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    // Assembles width bytes least significant first. For example, bytes 03 01 at width 2 give
    // 0x0103 = 259.
    std::uint64_t Read(std::size_t width, const char* truncated) {
        if (Left() < width) Fail(truncated);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += width;
        return value;
    }
    std::uint32_t U32(const char* truncated) { return static_cast<std::uint32_t>(Read(4, truncated)); }
    std::uint64_t U64(const char* truncated) { return Read(8, truncated); }
    std::uint8_t U8(const char* truncated) { return static_cast<std::uint8_t>(Read(1, truncated)); }
    // No bounds check here: every caller compares count with Left() first, so pos_ never passes
    // the end.
    std::span<const std::uint8_t> Take(std::size_t count) {
        const auto taken = bytes_.subspan(pos_, count);
        pos_ += count;
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool OpcodeAllowed(std::uint8_t opcode) {
    return std::find(kAllowedOpcodes.begin(), kAllowedOpcodes.end(), opcode) != kAllowedOpcodes.end();
}

std::vector<ReplayBytes> ReadPacketList(Cursor& in) {
    const std::uint32_t count = in.U32("Truncated replay");
    if (count > kMaxPackets) Fail("Too many replay packets");
    std::vector<ReplayBytes> packets;
    // Every entry takes at least five bytes, so the count bounds the reservation.
    packets.reserve(std::min<std::size_t>(count, in.Left() / 5));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = in.U32("Truncated replay");
        // Rejecting zero length guarantees bytes[0] exists below, and the Left() check keeps Take
        // in bounds.
        if (length == 0 || length > kMaxPacketBytes || length > in.Left()) Fail("Invalid replay packet");
        const auto bytes = in.Take(length);
        // Gauge records skip the opcode list but must match the exact gauge shape.
        if (bytes[0] == kGaugeOpcode) {
            if (!IsReplayGaugeRecord(bytes)) Fail("Invalid replay gauges");
        } else if (!OpcodeAllowed(bytes[0])) {
            Fail("Forbidden replay packet");
        }
        packets.emplace_back(bytes.begin(), bytes.end());
    }
    return packets;
}

// Run-length items: control byte c, n = (c & 0x7F) + 1; bit 7 set repeats the
// next byte n times, otherwise n literal bytes follow. `block` ends where the
// block's compressed bytes end, `dataEnd` is what is left of the stream from
// the block's start.
void Decompress(std::span<const std::uint8_t> block, std::size_t dataLeft, std::uint32_t rawSize, ReplayBytes& out) {
    out.clear();
    out.reserve(rawSize);
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::uint8_t control = block[pos++];
        const std::size_t count = (control & 0x7Fu) + 1u;
        // Checked before writing, so out never exceeds rawSize. For example, control 0x83 repeats
        // the next byte 4 times, and 0x02 copies 3 literal bytes.
        if (out.size() + count > rawSize) Fail("Invalid replay compression");
        if ((control & 0x80u) != 0) {
            // The message distinguishes a stream that ended (pos ≥ dataLeft) from a block that
            // merely ended early.
            if (pos >= block.size()) Fail(pos >= dataLeft ? "Truncated replay" : "Truncated replay run");
            out.insert(out.end(), count, block[pos++]);
        } else {
            if (block.size() - pos < count) Fail("Truncated replay literal");
            out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(pos),
                       block.begin() + static_cast<std::ptrdiff_t>(pos + count));
            pos += count;
        }
    }
    // Items that stop short of rawSize are rejected too, so out always holds exactly rawSize
    // bytes.
    if (out.size() != rawSize) Fail("Invalid replay block size");
}

// Who scored: the players as the recorded messages describe them.
struct EventPlayer {
    std::string name;
    std::uint32_t kills = 0;
};

// Remembers each player's name and kill count by id across all frames of one part. A kill event is
// emitted whenever a later count exceeds the stored one.
class EventBuilder {
public:
    void Take(const protocol::Packet& packet, const ReplayFrame& frame, std::vector<ReplayEvent>& events) {
        if (const auto* info = packet.Find<protocol::PlayerInfo>()) {
            const auto known = players_.find(info->player_id);
            // The first PlayerInfo for an id only records the player, so a first sighting never
            // counts as a kill.
            if (known != players_.end() && known->second.kills < info->kills) {
                events.push_back({frame.time, info->name + " scored a kill"});
            }
            players_[info->player_id] = {info->name, info->kills};
        } else if (const auto* update = packet.Find<protocol::PlayerUpdate>()) {
            const auto known = players_.find(update->player_id);
            // Updates for ids without a PlayerInfo yet are ignored, since there is no name to
            // report.
            if (known == players_.end()) return;
            if (known->second.kills < update->kills)
                events.push_back({frame.time, known->second.name + " scored a kill"});
            known->second.kills = update->kills;
        } else if (const auto* destroyed = packet.Find<protocol::PlayerDestroyed>()) {
            const auto known = players_.find(destroyed->player_id);
            events.push_back({frame.time, known != players_.end()
                                              ? known->second.name + " destroyed"
                                              : "Player " + std::to_string(destroyed->player_id) + " destroyed"});
        } else if (const auto* removed = packet.Find<protocol::EntitiesRemoved>()) {
            for (const auto& entity : removed->entities) {
                if (entity.flag != 0) events.push_back({frame.time, "Unit removed"});
            }
        } else if (const auto* text = packet.Find<protocol::ObjectText>()) {
            if (!frame.checkpoint) events.push_back({frame.time, ObjectTextPrefix() + text->text});
        }
    }

private:
    static const std::string& ObjectTextPrefix();
    std::map<std::uint32_t, EventPlayer> players_;
};

const std::string& EventBuilder::ObjectTextPrefix() {
    // Built on the first call and shared by every later call.
    static const std::string prefix = ProtectedTextString(kObjectTextPrefix);
    return prefix;
}

// A replay is read in parts at offsets its index gives; every part's size is
// checked against the limits before it is read.
RegularFile OpenReplay(const std::filesystem::path& path) {
    RegularFile file;
    if (file.Open(path) != FileReadResult::Ok) Fail("Cannot open replay");
    return file;
}

}  // namespace

// 32-bit FNV-1a: each byte is XORed in and the result multiplied by the FNV prime modulo 2^32.
// Passing an earlier result as hash continues the same sum over more bytes.
std::uint32_t Fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t hash) {
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Read little-endian like Cursor, bytes 1 to 4 must form a value that is nonzero and below
// 0x80000000.
bool IsReplayGaugeRecord(std::span<const std::uint8_t> packet) {
    return packet.size() == kGaugeBytes && packet[0] == kGaugeOpcode &&
           (packet[1] | packet[2] | packet[3] | packet[4]) != 0 && packet[4] < 0x80;
}

ReplayPart ParseReplayStream(std::span<const std::uint8_t> stream) {
    if (stream.size() < kMinStreamBytes || stream.size() > kMaxReplayStreamBytes) Fail("Invalid replay size");
    Cursor in(stream);
    const auto magic = in.Take(kReplayMagic.size());
    if (!std::equal(magic.begin(), magic.end(), kReplayMagic.begin()) || in.U32("Truncated replay") != kReplayVersion) {
        Fail("Unsupported replay version");
    }
    ReplayPart part;
    part.terrain_id = in.U32("Truncated replay");
    part.header_packets = ReadPacketList(in);
    // A stream holding only the header is refused, which also makes the block loop push at least
    // one frame, so frames.front() below exists.
    if (in.AtEnd()) Fail("Replay has no initial snapshot");

    std::uint64_t rawTotal = 0;
    ReplayBytes raw;
    while (!in.AtEnd()) {
        if (in.Left() < kBlockHeaderBytes) Fail("Truncated replay");
        const std::uint32_t compressedSize = in.U32("Truncated replay");
        const std::uint32_t rawSize = in.U32("Truncated replay");
        const std::uint32_t checksum = in.U32("Truncated replay");
        if (compressedSize > kMaxCompressedBlock || rawSize > kMaxRawBlock || compressedSize > in.Left()) {
            Fail("Truncated replay frame");
        }
        // The packets of every block are kept in frames, so the sum of raw sizes, not each block
        // alone, is held to the stream limit.
        rawTotal += rawSize;
        if (rawTotal > kMaxReplayStreamBytes) Fail("Replay memory limit exceeded");
        // Taken before the block is consumed so Decompress can tell whether the whole stream ran
        // out.
        const std::size_t dataLeft = in.Left();
        Decompress(in.Take(compressedSize), dataLeft, rawSize, raw);
        if (Fnv1a32(raw) != checksum) Fail("Damaged replay frame");

        Cursor block(raw);
        ReplayFrame frame;
        frame.time = block.U64("Truncated replay");
        const std::uint8_t checkpoint = block.U8("Truncated replay");
        if (checkpoint > 1) Fail("Invalid replay checkpoint");
        frame.checkpoint = checkpoint == 1;
        frame.packets = ReadPacketList(block);
        // A block must be read exactly to its end, and frame times may repeat but never go
        // backwards.
        if (!block.AtEnd() || frame.time > kMaxReplayTimeMs ||
            (!part.frames.empty() && frame.time < part.frames.back().time)) {
            Fail("Invalid replay timeline");
        }
        if (part.frames.size() == kMaxFrames) Fail("Replay has too many frames");
        part.frames.push_back(std::move(frame));
    }
    if (!part.frames.front().checkpoint) Fail("Replay has no initial snapshot");

    // Every packet is decoded once, in order, by a decoder of its own: the
    // header gives the map, the frames give the events.
    protocol::Decoder decoder;
    std::size_t maps = 0;
    for (const ReplayBytes& bytes : part.header_packets) {
        // Gauge records are never given to the decoder, in the header or in frames.
        if (bytes[0] == kGaugeOpcode) continue;
        const protocol::Packet packet = decoder.Decode(bytes);
        if (const auto* world = packet.Find<protocol::NewWorld>()) {
            part.map_name = world->map_name;
            ++maps;
        }
    }
    // Zero or several NewWorld packets in the header both fail.
    if (maps != 1) Fail("Replay must describe exactly one map");
    EventBuilder events;
    for (const ReplayFrame& frame : part.frames) {
        for (const ReplayBytes& bytes : frame.packets) {
            if (bytes[0] == kGaugeOpcode) continue;
            // A map change inside the frames is refused, so one part always covers one map.
            if (bytes[0] == kNewWorldOpcode) Fail("Unexpected replay map transition");
            events.Take(decoder.Decode(bytes), frame, part.events);
        }
    }
    return part;
}

ReplayPart ReadReplayPart(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t size) {
    const RegularFile file = OpenReplay(path);
    const std::uint64_t fileSize = file.Size();
    if (offset > fileSize) Fail("Invalid replay offset");
    // Zero means the rest of the file from offset; a bare replay's entry passes offset 0 and size
    // 0 to read the whole file.
    if (size == 0) size = fileSize - offset;
    // Comparing with fileSize − offset rather than offset + size cannot wrap, because offset ≤
    // fileSize was checked first.
    if (size < kMinStreamBytes || size > kMaxReplayStreamBytes || size > fileSize - offset) {
        Fail("Invalid replay size");
    }
    ReplayBytes stream(static_cast<std::size_t>(size));
    if (!file.ReadAt(offset, stream)) Fail("Cannot read replay");
    return ParseReplayStream(stream);
}

ReplayMatch ReadReplayMatch(const std::filesystem::path& path) {
    std::uint64_t fileSize = 0;
    ReplayMatch match;
    {
        const RegularFile file = OpenReplay(path);
        fileSize = file.Size();
        if (fileSize < kMinMatchFileBytes || fileSize > kMaxMatchFileBytes) Fail("Invalid match size");
        std::array<std::uint8_t, 8> magic{};
        if (!file.ReadAt(0, magic)) Fail("Cannot read replay");
        if (magic == kReplayMagic) {
            // Zero size reads the whole file, and zero duration marks the match as bare below.
            match.parts.push_back({0, 0, 0, 0});
        } else if (magic == kMatchMagic) {
            std::array<std::uint8_t, 8> head{};
            if (!file.ReadAt(magic.size(), head)) Fail("Truncated match index");
            Cursor headIn(head);
            if (headIn.U32("Truncated match index") != kMatchVersion) Fail("Unsupported match version");
            const std::uint32_t count = headIn.U32("Truncated match index");
            if (count == 0 || count > kMaxMatchParts) Fail("Invalid match part count");
            // Each index entry is 16 bytes: a 64-bit duration and a 64-bit size.
            ReplayBytes index(std::size_t{count} * 16);
            if (!file.ReadAt(magic.size() + head.size(), index)) Fail("Truncated match index");
            Cursor indexIn(index);
            // Parts begin after the signature, the 8-byte head and the index. For example, with 3
            // parts the first starts at 16 + 48 = 64.
            std::uint64_t offset = 16 + std::uint64_t{count} * 16;
            std::uint64_t start = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint64_t duration = indexIn.U64("Truncated match index");
                const std::uint64_t size = indexIn.U64("Truncated match index");
                if (duration < 1 || duration > kMaxReplayTimeMs || size < kMinPartBytes ||
                    size > kMaxReplayStreamBytes || offset > fileSize || size > fileSize - offset) {
                    Fail("Invalid match part");
                }
                match.parts.push_back({offset, size, start, duration});
                start += duration;
                offset += size;
            }
            // The parts must fill the rest of the file exactly, with no gap or trailing bytes.
            if (offset != fileSize) Fail("Invalid match length");
        } else {
            Fail("Unsupported replay format");
        }
    }

    const bool bare = match.parts.size() == 1 && match.parts[0].duration == 0;
    for (std::size_t i = 0; i < match.parts.size(); ++i) {
        ReplayPartEntry& entry = match.parts[i];
        ReplayPart part = ReadReplayPart(path, entry.offset, entry.size);
        // first_part is assigned only at the end of iteration 0, so every later part is compared
        // with part 0.
        if (i > 0 && (part.map_name != match.first_part.map_name || part.terrain_id != match.first_part.terrain_id)) {
            Fail("Match parts use different maps");
        }
        if (bare) {
            entry.duration = part.LastFrameTime();
        } else if (std::max<std::uint64_t>(1, part.LastFrameTime()) != entry.duration) {
            Fail("Match index duration mismatch");
        }
        if (match.timeline.size() + part.events.size() > kMaxEvents) Fail("Too many match events");
        // Event times are moved onto the match timeline. For example, an event at 500 ms in a part
        // starting at 60000 ms becomes 60500.
        for (const ReplayEvent& event : part.events) match.timeline.push_back({event.time + entry.start, event.text});
        match.duration += entry.duration;
        // Only part 0 is kept: it is where playback starts, and one part at a
        // time bounds the memory a match takes.
        if (i == 0) match.first_part = std::move(part);
    }
    return match;
}

}  // namespace quarrix::client
