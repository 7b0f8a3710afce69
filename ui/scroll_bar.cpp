/*
 * A vertical scroll bar over a list of lines. position is the fraction of the total lines above
 * the view, kept between 0 and 1 minus the visible share. Wheel, click and drag events move it,
 * FirstVisible turns it into a line index, and Draw paints the track and a thumb sized by the
 * visible share. SetContent re-clamps position whenever the line counts change.
 */
#include "ui/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas.h"

namespace quarrix::client::ui {

namespace {

// A negative limit becomes 0, so when everything fits, position is pinned at 0.
float Clamp(float value, float high) { return std::clamp(value, 0.0f, std::max(high, 0.0f)); }

}  // namespace

float ScrollBar::VisibleShare() const {
    // No lines means the thumb fills the track.
    if (total == 0) return 1.0f;
    return std::min(static_cast<float>(visible) / static_cast<float>(total), 1.0f);
}

void ScrollBar::SetContent(std::uint32_t totalLines, std::uint32_t visibleLines) {
    total = totalLines;
    visible = std::max<std::uint32_t>(1, visibleLines);
    // Shrinking content re-clamps: position 0.9 with 10 lines, 5 visible, becomes 0.5.
    position = Clamp(position, 1.0f - VisibleShare());
}

std::uint32_t ScrollBar::FirstVisible() const {
    if (total <= visible) return 0;
    // The small addend keeps a product that rounding left just below a whole number from losing a
    // line. Example: 20 lines, position 0.25 gives 5; with 8 visible the last start is 12.
    const float first = std::floor(static_cast<float>(total) * position + 0.00001f);
    const std::uint32_t last = total - visible;
    if (!(first > 0.0f)) return 0;
    return first >= static_cast<float>(last) ? last : static_cast<std::uint32_t>(first);
}

void ScrollBar::ScrollBy(std::int32_t lines) {
    if (visible >= total) return;
    const float first = static_cast<float>(FirstVisible()) + static_cast<float>(lines);
    // Example: 20 lines, first 5, lines -3 gives 2 / 20 = 0.1.
    position = Clamp(first / static_cast<float>(total), 1.0f - VisibleShare());
}

void ScrollBar::DragTo(std::int32_t pointerY) {
    const std::int32_t height = rect.y1 - rect.y0;
    if (height < 1) return;
    // Subtracting half the share centres the thumb on the pointer: track height 100, pointer at
    // 50, share 0.4 gives 0.3.
    const float at = static_cast<float>(pointerY - rect.y0) / static_cast<float>(height);
    position = Clamp(at - VisibleShare() / 2.0f, 1.0f - VisibleShare());
}

bool ScrollBar::HandleInput(const UiInput& event) {
    switch (event.kind) {
        case kUiFocus:
            // Losing focus ends a drag whose button release would otherwise go unseen.
            if (!event.focused) {
                hover = false;
                dragging = false;
            }
            return false;
        case kUiPointer:
            hover = Contains(event.x, event.y);
            if (dragging) DragTo(event.y);
            return dragging;
        case kUiKey:
            if (event.key != kUiKeyMouse1) return false;
            if (event.down) {
                if (!Contains(event.x, event.y)) return false;
                dragging = true;
                DragTo(event.y);
                return true;
            } else {
                const bool ended = dragging;
                dragging = false;
                return ended;
            }
        case kUiWheel:
            if (!hover) return false;
            ScrollBy(-3 * event.wheel_steps);
            return true;
        default:
            return false;
    }
}

void ScrollBar::Draw(Canvas& canvas) const {
    if (rect.Empty()) return;
    canvas.FillRect(rect, hover ? track_hover_color : track_color);
    canvas.DrawBevelFrame(rect, frame_ramp, true);
    const std::int32_t span = rect.y1 - rect.y0;
    // The thumb sits inside the frame. Example: track y 0..100, position 0.3, share 0.4 gives top
    // 31 and bottom min(71, 99) = 71.
    const std::int32_t top = rect.y0 + static_cast<std::int32_t>(static_cast<float>(span) * position) + 1;
    const std::int32_t bottom =
        std::min(static_cast<std::int32_t>(static_cast<float>(span) * VisibleShare()) + top, rect.y1 - 1);
    const Rect thumb{rect.x0 + 1, top, rect.x1 - 1, bottom};
    canvas.FillRect(thumb, hover ? thumb_hover_color : thumb_color);
    canvas.DrawBevelFrame(thumb, frame_ramp, false);
}

}  // namespace quarrix::client::ui
