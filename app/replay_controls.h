#pragma once
// The replay viewer's on-screen controls: the button row and the timeline
// under the observer overlay, in 640 x 480 interface coordinates. One table of
// buttons serves the drawing and the clicks, so that a click lands on what is
// drawn.
//
//   y 340..360  [-5s] [PLAY] [+5s]  0:42 / 3:10    [1x speed] [3RD PERSON] [F7: FLY]
//   y 373..377  timeline from x 16 to 624, clickable from y 366 to 386

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "session/replay_file.h"
#include "session/replay_player.h"

namespace quarrix::client {

namespace ui {
class Canvas;
class UiResources;
}  // namespace ui

// The replay viewer's presentation switches and held keys.
struct ReplayViewFlags {
    bool shift_held = false;  // digit keys store camera slots
    bool pan = false;         // right-button mouse look
    bool teams = false;       // the team-filter panel is shown
    bool cinematic = false;   // no observer overlay
    bool letterbox = false;
    bool cinema_targets = false;
    bool cinema_reticle = false;
    bool cinema_hud = false;
    bool cinema_map = false;  // only with cinema_hud
    bool dragging = false;    // the timeline is being dragged
    bool paused_by_drag = false;
    ReplayScrubber scrubber;

    // Drops the held keys: shift, pan and the scrub keys with their sums.
    void ReleaseKeys() {
        shift_held = false;
        pan = false;
        scrubber = ReplayScrubber{};
    }
};

enum class ReplayButton : std::int32_t {
    kNone = -1,
    kSeekBack = 0,
    kPause = 1,
    kSeekForward = 2,
    kSpeed = 3,
    kCamera = 4,
    kFly = 5,
};

struct ReplayButtonSpan {
    std::int32_t left = 0;  // interface x, both ends inclusive
    std::int32_t right = 0;
};

inline constexpr std::int32_t kReplayButtonTop = 340;
inline constexpr std::int32_t kReplayButtonBottom = 360;
inline constexpr std::array<ReplayButtonSpan, 6> kReplayButtons{{
    {10, 64},    // "-5s"
    {68, 122},   // "PLAY" / "PAUSE"
    {126, 180},  // "+5s"
    {350, 438},  // the speed
    {442, 552},  // first or third person
    {556, 630},  // "F7: FLY"
}};

// The timeline: its drawn bar and the strip that takes clicks.
inline constexpr std::int32_t kTimelineLeft = 16;
inline constexpr std::int32_t kTimelineWidth = 608;
inline constexpr std::int32_t kTimelineStripTop = 366;
inline constexpr std::int32_t kTimelineStripBottom = 386;
inline constexpr std::int32_t kTimelineStripLeft = 10;
inline constexpr std::int32_t kTimelineStripRight = 630;

const ReplayButtonSpan& ReplayButtonBounds(ReplayButton button);
// The button under an interface point, or kNone.
ReplayButton ReplayButtonAt(std::int32_t x, std::int32_t y);
bool OnTimelineStrip(std::int32_t x, std::int32_t y);

// "m:ss": 65000 gives "1:05", 600000 gives "10:00".
std::string FormatPlaybackTime(std::uint64_t ms);

// The speed button's cycle 1, 0.5, 0.25, 0.125, 2, 4 and back to 1; any speed
// outside the cycle goes to 1.
double NextPlaybackSpeed(double speed);

// The playback time under interface x on the timeline (clamped to its ends).
// With snap, the mark nearest to x and less than 6 pixels away wins (the
// first of equally near ones).
std::uint64_t TimelineTime(std::int32_t x, bool snap, std::uint64_t duration, std::span<const ReplayEvent> marks);

// The time's x on the timeline: 16 + time x 608 / duration (duration at least 1).
std::int32_t TimelineX(double time, std::uint64_t duration);

// A button of the row: filled with palette index 8 and labelled in index 1
// while the pointer (interface coordinates) is over it, else filled with 0
// and labelled in textColor. The label is in font 1 at (left + 4, 346).
void DrawTimelineButton(ui::Canvas& canvas, ui::UiResources& resources, ReplayButton button, std::string_view label,
                        std::int32_t pointerX, std::int32_t pointerY, std::uint8_t textColor);

}  // namespace quarrix::client
