#pragma once
// A vertical scrollbar: a sunken track with a raised thumb whose height shows
// the visible share of the lines and whose top shows the first visible line.
// A plain value owned by its user, which places it and sets its colours, then
// sets the content on every draw.

#include <cstdint>

#include "ui/rect.h"
#include "ui/ui_input.h"

namespace quarrix::client::ui {

class Canvas;

struct ScrollBar {
    Rect rect;                   // inclusive, canvas pixels
    std::int32_t frame_ramp = 1;  // colour ramp of the bevel frames
    std::uint8_t track_color = 0;
    std::uint8_t track_hover_color = 0;
    std::uint8_t thumb_color = 0;
    std::uint8_t thumb_hover_color = 0;
    std::uint32_t total = 0;    // lines
    std::uint32_t visible = 1;  // lines shown at once, at least 1
    float position = 0.0f;      // first visible line as a fraction of total, 0..1 - visible share
    bool hover = false;
    bool dragging = false;

    // Stores the counts (visible at least 1) and pulls the position back into
    // range.
    void SetContent(std::uint32_t totalLines, std::uint32_t visibleLines);
    // The first visible line; 0 while everything fits.
    std::uint32_t FirstVisible() const;
    // Moves the first visible line by `lines` (1000000 jumps to the end);
    // nothing while everything fits.
    void ScrollBy(std::int32_t lines);
    // Centres the thumb on the pointer's y; nothing for a track under two
    // pixels high.
    void DragTo(std::int32_t pointerY);
    // Hover, dragging with the left button, and the wheel while hovered;
    // true when the event was consumed.
    bool HandleInput(const UiInput& event);
    void Draw(Canvas& canvas) const;

    // visible / total, at most 1 (1 when there are no lines).
    float VisibleShare() const;
    bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
    }
};

}  // namespace quarrix::client::ui
