#pragma once
// A joystick driver that replays what a test scripts: devices as an
// enumeration offers them, their recorded states, failures of single calls,
// and a clock the test moves. It checks the device set-up values the poller
// must ask for (range -10000..10000, dead zone 2200, saturation 8800).

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/joystick.h"

namespace quarrix::test {

using client::JoystickHandle;
using client::JoystickInstance;
using client::JoystickRawState;
using client::JoystickResult;

// One scripted device: the results of taking it and the reads it gives.
struct ScriptedDevice {
    std::u16string product = u"Stick";
    std::uint32_t axes = 2;
    JoystickResult setup = client::kJoystickOk;  // every setup step
    std::deque<JoystickResult> polls;            // then kJoystickOk
    std::deque<JoystickResult> reads;            // then kJoystickOk with `state`
    JoystickRawState state;
};

// What the poller asked of the driver, one word per call.
class ScriptedJoystickDriver final : public client::JoystickDriver {
public:
    // A device taken by the poller is read from here: change `state` of an
    // element between polls to play a recording (keep the vector's size).
    std::vector<ScriptedDevice> devices;
    std::uint64_t now = 5000;
    JoystickResult interface_result = client::kJoystickOk;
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
        return client::kJoystickOk;
    }
    JoystickResult CreateDevice(const JoystickInstance& instance, JoystickHandle& handle) override {
        handle = next_++;
        open_[handle] = static_cast<ScriptedDevice*>(const_cast<void*>(instance.native));
        return client::kJoystickOk;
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
        return client::kJoystickOk;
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
        if (queue.empty()) return client::kJoystickOk;
        const JoystickResult result = queue.front();
        queue.pop_front();
        return result;
    }

    bool has_interface_ = false;
    JoystickHandle next_ = 1;
    std::map<JoystickHandle, ScriptedDevice*> open_;
};

}  // namespace quarrix::test
