/*
 * Tests ComputeViewport, which fits a fixed aspect into the output and centres it, and ToCanvas,
 * which maps output coordinates onto the 640 x 480 canvas.
 */
#include "ui/viewport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrix::client::ui {
namespace {

TEST(ViewportTest, FitsAspectCentredInOutput) {
    struct Case {
        std::uint32_t width, height;
        AspectMode mode;
        Viewport viewport;
    };
    for (const Case& c : {
             // Mode 0 is 4:3: 1080 lines give a width of 1440, centred at (1920 - 1440) / 2 = 240.
             // Mode 1 is 16:9, so 1280 wide gives 720 lines at (1024 - 720) / 2 = 152. The last
             // two rows show the size never drops below 1 x 1.
             Case{1920, 1080, 0, {240, 0, 1440, 1080}},
             Case{1920, 1080, 1, {0, 0, 1920, 1080}},
             Case{1920, 1080, 2, {96, 0, 1728, 1080}},
             Case{1280, 1024, 1, {0, 152, 1280, 720}},
             Case{1280, 1024, 7, {0, 112, 1280, 800}},  // any other mode is 16:10
             Case{640, 480, 0, {0, 0, 640, 480}},
             Case{1, 1000, 0, {0, 499, 1, 1}},
             Case{1000, 1, 1, {499, 0, 1, 1}},
         }) {
        EXPECT_EQ(ComputeViewport(c.width, c.height, c.mode), c.viewport)
            << c.width << "x" << c.height << " mode " << c.mode;
    }
    // A zero width or a zero height is refused.
    for (const auto& [width, height] : {std::pair{0u, 480u}, std::pair{640u, 0u}}) {
        try {
            ComputeViewport(width, height, 0);
            ADD_FAILURE() << "accepted " << width << "x" << height;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Empty UI viewport");
        }
    }
}

TEST(ViewportTest, ToCanvasScalesAndFloorsWithoutClamping) {
    const Viewport viewport{240, 0, 1440, 1080};
    struct Case {
        float x, y;
        Point point;
    };
    for (const Case& c : {
             Case{240.0f, 0.0f, {0, 0}},
             Case{239.0f, 0.0f, {-1, 0}},
             Case{1679.9f, 1079.9f, {639, 479}},
             Case{1680.0f, 1080.0f, {640, 480}},
             Case{960.0f, 540.0f, {320, 240}},
             Case{242.0f, 2.0f, {0, 0}},
         }) {
        // The scale is 1440 / 640 = 2.25. So x 239 maps to -1 / 2.25, floored to -1, and 1680 maps
        // to 640, one past the canvas, with no clamping.
        EXPECT_EQ(viewport.ToCanvas(c.x, c.y), c.point) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace quarrix::client::ui
