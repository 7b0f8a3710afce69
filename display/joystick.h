#pragma once
// The joystick: one game controller read once per frame. JoystickPoller holds
// the chosen device and looks for one at most once a second while none is
// held; it talks to the system through JoystickDriver, whose Windows side is
// DirectInput 8 (joystick_driver_win32.cpp) and whose test side replays
// recorded device states and failures. No failure is reported: a frame
// without data gives a state that is not connected. Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quarrix::client {

// One frame's reading.
struct JoystickState {
    bool connected = false;  // a state was read this call
    float x = 0.0f;          // -1..1 (device range -10000..10000)
    float y = 0.0f;
    std::uint32_t buttons = 0;  // bit i while button i (0..31) is pressed
    std::string name;           // the chosen device's product name; empty without one
};

// A driver result: 0 or above succeeded, below 0 failed (HRESULT values).
using JoystickResult = std::int32_t;
inline constexpr JoystickResult kJoystickOk = 0;
// The two read failures after which the device is only acquired again.
inline constexpr JoystickResult kJoystickInputLost = static_cast<JoystickResult>(0x8007001Eu);
inline constexpr JoystickResult kJoystickNotAcquired = static_cast<JoystickResult>(0x8007000Cu);

// A device as the enumeration offers it.
struct JoystickInstance {
    std::u16string product_name;
    const void* native = nullptr;  // the driver's own record of the instance
};

// What the poller reads of a device (the standard joystick format).
struct JoystickRawState {
    std::int32_t x = 0;  // -10000..10000 once the range is set
    std::int32_t y = 0;
    std::array<std::uint8_t, 32> buttons{};  // bit 7 set while pressed
};

using JoystickHandle = std::uint64_t;  // 0: none

// The system's side. Device operations take a handle made by CreateDevice.
class JoystickDriver {
public:
    virtual ~JoystickDriver() = default;

    // Milliseconds since the system started.
    virtual std::uint64_t TickCount() = 0;
    // Makes the input interface unless it exists; a failure is tried again later.
    virtual JoystickResult CreateInterface() = 0;
    virtual bool HasInterface() const = 0;
    // Offers every attached game controller to found until it returns false.
    virtual JoystickResult EnumerateDevices(const std::function<bool(const JoystickInstance&)>& found) = 0;

    virtual JoystickResult CreateDevice(const JoystickInstance& instance, JoystickHandle& device) = 0;
    // The standard joystick format with absolute axes.
    virtual JoystickResult SetJoystickFormat(JoystickHandle device) = 0;
    // Background, non-exclusive, on the game window.
    virtual JoystickResult SetCooperation(JoystickHandle device) = 0;
    virtual JoystickResult SetAxisRange(JoystickHandle device, std::int32_t low, std::int32_t high) = 0;
    // In ten-thousandths of the range.
    virtual JoystickResult SetDeadZone(JoystickHandle device, std::uint32_t deadZone) = 0;
    virtual JoystickResult SetSaturation(JoystickHandle device, std::uint32_t saturation) = 0;
    virtual JoystickResult AxisCount(JoystickHandle device, std::uint32_t& axes) = 0;
    virtual JoystickResult Poll(JoystickHandle device) = 0;
    virtual JoystickResult Acquire(JoystickHandle device) = 0;
    virtual void Unacquire(JoystickHandle device) = 0;
    virtual JoystickResult ReadState(JoystickHandle device, JoystickRawState& state) = 0;
    virtual void Release(JoystickHandle device) = 0;
};

// The product name for the player: every UTF-16 unit outside 32..126 as "?".
std::string JoystickProductName(const std::u16string& name);

class JoystickPoller {
public:
    explicit JoystickPoller(std::unique_ptr<JoystickDriver> driver);
    // Unacquires and releases the device.
    ~JoystickPoller();
    JoystickPoller(const JoystickPoller&) = delete;
    JoystickPoller& operator=(const JoystickPoller&) = delete;

    // One frame: nothing while disabled or without a window (the device is
    // unacquired); without a device, a search at most every 1000 ms; the name
    // only while the window has no focus (unacquired); else a poll (acquiring
    // once when it fails) and the device's state. A lost or unacquired read
    // acquires for the next frame; any other read failure releases the
    // device, so that the next search looks again.
    JoystickState Poll(bool enabled, bool windowExists, bool focused);

    // The enumeration's answer for one device: true (go on) when it was
    // rejected, false (stop) once it was taken. Taking it: the standard
    // format, background cooperation, range -10000..10000, dead zone 2200 and
    // saturation 8800, and at least two axes; any failing step rejects it.
    bool OnJoystickFound(const JoystickInstance& instance);

    bool HasDevice() const { return device_ != 0; }
    const std::string& DeviceName() const { return name_; }

private:
    void ReleaseDevice();

    std::unique_ptr<JoystickDriver> driver_;
    JoystickHandle device_ = 0;
    std::string name_;
    std::uint64_t next_search_ms_ = 0;
};

// The EnumDevices answers.
inline constexpr int kEnumStop = 0;
inline constexpr int kEnumContinue = 1;

// The enumeration callback: kEnumStop once the poller took the device.
int OnJoystickFound(const JoystickInstance& instance, JoystickPoller& poller);

}  // namespace quarrix::client
