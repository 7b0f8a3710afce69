// The joystick poller against a scripted driver: devices as an enumeration
// offers them, recorded states and failures, and a clock the test moves.
#include "display/joystick.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarrix::client {
namespace {

// One scripted device: the results of taking it and the reads it gives.
struct ScriptedDevice {
    std::u16string product = u"Stick";
    std::uint32_t axes = 2;
    JoystickResult setup = kJoystickOk;  // every setup step
    std::deque<JoystickResult> polls;    // then kJoystickOk
    std::deque<JoystickResult> reads;    // then kJoystickOk with `state`
    JoystickRawState state;
};

// What the poller asked of the driver, one word per call.
class ScriptedDriver final : public JoystickDriver {
public:
    std::vector<ScriptedDevice> devices;
    std::uint64_t now = 5000;
    JoystickResult interface_result = kJoystickOk;
    // Shared, so that it outlives the driver the poller owns.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

    std::uint64_t TickCount() override { return now; }
    JoystickResult CreateInterface() override {
        log->push_back("create-interface");
        has_interface_ = interface_result >= 0;
        return interface_result;
    }
    bool HasInterface() const override { return has_interface_; }
    JoystickResult EnumerateDevices(const std::function<bool(const JoystickInstance&)>& found) override {
        log->push_back("enumerate");
        for (ScriptedDevice& device : devices) {
            if (!found({device.product, &device})) break;
        }
        return kJoystickOk;
    }
    JoystickResult CreateDevice(const JoystickInstance& instance, JoystickHandle& handle) override {
        handle = next_++;
        open_[handle] = static_cast<ScriptedDevice*>(const_cast<void*>(instance.native));
        return kJoystickOk;
    }
    JoystickResult SetJoystickFormat(JoystickHandle device) override { return open_.at(device)->setup; }
    JoystickResult SetCooperation(JoystickHandle device) override { return open_.at(device)->setup; }
    JoystickResult SetAxisRange(JoystickHandle device, std::int32_t low, std::int32_t high) override {
        EXPECT_EQ(low, -10000);
        EXPECT_EQ(high, 10000);
        return open_.at(device)->setup;
    }
    JoystickResult SetDeadZone(JoystickHandle device, std::uint32_t deadZone) override {
        EXPECT_EQ(deadZone, 2200u);
        return open_.at(device)->setup;
    }
    JoystickResult SetSaturation(JoystickHandle device, std::uint32_t saturation) override {
        EXPECT_EQ(saturation, 8800u);
        return open_.at(device)->setup;
    }
    JoystickResult AxisCount(JoystickHandle device, std::uint32_t& axes) override {
        axes = open_.at(device)->axes;
        return open_.at(device)->setup;
    }
    JoystickResult Poll(JoystickHandle device) override {
        log->push_back("poll");
        return Next(open_.at(device)->polls);
    }
    JoystickResult Acquire(JoystickHandle) override {
        log->push_back("acquire");
        return kJoystickOk;
    }
    void Unacquire(JoystickHandle) override { log->push_back("unacquire"); }
    JoystickResult ReadState(JoystickHandle device, JoystickRawState& state) override {
        log->push_back("read");
        const JoystickResult result = Next(open_.at(device)->reads);
        if (result >= 0) state = open_.at(device)->state;
        return result;
    }
    void Release(JoystickHandle device) override {
        log->push_back("release " + std::to_string(device));
        open_.erase(device);
    }

    std::size_t OpenDevices() const { return open_.size(); }
    std::vector<std::string> TakeCalls() { return std::exchange(*log, {}); }

private:
    static JoystickResult Next(std::deque<JoystickResult>& queue) {
        if (queue.empty()) return kJoystickOk;
        const JoystickResult result = queue.front();
        queue.pop_front();
        return result;
    }

    bool has_interface_ = false;
    JoystickHandle next_ = 1;
    std::map<JoystickHandle, ScriptedDevice*> open_;
};

constexpr JoystickResult kFailure = static_cast<JoystickResult>(0x80004005u);  // E_FAIL

class JoystickTest : public testing::Test {
protected:
    JoystickTest() {
        auto owned = std::make_unique<ScriptedDriver>();
        driver = owned.get();
        poller = std::make_unique<JoystickPoller>(std::move(owned));
    }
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
    driver->devices = {oneAxis, broken, good, spare};
    const JoystickState state = Poll();
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.name, "Pad ?" "?!");
    EXPECT_EQ(driver->OpenDevices(), 1u);  // the rejected ones released, the spare never opened
}

TEST_F(JoystickTest, SearchesAtMostOnceASecondWhileNoneIsHeld) {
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
    EXPECT_EQ(none.Poll(true, false, true).name, "");
    EXPECT_TRUE(Poll().connected);
    // The poller lets its device go when it goes.
    const auto log = driver->log;
    poller.reset();
    EXPECT_EQ(log->back(), "release 1");
}

}  // namespace
}  // namespace quarrix::client
