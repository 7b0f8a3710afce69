#pragma once
// Playback of a recorded match through the ordinary session: recorded packets
// enter in recording time as if the server sent them. The player keeps its
// own decoder, rebuilt from the part's header for every part and every seek,
// so playback decodes exactly as validation did, whatever a live connection
// or a later stretch of the recording left behind.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "data/land_grid.h"
#include "net/protocol/decoder.h"
#include "session/replay_file.h"

namespace quarrix::client {

class GameSession;

// FNV-1a over the land's width, height, extents and height samples, each as
// four bytes least significant first: the terrain id a recording names.
std::uint32_t LandChecksum(const assets::LandGrid& land);

class ReplayPlayer {
public:
    static constexpr double kMinSpeed = 0.125;
    static constexpr double kMaxSpeed = 4.0;
    static constexpr std::uint64_t kMaxFrameStepMs = 250;

    // Reads and validates the file; throws the reader's errors.
    void LoadMatch(const std::filesystem::path& path);
    void Reset();
    void ClearPart();
    void LoadPart(std::size_t n);
    void SetSpeed(double speed);
    static std::uint64_t ClampTime(std::uint64_t time, double delta, std::uint64_t duration);

    // Once per frame while loaded and not scrubbing; elapsed is capped at 250 ms.
    void Advance(GameSession& session, std::uint64_t elapsedMs);
    void Seek(GameSession& session, std::uint64_t timeMs);
    void PlayUntil(GameSession& session, std::uint64_t partTime);
    void SeekInPart(GameSession& session, std::uint64_t partTime);
    // A fresh playback session for the current part: its header, the map
    // check against the installed land, then the part's start.
    void CheckMapAndRewind(GameSession& session);

    bool Loaded() const { return loaded_; }
    bool Paused() const { return paused_; }
    void SetPaused(bool paused) { paused_ = paused; }
    // Back to the match's start on the clock (the session is rewound apart).
    void RewindClock() { time_ = 0.0; }
    double Time() const { return time_; }
    double Speed() const { return speed_; }
    std::uint64_t Duration() const { return duration_; }
    std::size_t CurrentPart() const { return current_part_; }
    std::uint64_t PartTime() const { return part_time_; }
    const ReplayPart& Part() const { return part_; }
    const std::vector<ReplayPartEntry>& Parts() const { return parts_; }
    const std::vector<ReplayEvent>& Timeline() const { return timeline_; }

private:
    std::size_t TargetPart(double time) const;
    void ApplyFrame(GameSession& session, const ReplayFrame& frame, bool presenting);
    // A fresh decoder that has read the header and every state-changing packet
    // before frame `end`.
    void RebuildDecoder(std::size_t end);

    std::filesystem::path path_;
    ReplayPart part_;
    std::vector<ReplayPartEntry> parts_;
    std::vector<ReplayEvent> timeline_;
    server::protocol::Decoder decoder_;
    std::size_t next_frame_ = 0;
    std::uint64_t part_time_ = 0;
    std::size_t current_part_ = 0;
    std::uint64_t duration_ = 0;
    double time_ = 0.0;
    double speed_ = 1.0;
    bool loaded_ = false;
    bool paused_ = false;
};

// The timeline scroll of the viewer: the backward ("e") and forward ("r")
// keys seek in steps every 100 ms, at 1x playback at first and up to 16x
// after five seconds of holding.
struct ReplayScrubber {
    bool backward_held = false;
    bool forward_held = false;
    double held_seconds = 0.0;
    double pending_seek_ms = 0.0;
    double pending_input_ms = 0.0;

    bool IsActive() const { return backward_held || forward_held; }
    // The seek to make now in ms (negative backward); 0 for none.
    double Scroll(double elapsedMs);
};

}  // namespace quarrix::client
