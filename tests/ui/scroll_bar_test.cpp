/*
 * Checks ScrollBar's mapping from a position fraction to the first visible line, its thumb drag,
 * its handling of pointer, wheel, button and focus events, and its drawing of a sunken track with
 * a raised thumb. SetContent sets the line total and window size and clamps position; ScrollBy,
 * DragTo and HandleInput change position, hover and dragging; FirstVisible and Draw read them.
 */
#include "ui/scroll_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/ui_fixture.h"
#include "ui/widget_events.h"

namespace quarrix::client::ui {
namespace {

using test::Button;
using test::Pointer;
using test::Wheel;

// Named wrapper so the event table below reads as a sequence of plain steps.
UiInput FocusLost() { return test::Focus(false); }

TEST(ScrollBarTest, ContentPositionAndFirstVisibleLine) {
    ScrollBar bar;
    // Ten lines with four visible: the last line that can be first is 10 - 4 = 6.
    bar.SetContent(10, 4);
    bar.position = 1.0f;
    EXPECT_EQ(bar.FirstVisible(), 6u);  // floor(10.00001) = 10, capped at 10 - 4

    bar.SetContent(10, 4);  // clamps to the largest position, 1 - 0.4
    EXPECT_FLOAT_EQ(bar.position, 0.6f);
    bar.ScrollBy(-2);
    EXPECT_EQ(bar.FirstVisible(), 4u);
    bar.ScrollBy(-100);
    EXPECT_EQ(bar.FirstVisible(), 0u);
    bar.ScrollBy(1000000);
    EXPECT_EQ(bar.FirstVisible(), 6u);

    // 0.3 x 10 = 2.9999998 in float: the 0.00001 lifts it to line 3.
    bar.position = 0.3f;
    EXPECT_EQ(bar.FirstVisible(), 3u);

    // Fewer lines than the window holds: position is forced to 0 and scrolling cannot move it.
    bar.SetContent(3, 5);
    EXPECT_EQ(bar.position, 0.0f);
    EXPECT_EQ(bar.FirstVisible(), 0u);
    bar.ScrollBy(1);
    EXPECT_EQ(bar.position, 0.0f);

    // The expectation shows the window size stays at 1 even when zero is asked for.
    bar.SetContent(0, 0);
    EXPECT_EQ(bar.visible, 1u);
    EXPECT_EQ(bar.FirstVisible(), 0u);
}

TEST(ScrollBarTest, DragCentresThumbOnPointer) {
    ScrollBar bar;
    // The track runs from y 20 to y 120, 100 pixels.
    bar.rect = {10, 20, 19, 120};
    bar.SetContent(100, 20);
    // (70 - 20) / 100 = 0.5, less half the thumb's share 20 / 100, gives 0.4.
    bar.DragTo(70);  // 0.5 - 0.2 / 2
    EXPECT_FLOAT_EQ(bar.position, 0.4f);
    bar.DragTo(0);
    EXPECT_EQ(bar.position, 0.0f);
    // Far past the end clamps to the largest position, 1 - 0.2 = 0.8.
    bar.DragTo(500);
    EXPECT_FLOAT_EQ(bar.position, 0.8f);

    ScrollBar flat;
    // With top and bottom equal there is no track length, so a drag leaves the position as it was.
    flat.rect = {0, 5, 9, 5};  // one pixel high
    flat.SetContent(100, 20);
    flat.position = 0.25f;
    flat.DragTo(5);
    EXPECT_EQ(flat.position, 0.25f);
}

TEST(ScrollBarTest, EventSequences) {
    struct Step {
        UiInput event;
        bool consumed;
        bool hover;
        bool dragging;
        std::uint32_t first;
    };
    const struct {
        std::string name;
        std::vector<Step> steps;
    } cases[] = {
        {"hover then wheel scrolls; wheel away from the bar does nothing",
         {{Pointer(12, 50), false, true, false, 0},
          {Wheel(-2, 12, 50), true, true, false, 6},
          {Wheel(1, 12, 50), true, true, false, 3},
          {Pointer(30, 50), false, false, false, 3},
          {Wheel(-2, 30, 50), false, false, false, 3}}},
        {"press on the bar drags until release",
         {{Button(true, 12, 120), true, false, true, 80},
          {Pointer(40, 20), true, false, true, 0},
          {Pointer(12, 70), true, true, true, 40},
          {Button(false, 12, 70), true, true, false, 40},
          {Button(false, 12, 70), false, true, false, 40}}},
        {"press beside the bar is not taken",
         {{Button(true, 40, 50), false, false, false, 0}, {Button(false, 40, 50), false, false, false, 0}}},
        {"focus loss ends hover and drag without consuming",
         {{Pointer(12, 50), false, true, false, 0},
          {Button(true, 12, 50), true, true, true, 20},
          {FocusLost(), false, false, false, 20},
          {Pointer(12, 120), false, true, false, 20}}},
    };
    // A new bar per row, so hover and drag state never carry between rows.
    for (const auto& row : cases) {
        ScrollBar bar;
        bar.rect = {10, 20, 19, 120};
        bar.SetContent(100, 20);
        int index = 0;
        for (const Step& step : row.steps) {
            EXPECT_EQ(bar.HandleInput(step.event), step.consumed) << row.name << " step " << index;
            EXPECT_EQ(bar.hover, step.hover) << row.name << " step " << index;
            EXPECT_EQ(bar.dragging, step.dragging) << row.name << " step " << index;
            EXPECT_EQ(bar.FirstVisible(), step.first) << row.name << " step " << index;
            ++index;
        }
    }
}

TEST(ScrollBarTest, DrawsTrackAndThumbWithBevels) {
    Canvas canvas(test::DemoShadedPalette(), 12, 30, false);
    canvas.Clear(99);
    ScrollBar bar;
    // Also x 1 to 6, so x 7 lies outside and must keep the clear colour.
    bar.rect = {1, 2, 6, 22};  // 20 pixels from top to bottom row
    bar.frame_ramp = 1;
    bar.track_color = 40;
    bar.track_hover_color = 41;
    bar.thumb_color = 50;
    bar.thumb_hover_color = 51;
    bar.SetContent(10, 4);
    bar.position = 0.5f;  // thumb top 2 + 10 + 1 = 13, bottom min(8 + 13, 21) = 21
    bar.Draw(canvas);
    // Bevel shades taken from ramp 1; the darkest edge colour is 0.
    const std::uint8_t light = RampColor(1, 0.7);
    const std::uint8_t middle = RampColor(1, 0.3);
    // Track: sunken frame (dark top and left), track colour inside above the thumb.
    EXPECT_EQ(canvas.PixelAt(3, 2), 0);
    EXPECT_EQ(canvas.PixelAt(1, 10), 0);
    EXPECT_EQ(canvas.PixelAt(6, 10), light);
    EXPECT_EQ(canvas.PixelAt(3, 22), light);
    EXPECT_EQ(canvas.PixelAt(1, 22), middle);
    EXPECT_EQ(canvas.PixelAt(3, 12), 40);
    // Thumb {2, 13, 5, 21}: raised frame, thumb colour inside.
    EXPECT_EQ(canvas.PixelAt(3, 13), light);
    EXPECT_EQ(canvas.PixelAt(2, 16), light);
    EXPECT_EQ(canvas.PixelAt(5, 16), 0);
    EXPECT_EQ(canvas.PixelAt(3, 21), 0);
    EXPECT_EQ(canvas.PixelAt(5, 13), middle);
    EXPECT_EQ(canvas.PixelAt(3, 16), 50);
    EXPECT_EQ(canvas.PixelAt(7, 10), 99);

    // Hover swaps both the track and the thumb to their hover colours.
    bar.hover = true;
    bar.Draw(canvas);
    EXPECT_EQ(canvas.PixelAt(3, 12), 41);
    EXPECT_EQ(canvas.PixelAt(3, 16), 51);

    // At the end of the content the thumb stops on the row above the track's
    // bottom edge: top 2 + 12 + 1 = 15, bottom min(8 + 15, 21) = 21.
    canvas.Clear(99);
    bar.hover = false;
    bar.position = 0.6f;
    bar.Draw(canvas);
    EXPECT_EQ(canvas.PixelAt(3, 15), light);
    EXPECT_EQ(canvas.PixelAt(3, 20), 50);
    EXPECT_EQ(canvas.PixelAt(3, 21), 0);
    EXPECT_EQ(canvas.PixelAt(3, 22), light);
    EXPECT_EQ(canvas.PixelAt(3, 23), 99);

    // Right edge left of the left edge: the rectangle is empty and Draw must write no pixel.
    bar.rect = {5, 5, 4, 9};  // empty: nothing drawn
    canvas.Clear(99);
    bar.Draw(canvas);
    EXPECT_EQ(canvas.PixelAt(5, 5), 99);
}

}  // namespace
}  // namespace quarrix::client::ui
