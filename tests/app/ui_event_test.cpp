// The interface form of window events and the interface geometry of a window.

#include "app/ui_event.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrix::client {
namespace {

// Of the key names here only "enter" becomes a named UiKey. The wheel value -2.7 gives -2 steps.
// For focus events, focused follows the down flag, while every other kind reports focused as true.
TEST(UiEvent, EveryWindowEventKeepsItsNameAndPosition) {
    struct Case {
        PlatformInput input;
        ui::UiInputKind kind;
        ui::UiKey key;
        bool focused;
        std::int32_t wheel;
        std::string text;
    };
    const Case cases[] = {
        {{kInputKey, 0, "enter", true}, ui::kUiKey, ui::kUiKeyEnter, true, 0, ""},
        {{kInputKey, 0, "f5", true}, ui::kUiKey, ui::kUiKeyNone, true, 0, ""},
        {{kInputKey, 0, "a", false}, ui::kUiKey, ui::kUiKeyNone, true, 0, ""},
        {{kInputMotion, 0, "", false, 3, 4, -2.7f}, ui::kUiWheel, ui::kUiKeyNone, true, -2, ""},
        {{kInputFocusLost, 0, "", false}, ui::kUiFocus, ui::kUiKeyNone, false, 0, ""},
        {{kInputFocusGained, 0, "", true}, ui::kUiFocus, ui::kUiKeyNone, true, 0, ""},
        {{kInputFocusGained, 0, "", false}, ui::kUiFocus, ui::kUiKeyNone, false, 0, ""},
        {{kInputMouseMove, 0, "", false, 100, 50}, ui::kUiPointer, ui::kUiKeyNone, true, 0, ""},
        {{kInputCharacter, 0, "q", true}, ui::kUiText, ui::kUiKeyNone, true, 0, "q"},
    };
    for (const Case& c : cases) {
        PlatformInput input = c.input;
        // repeat is forced on in every case to show that it is passed through unchanged.
        input.repeat = true;
        // The position comes from the second argument, not from the input's own coordinates, so
        // the mouse move at 100, 50 still reports 12, 34.
        const ui::UiEvent event = ToUiEvent(input, {12, 34});
        EXPECT_EQ(event.kind, c.kind) << c.input.key;
        EXPECT_EQ(event.key, c.key) << c.input.key;
        EXPECT_EQ(event.focused, c.focused) << c.input.key;
        EXPECT_EQ(event.wheel_steps, c.wheel) << c.input.key;
        EXPECT_EQ(event.text, c.text) << c.input.key;
        EXPECT_EQ(event.key_name, c.input.key);
        EXPECT_EQ(event.x, 12);
        EXPECT_EQ(event.y, 34);
        EXPECT_EQ(event.down, c.input.down);
        EXPECT_TRUE(event.repeat);
    }
}

TEST(UiEvent, InterfaceWidthsAndWidePoints) {
    // Width choices 0, 1 and 2 give 640, 854 and 768, and an unknown choice such as 7 falls back
    // to 640.
    EXPECT_EQ(InterfaceWidth(0), 640);
    EXPECT_EQ(InterfaceWidth(1), 854);
    EXPECT_EQ(InterfaceWidth(2), 768);
    EXPECT_EQ(InterfaceWidth(7), 640);
    // A 1920 x 1080 window in 16:9 fills the window.
    const ui::Viewport viewport = ui::ComputeViewport(1920, 1080, 1);
    // 960 of 1920 and 540 of 1080 scale to 427 of 854 and 240 of 480. The last pixel, 1919 and
    // 1079, scales to 853.55 and 479.55 and gives 853, 479, so the fraction is dropped and the
    // point stays inside.
    EXPECT_EQ(WideInterfacePoint(viewport, 854, 960.0f, 540.0f), (ui::Point{427, 240}));
    EXPECT_EQ(WideInterfacePoint(viewport, 854, 1919.0f, 1079.0f), (ui::Point{853, 479}));
}

TEST(UiEvent, TheGameViewsFieldOfView) {
    struct Case {
        double focal;
        std::uint32_t width, height;
        double expected;
    };
    // focal 480 on 640 x 480: 2 atan(320 / 480); on 1280 x 720 the focal is
    // 720 and the half width 640.
    const Case cases[] = {
        {480.0, 640, 480, 2.0 * std::atan(320.0 / 480.0)},
        {480.0, 1280, 720, 2.0 * std::atan(640.0 / 720.0)},
        {240.0, 800, 600, 2.0 * std::atan(400.0 / 300.0)},
    };
    // The focal scales with the window height over 480: 240 on 600 rows becomes 300, so the angle
    // is 2 atan(400 / 300). The result is a float, hence EXPECT_FLOAT_EQ.
    for (const Case& c : cases) {
        Camera camera;
        camera.focal = c.focal;
        EXPECT_FLOAT_EQ(GameViewFieldOfView(camera, c.width, c.height), static_cast<float>(c.expected));
    }
}

}  // namespace
}  // namespace quarrix::client
