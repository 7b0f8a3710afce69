/*
 * Drives playback of a loaded match through the session. LoadMatch takes the validated part table,
 * time line and first part. Advance moves the clock by capped elapsed time times speed, finishes
 * each part whose successor's start has passed, and plays frames up to the new time. Seek jumps by
 * replaying from the nearest earlier checkpoint on a freshly rebuilt decoder. Both paths feed
 * frames through ApplyFrame. CheckMapAndRewind must run on every newly loaded part before its
 * frames play, because it primes the decoder from the part's header and checks the installed land
 * against the part's terrain id.
 */
#include "session/replay_player.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "session/game_session.h"

namespace quarrix::client {
namespace {

// Opcodes after which the decoder reads later packets differently: the
// settings record and the quantiser table (a map change never occurs inside
// frames).
constexpr std::uint8_t kSettingsOpcode = 36;
constexpr std::uint8_t kQuantizerOpcode = 50;

}  // namespace

// The reserve covers the four fixed fields (16 bytes) plus four bytes per height sample; a 2x2
// grid hashes 32 bytes.
std::uint32_t LandChecksum(const assets::LandGrid& land) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(16 + land.heights.size() * 4);
    // Bytes go in least significant first, so the checksum is the same on any host byte order.
    const auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(land.width);
    put(land.height);
    // bit_cast hashes the exact float bits, so even heights that compare equal but differ in bits,
    // such as 0.0 and -0.0, give different ids.
    put(std::bit_cast<std::uint32_t>(land.extent_x));
    put(std::bit_cast<std::uint32_t>(land.extent_z));
    for (const float height : land.heights) put(std::bit_cast<std::uint32_t>(height));
    return Fnv1a32(bytes);
}

void ReplayPlayer::LoadMatch(const std::filesystem::path& path) {
    // Reset comes before the read, so a throwing ReadReplayMatch leaves the player empty and
    // unloaded rather than holding half of the previous match.
    Reset();
    ReplayMatch match = ReadReplayMatch(path);
    path_ = path;
    parts_ = std::move(match.parts);
    timeline_ = std::move(match.timeline);
    duration_ = match.duration;
    part_ = std::move(match.first_part);
    loaded_ = true;
}

void ReplayPlayer::Reset() {
    ClearPart();
    parts_.clear();
    timeline_.clear();
    path_.clear();
    time_ = 0.0;
    duration_ = 0;
    speed_ = 1.0;
    current_part_ = 0;
    next_frame_ = 0;
    part_time_ = 0;
    loaded_ = false;
    paused_ = false;
}

void ReplayPlayer::ClearPart() {
    part_.header_packets.clear();
    part_.frames.clear();
    part_.events.clear();
}

void ReplayPlayer::LoadPart(std::size_t n) {
    // Clearing first destroys the old part's packet bytes before the new part is read; parts_.at
    // throws std::out_of_range for an index past the table.
    ClearPart();
    const ReplayPartEntry& entry = parts_.at(n);
    part_ = ReadReplayPart(path_, entry.offset, entry.size);
    current_part_ = n;
}

void ReplayPlayer::SetSpeed(double speed) {
    speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

// The sum is clamped in double, so a backward delta past the start gives 0 instead of wrapping:
// time 1000, delta -3000, duration 5000 gives 0.
std::uint64_t ReplayPlayer::ClampTime(std::uint64_t time, double delta, std::uint64_t duration) {
    const double target = std::clamp(static_cast<double>(time) + delta, 0.0, static_cast<double>(duration));
    return static_cast<std::uint64_t>(target);
}

// Picks the highest-indexed part whose start is at or before time, or 0 when none is. With starts
// {0, 60000, 120000}, time 90000 gives 1.
std::size_t ReplayPlayer::TargetPart(double time) const {
    std::size_t target = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (static_cast<double>(parts_[i].start) <= time) target = i;
    }
    return target;
}

void ReplayPlayer::ApplyFrame(GameSession& session, const ReplayFrame& frame, bool presenting) {
    // A checkpoint frame rebuilds the world, so the session is cleared before its packets arrive;
    // gauge records go to the session as control and never pass through the decoder.
    if (frame.checkpoint) session.ClearForReplaySeek();
    for (const ReplayBytes& bytes : frame.packets) {
        if (bytes[0] == kGaugeOpcode) {
            session.ApplyReplayControl(bytes);
        } else {
            session.ApplyReplayPacket(decoder_.Decode(bytes), frame.time, presenting);
        }
    }
    session.Tick(frame.time);
}

void ReplayPlayer::Advance(GameSession& session, std::uint64_t elapsedMs) {
    if (!loaded_ || paused_) return;
    // The step is capped at kMaxFrameStepMs before scaling, so at 4x speed one call moves the
    // clock at most 1000 ms.
    time_ = std::min(time_ + static_cast<double>(std::min(elapsedMs, kMaxFrameStepMs)) * speed_,
                     static_cast<double>(duration_));
    const std::size_t target = TargetPart(time_);
    // Each part being left first plays its remaining frames up to its last frame, then the next
    // part is loaded and rewound. The loop crosses several parts if one step spans them.
    while (current_part_ < target) {
        part_time_ = part_.LastFrameTime();
        while (next_frame_ < part_.frames.size() && part_.frames[next_frame_].time <= part_time_) {
            ApplyFrame(session, part_.frames[next_frame_++], true);
        }
        LoadPart(current_part_ + 1);
        CheckMapAndRewind(session);
    }
    // The frame times inside a part are relative to its start on the match's time line.
    PlayUntil(session, static_cast<std::uint64_t>(time_) - parts_[current_part_].start);
    if (time_ >= static_cast<double>(duration_)) paused_ = true;
}

void ReplayPlayer::PlayUntil(GameSession& session, std::uint64_t partTime) {
    // part_time_ never goes past the last frame, so PartTime stays within the part's recorded
    // range.
    part_time_ = std::min(partTime, part_.LastFrameTime());
    while (next_frame_ < part_.frames.size() && part_.frames[next_frame_].time <= part_time_) {
        ApplyFrame(session, part_.frames[next_frame_++], true);
    }
}

void ReplayPlayer::Seek(GameSession& session, std::uint64_t timeMs) {
    time_ = static_cast<double>(std::min(timeMs, duration_));
    const std::size_t target = TargetPart(time_);
    if (target != current_part_) {
        LoadPart(target);
        CheckMapAndRewind(session);
    }
    SeekInPart(session, static_cast<std::uint64_t>(time_) - parts_[current_part_].start);
}

void ReplayPlayer::SeekInPart(GameSession& session, std::uint64_t partTime) {
    // The scan finds the last checkpoint at or before the target, or frame 0 when there is none.
    // With checkpoints at frames 0 and 40 (time 20000), a seek to 25000 starts at frame 40. The
    // frames are then replayed silently (presenting false) on a cleared session.
    part_time_ = std::min(partTime, part_.LastFrameTime());
    std::size_t start = 0;
    for (std::size_t i = 0; i < part_.frames.size() && part_.frames[i].time <= partTime; ++i) {
        if (part_.frames[i].checkpoint) start = i;
    }
    next_frame_ = start;
    RebuildDecoder(start);
    session.ClearForReplaySeek();
    while (next_frame_ < part_.frames.size() && part_.frames[next_frame_].time <= part_time_) {
        ApplyFrame(session, part_.frames[next_frame_++], false);
    }
    session.Tick(part_time_);
}

// Feeds the header packets (without gauges), then only the settings and quantiser packets of
// earlier frames, so the decoder reads frame `end` as it would have after playing everything
// before it.
void ReplayPlayer::RebuildDecoder(std::size_t end) {
    decoder_ = server::protocol::Decoder();
    for (const ReplayBytes& bytes : part_.header_packets) {
        if (bytes[0] != kGaugeOpcode) decoder_.Decode(bytes);
    }
    for (std::size_t i = 0; i < end && i < part_.frames.size(); ++i) {
        for (const ReplayBytes& bytes : part_.frames[i].packets) {
            if (bytes[0] == kSettingsOpcode || bytes[0] == kQuantizerOpcode) decoder_.Decode(bytes);
        }
    }
}

void ReplayPlayer::CheckMapAndRewind(GameSession& session) {
    // The header is applied at time 0 without presenting. The map check runs only after that, so a
    // mismatch throws with the header already in the session.
    session.BeginReplayPlayback();
    decoder_ = server::protocol::Decoder();
    for (const ReplayBytes& bytes : part_.header_packets) {
        if (bytes[0] == kGaugeOpcode) continue;
        session.ApplyReplayPacket(decoder_.Decode(bytes), 0, false);
    }
    // A terrain id of 0, or a session without assets, skips the check.
    if (part_.terrain_id != 0 && session.Assets() != nullptr &&
        LandChecksum(session.Assets()->land) != part_.terrain_id) {
        throw std::runtime_error("Replay map differs from the installed map. Install matching game data.");
    }
    SeekInPart(session, 0);
}

double ReplayScrubber::Scroll(double elapsedMs) {
    if (!IsActive()) return 0.0;
    // The step is capped at 250 ms. Holding time still accumulates while both keys are down,
    // though no seek is produced then.
    const double step = std::clamp(elapsedMs, 0.0, 250.0);
    held_seconds += step / 1000.0;
    if (backward_held && forward_held) return 0.0;
    // The seek rate starts at 1x and grows by 3x per second held, capped at 16x after 5 s. A 50 ms
    // step at 2 s held adds 7 × 50 = 350 ms.
    pending_seek_ms += std::min(held_seconds * 3.0 + 1.0, 16.0) * step;
    pending_input_ms += step;
    // Seeks are released in batches once 100 ms of input has gathered; the pending sums are then
    // zeroed.
    if (pending_input_ms < 100.0) return 0.0;
    const double seek = backward_held ? -pending_seek_ms : pending_seek_ms;
    pending_seek_ms = 0.0;
    pending_input_ms = 0.0;
    return seek;
}

}  // namespace quarrix::client
