/*
 * Implements the replay button row and timeline on the shared geometry table. It hit-tests points
 * against the button table and formats times as m:ss. It steps the speed cycle and converts
 * between timeline x and playback time, optionally snapping to event marks. It also draws one
 * button with its hover state.
 */
#include "app/replay_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/canvas.h"

namespace quarrix::client {
namespace {

constexpr std::int32_t kSnapPixels = 6;
constexpr std::array<double, 6> kSpeedCycle{1.0, 0.5, 0.25, 0.125, 2.0, 4.0};

}  // namespace

const ReplayButtonSpan& ReplayButtonBounds(ReplayButton button) {
    // at() checks the index; kNone converts to a huge size_t and throws std::out_of_range.
    return kReplayButtons.at(static_cast<std::size_t>(button));
}

ReplayButton ReplayButtonAt(std::int32_t x, std::int32_t y) {
    // A point outside the row's band is kNone for every x.
    if (y < kReplayButtonTop || y > kReplayButtonBottom) return ReplayButton::kNone;
    for (std::size_t i = 0; i < kReplayButtons.size(); ++i) {
        // The spans do not overlap, so at most one matches. The gaps between them, such as x
        // 65..67, give kNone.
        if (x >= kReplayButtons[i].left && x <= kReplayButtons[i].right) return static_cast<ReplayButton>(i);
    }
    return ReplayButton::kNone;
}

bool OnTimelineStrip(std::int32_t x, std::int32_t y) {
    return y >= kTimelineStripTop && y <= kTimelineStripBottom && x >= kTimelineStripLeft && x <= kTimelineStripRight;
}

std::string FormatPlaybackTime(std::uint64_t ms) {
    // Example 65000: minutes 65000 / 60000 = 1, seconds 65 % 60 = 5, giving "1:05". Minutes never
    // wrap, so 3600000 gives "60:00".
    const std::uint64_t seconds = ms / 1000 % 60;
    return std::to_string(ms / 60000) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

double NextPlaybackSpeed(double speed) {
    for (std::size_t i = 0; i < kSpeedCycle.size(); ++i) {
        // The comparison is exact. A speed such as 8 or 0.0625, reached with the [ and ] keys, is
        // outside the cycle and goes back to 1.
        if (kSpeedCycle[i] == speed) return kSpeedCycle[(i + 1) % kSpeedCycle.size()];
    }
    return 1.0;
}

std::uint64_t TimelineTime(std::int32_t x, bool snap, std::uint64_t duration, std::span<const ReplayEvent> marks) {
    // Example: x 320 gives (320 - 16) / 608 = 0.5, so a duration of 190000 gives 95000. An x left
    // of 16 clamps to 0, and one right of 624 clamps to the duration.
    const double fraction = std::clamp(static_cast<double>(x - kTimelineLeft) / kTimelineWidth, 0.0, 1.0);
    std::uint64_t time = static_cast<std::uint64_t>(static_cast<double>(duration) * fraction);
    if (snap) {
        const double offset = x - kTimelineLeft;
        // A duration of 0 is treated as 1 so the pixel distance of a mark never divides by zero.
        const double span = static_cast<double>(std::max<std::uint64_t>(duration, 1));
        // Only a strictly smaller distance replaces the best, so a mark exactly 6 pixels away does
        // not snap and the first of equally near marks wins.
        double best = kSnapPixels;
        for (const ReplayEvent& mark : marks) {
            const double distance = std::abs(static_cast<double>(mark.time) * kTimelineWidth / span - offset);
            if (distance < best) {
                best = distance;
                time = mark.time;
            }
        }
    }
    return time;
}

std::int32_t TimelineX(double time, std::uint64_t duration) {
    const double span = static_cast<double>(std::max<std::uint64_t>(duration, 1));
    // The cast truncates: time 95000 with duration 190000 gives 16 + 304 = 320.
    return kTimelineLeft + static_cast<std::int32_t>(time * kTimelineWidth / span);
}

void DrawTimelineButton(ui::Canvas& canvas, ui::UiResources& resources, ReplayButton button, std::string_view label,
                        std::int32_t pointerX, std::int32_t pointerY, std::uint8_t textColor) {
    const ReplayButtonSpan& span = ReplayButtonBounds(button);
    const bool hovered = ReplayButtonAt(pointerX, pointerY) == button;
    canvas.FillRect({span.left, kReplayButtonTop, span.right, kReplayButtonBottom}, hovered ? 8 : 0);
    // Text colour index 1 marks the hovered button, the same test that decides the fill.
    canvas.DrawText(resources, ui::kSmallFont, span.left + 4, 346, label, hovered ? 1 : textColor);
}

}  // namespace quarrix::client
