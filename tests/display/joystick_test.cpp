// The joystick poller against a scripted driver: devices as an enumeration
// offers them, recorded states and failures, and a clock the test moves.
#include "display/joystick.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/scripted_joystick_driver.h"

namespace quarrix::client {
namespace {

using test::ScriptedDevice;
using ScriptedDriver = test::ScriptedJoystickDriver;

constexpr JoystickResult kFailure = static_cast<JoystickResult>(0x80004005u);  // E_FAIL

class JoystickTest : public testing::Test {
protected:
    // The poller owns the driver. The test keeps a raw pointer to script it, which is valid only
    // while poller is alive.
    JoystickTest() {
        auto owned = std::make_unique<ScriptedDriver>();
        driver = owned.get();
        poller = std::make_unique<JoystickPoller>(std::move(owned));
    }
    // Passes true as the middle argument, which the test of a poller with no window shows to mean
    // that a window exists.
    JoystickState Poll(bool enabled = true, bool focused = true) { return poller->Poll(enabled, true, focused); }

    ScriptedDriver* driver;
    std::unique_ptr<JoystickPoller> poller;
};

TEST_F(JoystickTest, AxesAndButtonsOfARead) {
    ScriptedDevice stick;
    stick.state.x = 10000;
    stick.state.y = -2500;
    stick.state.buttons[0] = 0x80;
    stick.state.buttons[3] = 0xFF;
    stick.state.buttons[5] = 0x7F;  // bit 7 clear: up
    stick.state.buttons[31] = 0x80;
    driver->devices = {stick};
    const JoystickState state = Poll();
    EXPECT_TRUE(state.connected);
    // Axes are scaled by 10000: x 10000 gives 1.0 and y -2500 gives -0.25. A button is down when
    // bit 7 of its byte is set, so buttons 0, 3 and 31 give 0x80000009, while 0x7F on button 5
    // counts as up.
    EXPECT_EQ(state.x, 1.0f);
    EXPECT_EQ(state.y, -0.25f);
    EXPECT_EQ(state.buttons, 0x80000009u);
    EXPECT_EQ(state.name, "Stick");
    driver->devices[0].state.x = -10000;
    EXPECT_EQ(Poll().x, -1.0f);
}

TEST_F(JoystickTest, DevicesThatCannotBeTakenAreSkippedForTheNext) {
    ScriptedDevice oneAxis;
    oneAxis.product = u"Pedal";
    oneAxis.axes = 1;
    ScriptedDevice broken;
    broken.product = u"Broken";
    broken.setup = kFailure;
    ScriptedDevice good;
    good.product = u"Pad \u00e9\u4e2d!";  // units outside 32..126 show as "?"
    ScriptedDevice spare;
    // The poller takes the first device it can use. The one-axis pedal and the device whose setup
    // fails are let go, and the spare after the good pad is never opened.
    driver->devices = {oneAxis, broken, good, spare};
    const JoystickState state = Poll();
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.name, "Pad ?" "?!");
    EXPECT_EQ(driver->OpenDevices(), 1u);  // the rejected ones released, the spare never opened
}

TEST_F(JoystickTest, SearchesAtMostOnceASecondWhileNoneIsHeld) {
    // The first search makes the interface and enumerates. 999 ms later nothing is called; at 1000
    // ms it enumerates again without making a new interface.
    EXPECT_FALSE(Poll().connected);
    EXPECT_EQ(driver->TakeCalls(), (std::vector<std::string>{"create-interface", "enumerate"}));
    driver->now += 999;
    EXPECT_FALSE(Poll().connected);
    EXPECT_TRUE(driver->TakeCalls().empty());
    driver->now += 1;
    driver->devices = {ScriptedDevice{}};
    EXPECT_TRUE(Poll().connected);
    EXPECT_EQ(driver->TakeCalls(), (std::vector<std::string>{"enumerate", "poll", "read"}));

    // An interface that cannot be made is tried again on the next search.
    auto owned = std::make_unique<ScriptedDriver>();
    ScriptedDriver& failing = *owned;
    failing.interface_result = kFailure;
    JoystickPoller other(std::move(owned));
    // The failed interface leaves the poller disconnected, and the next search, 1000 ms later,
    // makes the interface again.
    EXPECT_FALSE(other.Poll(true, true, true).connected);
    failing.interface_result = kJoystickOk;
    failing.now += 1000;
    failing.devices = {ScriptedDevice{}};
    EXPECT_TRUE(other.Poll(true, true, true).connected);
}

TEST_F(JoystickTest, ReadFailures) {
    struct Case {
        const char* what;
        std::deque<JoystickResult> polls;
        std::deque<JoystickResult> reads;
        bool connected;
        std::vector<std::string> calls;
        bool kept;
    };
    const Case cases[] = {
        {"a failed poll acquires and polls again", {kFailure}, {}, true, {"poll", "acquire", "poll", "read"}, true},
        {"input lost on the second poll", {kFailure, kJoystickInputLost}, {}, false,
         {"poll", "acquire", "poll", "acquire"}, true},
        {"not acquired on the read", {}, {kJoystickNotAcquired}, false, {"poll", "read", "acquire"}, true},
        {"any other read failure releases", {}, {kFailure}, false, {"poll", "read", "unacquire", "release 1"}, false},
    };
    // Each case checks whether the device stays held after the failure and that the poller
    // recovers. The scripted failures are used up, so a kept device reads on the next poll and a
    // released one is found again at the next search.
    for (const Case& c : cases) {
        auto owned = std::make_unique<ScriptedDriver>();
        ScriptedDriver& scripted = *owned;
        ScriptedDevice device;
        device.polls = c.polls;
        device.reads = c.reads;
        scripted.devices = {device};
        JoystickPoller joystick(std::move(owned));
        EXPECT_EQ(joystick.Poll(true, true, true).connected, c.connected) << c.what;
        std::vector<std::string> calls = scripted.TakeCalls();
        calls.erase(calls.begin(), calls.begin() + 2);  // making the interface, the search
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(joystick.HasDevice(), c.kept) << c.what;
        // Kept: read again the next frame. Released: searched for again 1000 ms later.
        EXPECT_EQ(joystick.Poll(true, true, true).connected, c.kept) << c.what;
        scripted.now += 1000;
        EXPECT_TRUE(joystick.Poll(true, true, true).connected) << c.what;
    }
}

TEST_F(JoystickTest, UnfocusedGivesTheNameOnlyAndDisabledNothing) {
    driver->devices = {ScriptedDevice{}};
    ASSERT_TRUE(Poll().connected);
    driver->TakeCalls();
    // When unfocused, the poller keeps the device but unacquires it and reports only its name;
    // when disabled, it unacquires and reports nothing.
    JoystickState state = Poll(true, false);
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.name, "Stick");
    EXPECT_EQ(driver->TakeCalls(), std::vector<std::string>{"unacquire"});
    state = Poll(false, true);
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.name, "");
    EXPECT_EQ(driver->TakeCalls(), std::vector<std::string>{"unacquire"});
    // Without a window: nothing either, and no search.
    JoystickPoller none(std::make_unique<ScriptedDriver>());
    // With no window the poller gives no name and does no search, even when enabled and focused.
    EXPECT_EQ(none.Poll(true, false, true).name, "");
    EXPECT_TRUE(Poll().connected);
    // The poller lets its device go when it goes.
    const auto log = driver->log;
    poller.reset();
    EXPECT_EQ(log->back(), "release 1");
}

}  // namespace
}  // namespace quarrix::client
