/*
 * Tests FeedFrameInput, which passes one frame's joystick reading and pointer totals, scaled by
 * ClientPreferences, into an InputMapper. The fixture writes a keymap folder that binds joystick
 * buttons 1 and 32 to commands and joystick and mouse axes to actions. It loads that folder for
 * the tank, and each Frame call feeds one frame and advances the clock by 16. previousButtons
 * carries the button mask between frames, so held buttons yield one press and the open flag
 * decides whether input reaches the mapper at all.
 */
#include "app/frame_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "input/keymap_fixture.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

// Preferences that have no file behind them: reads find nothing.
class NoFile final : public TextStorage {
public:
    // Read finds nothing, and Update and Write drop their input, so the preferences hold only what
    // a test sets on them.
    std::optional<std::string> Read(const std::filesystem::path&) override { return std::nullopt; }
    void Update(const std::filesystem::path&, const Transform&) override {}
    void Write(const std::filesystem::path&, const std::string&) override {}
};

class FrameInput : public testing::Test {
protected:
    FrameInput() {
        test::WriteKeymapFolder(folder.Path(),
                                {test::BindLine("joy1", "fire_flare"), test::BindLine("joy32", "eject"),
                                 test::AxisLine("joyx", "turning", "absolute", 1.0f),
                                 test::AxisLine("joyy", "moving_forward", "absolute", 1.0f),
                                 test::AxisLine("mousex", "moving_sideways", "absolute", 1.0f),
                                 test::AxisLine("mousey", "camera_distance", "relative", 1.0f)},
                                {}, {});
        mapper.LoadKeymaps(folder.Path(), kVehicleTank);
    }
    void Frame(bool open, JoystickReading joystick, PointerTotals pointer = {}) {
        FeedFrameInput(mapper, preferences, open, joystick, pointer, previousButtons, now);
        now += 16;
    }

    test::TempDir folder;
    NoFile storage;
    ClientPreferences preferences{{[] { return 0.8f; }, [](float) {}}, "prefs.txt", true, storage};
    InputMapper mapper;
    std::uint32_t previousButtons = 0;
    std::uint64_t now = 100;
};

TEST_F(FrameInput, ButtonsArriveAsKeyEdges) {
    // The mask 0x80000001 sets bit 0 and bit 31, which the keymap binds as joy1 and joy32. That is
    // why the commands taken are fire_flare then eject.
    Frame(true, {0, 0, 0x80000001u});
    Frame(true, {0, 0, 0x80000001u});  // held: no second press
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("fire_flare", "eject"));
    EXPECT_TRUE(mapper.IsPressed("fire_flare"));
    Frame(false, {0, 0, 0x80000001u});  // input taken away: released
    EXPECT_FALSE(mapper.IsPressed("fire_flare"));
    // Closing input resets the remembered mask to 0, so the button still held when input returns
    // counts as a fresh press.
    EXPECT_EQ(previousButtons, 0u);
    Frame(true, {0, 0, 0x1u});  // pressed again when the input returns
    EXPECT_THAT(mapper.TakeCommands(), testing::ElementsAre("fire_flare"));
    // An all-zero mask releases fire_flare without issuing any command.
    Frame(true, {0, 0, 0});
    EXPECT_FALSE(mapper.IsPressed("fire_flare"));
    EXPECT_TRUE(mapper.TakeCommands().empty());
}

TEST_F(FrameInput, PreferencesScaleAndInvert) {
    preferences.joystick_sensitivity_x = 0.5f;
    preferences.joystick_sensitivity_y = 2.0f;
    preferences.joystick_invert = true;
    preferences.sensitivity = 2.0f;
    preferences.settings.mouse_x = 0.25f;
    preferences.settings.mouse_y = 0.1f;
    preferences.mouse_invert = true;
    // Joystick x 0.8 times sensitivity 0.5 gives 0.4, for both JoystickX and turning. Joystick y
    // 0.25 times 2 is 0.5, negated by joystick_invert to -0.5. The mouse x result stays positive,
    // so mouse_invert touches only y.
    Frame(true, {0.8f, 0.25f, 0}, {1.0f, -1.0f, 0.0f});
    EXPECT_FLOAT_EQ(mapper.JoystickX(), 0.4f);
    EXPECT_FLOAT_EQ(mapper.Axis("turning"), 0.4f);
    EXPECT_FLOAT_EQ(mapper.Axis("moving_forward"), -0.5f);
    EXPECT_FLOAT_EQ(mapper.Axis("moving_sideways"), 0.5f);  // 2 x 1 x 0.25
    EXPECT_FLOAT_EQ(mapper.Axis("camera_distance"), 0.3f);  // dy = 2 x -1 x 0.1 x -1 = 0.2, then -dy

    // With input closed, the joystick values read zero even though the reading passed in is
    // unchanged.
    Frame(false, {0.8f, 0.25f, 0});
    EXPECT_EQ(mapper.JoystickX(), 0.0f);
    EXPECT_EQ(mapper.Axis("turning"), 0.0f);
}

}  // namespace
}  // namespace quarrix::client
