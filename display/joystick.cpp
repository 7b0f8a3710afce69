/*
 * Drives one game controller through a JoystickDriver, one Poll call per frame. While no device is
 * held, Poll searches at most once per kSearchIntervalMs, creating the driver's interface on
 * demand, and OnJoystickFound configures each offered device, keeping the first that accepts every
 * setting. A held device is read only while the window is focused. Read failures other than lost
 * input or lost acquisition release it, so a later call searches again. device_ and name_ change
 * together.
 */
#include "display/joystick.h"

#include <utility>

namespace quarrix::client {
namespace {

constexpr std::uint64_t kSearchIntervalMs = 1000;
constexpr std::int32_t kAxisLimit = 10000;
constexpr std::uint32_t kDeadZone = 2200;
constexpr std::uint32_t kSaturation = 8800;

// Negative results fail, as with HRESULT; both read-failure constants have their top bit set and
// so count as failures.
bool Failed(JoystickResult result) { return result < 0; }

}  // namespace

std::string JoystickProductName(const std::u16string& name) {
    std::string text;
    text.reserve(name.size());
    // Each unit outside printable ASCII becomes '?', so the text has as many chars as the name has
    // UTF-16 units.
    for (const char16_t unit : name) text.push_back(unit >= 32 && unit <= 126 ? static_cast<char>(unit) : '?');
    return text;
}

JoystickPoller::JoystickPoller(std::unique_ptr<JoystickDriver> driver) : driver_(std::move(driver)) {}

JoystickPoller::~JoystickPoller() {
    if (device_ != 0) driver_->Unacquire(device_);
    ReleaseDevice();
}

void JoystickPoller::ReleaseDevice() {
    if (device_ != 0) driver_->Release(device_);
    device_ = 0;
    name_.clear();
}

JoystickState JoystickPoller::Poll(bool enabled, bool windowExists, bool focused) {
    JoystickState state;
    if (!enabled || !windowExists) {
        if (device_ != 0) driver_->Unacquire(device_);
        return state;
    }
    if (device_ == 0) {
        const std::uint64_t now = driver_->TickCount();
        // next_search_ms_ starts at 0, so the first call searches at once; after a search at 5000,
        // a call at 5500 returns empty until 6000.
        if (now < next_search_ms_) return state;
        next_search_ms_ = now + kSearchIntervalMs;
        if (!driver_->HasInterface() && Failed(driver_->CreateInterface())) return state;
        // OnJoystickFound sets device_ while enumeration runs, and whether a device was taken is
        // read from device_ afterwards.
        driver_->EnumerateDevices([this](const JoystickInstance& instance) { return OnJoystickFound(instance); });
        if (device_ == 0) return state;
    }
    state.name = name_;
    if (!focused) {
        driver_->Unacquire(device_);
        return state;
    }

    // A failed poll gets one Acquire and a second poll before this frame gives up.
    JoystickResult result = driver_->Poll(device_);
    if (Failed(result)) {
        driver_->Acquire(device_);
        result = driver_->Poll(device_);
    }
    JoystickRawState raw;
    if (!Failed(result)) result = driver_->ReadState(device_, raw);
    if (Failed(result)) {
        if (result == kJoystickInputLost || result == kJoystickNotAcquired) {
            driver_->Acquire(device_);  // read again next frame
        } else {
            driver_->Unacquire(device_);
            ReleaseDevice();
        }
        return state;
    }
    state.connected = true;
    // The axis range was set to -10000..10000, so a raw 5000 reads as 0.5.
    state.x = static_cast<float>(raw.x / 10000.0);
    state.y = static_cast<float>(raw.y / 10000.0);
    for (std::size_t i = 0; i < raw.buttons.size(); ++i) {
        // Bit 7 marks a pressed button; button 3 pressed sets bit 3, value 8.
        if ((raw.buttons[i] & 0x80u) != 0) state.buttons |= std::uint32_t{1} << i;
    }
    return state;
}

bool JoystickPoller::OnJoystickFound(const JoystickInstance& instance) {
    JoystickHandle candidate = 0;
    if (Failed(driver_->CreateDevice(instance, candidate)) || candidate == 0) return true;
    std::uint32_t axes = 0;
    const bool usable = !Failed(driver_->SetJoystickFormat(candidate)) &&
                        !Failed(driver_->SetCooperation(candidate)) &&
                        !Failed(driver_->SetAxisRange(candidate, -kAxisLimit, kAxisLimit)) &&
                        !Failed(driver_->SetDeadZone(candidate, kDeadZone)) &&
                        !Failed(driver_->SetSaturation(candidate, kSaturation)) &&
                        !Failed(driver_->AxisCount(candidate, axes)) && axes >= 2;
    if (!usable) {
        driver_->Release(candidate);
        return true;
    }
    // A device already held is dropped before the new one replaces it, so the poller keeps one
    // handle.
    if (device_ != 0) {
        driver_->Unacquire(device_);
        ReleaseDevice();
    }
    device_ = candidate;
    name_ = JoystickProductName(instance.product_name);
    return false;
}

// True from the poller continues the enumeration, false stops it.
int OnJoystickFound(const JoystickInstance& instance, JoystickPoller& poller) {
    return poller.OnJoystickFound(instance) ? kEnumContinue : kEnumStop;
}

}  // namespace quarrix::client
